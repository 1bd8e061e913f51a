# What `cmake --install` and CPack hand to users: the tool, its manual page,
# the README and the sample log, and the ossupport library as a CMake package.
# Three components keep the Windows zip down to what a user of the tool needs.
#   Runtime        the executable
#   Documentation  README, sample log, manual page
#   Development    static library, headers, package configuration
include(CMakePackageConfigHelpers)

set(M2Q_PACKAGE_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/ossupport)

install(EXPORT ossupportTargets
    NAMESPACE ossupport::
    DESTINATION ${M2Q_PACKAGE_CMAKEDIR}
    COMPONENT Development
)
configure_package_config_file(
    ${CMAKE_CURRENT_LIST_DIR}/ossupportConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/ossupportConfig.cmake
    INSTALL_DESTINATION ${M2Q_PACKAGE_CMAKEDIR}
)
# The library shares the project's version; a new major version may break users.
write_basic_package_version_file(
    ${CMAKE_CURRENT_BINARY_DIR}/ossupportConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion
)
install(FILES
    ${CMAKE_CURRENT_BINARY_DIR}/ossupportConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/ossupportConfigVersion.cmake
    DESTINATION ${M2Q_PACKAGE_CMAKEDIR}
    COMPONENT Development
)

# A Windows user unpacks the zip and finds the README beside bin\; on Linux the
# documents go where the system keeps them.
if(WIN32)
    set(M2Q_INSTALL_DOCDIR .)
else()
    set(M2Q_INSTALL_DOCDIR ${CMAKE_INSTALL_DOCDIR})
    # The page names the version of project(), like the package names.
    configure_file(${PROJECT_SOURCE_DIR}/docs/morlek2queltdataloader.1.in
        ${CMAKE_CURRENT_BINARY_DIR}/morlek2queltdataloader.1 @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/morlek2queltdataloader.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT Documentation
    )
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md
    DESTINATION ${M2Q_INSTALL_DOCDIR}
    COMPONENT Documentation
)
install(FILES ${PROJECT_SOURCE_DIR}/examples/navigation_log.csv
    DESTINATION ${M2Q_INSTALL_DOCDIR}/examples
    COMPONENT Documentation
)

# Package names carry the version of project(): morlek2queltdataloader-1.0.0-Linux.tar.gz,
# morlek2queltdataloader-1.0.0-win64.zip, morlek2queltdataloader_1.0.0_amd64.deb.
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR ${M2Q_VENDOR})
set(CPACK_PACKAGE_CONTACT ${M2Q_VENDOR})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_STRIP_FILES ON)

if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_COMPONENTS_ALL Runtime Documentation)
else()
    set(CPACK_GENERATOR TGZ DEB)
    set(CPACK_COMPONENTS_ALL Runtime Documentation Development)
endif()
# Only the components named above go into a package, all of them into one file;
# whatever else is installed (a test helper, say) stays out.
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
# An archive unpacks into one folder named like itself (not so a .deb).
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackGeneratorOptions.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
