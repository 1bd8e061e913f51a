# Read by cpack once for each generator, with CPACK_GENERATOR naming it.
# A tar.gz holds the components a user installs, all in one file that
# unpacks into a folder of its own, and so does each of the two zips; a .deb puts its files straight under /usr
# and becomes two packages, one per component group.
if(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_COMPONENTS_ALL Runtime Documentation DebianRuntimeNotes
        DebianDevelopment DebianDevelopmentNotes)
    set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
    # Each package's description brings its own first line.
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
elseif(CPACK_GENERATOR STREQUAL "ZIP")
    # One zip for each group: the tool's users', the developers'.
    set(CPACK_COMPONENTS_ALL Runtime Documentation License Development DevelopmentLicense)
    set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
else()
    set(CPACK_COMPONENTS_ALL Runtime Documentation License Development)
    set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
endif()
