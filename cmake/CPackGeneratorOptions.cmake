# Read by cpack once for each generator, with CPACK_GENERATOR naming it.
# Archives unpack into a folder of their own; a .deb must put its files
# straight under /usr.
if(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
