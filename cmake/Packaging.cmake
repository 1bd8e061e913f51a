# What `cmake --install` and CPack hand to users: the tool, its manual page,
# the README, the licence and the sample log, and the ossupport library as a
# CMake package and for pkg-config.
#   Runtime        the executable
#   Documentation  README, sample log, manual page
#   License        LICENSE, beside the README
#   Development    static libraries, headers, package configuration, the
#                  pkg-config files and, on Windows, the UTF-8 manifest object
# The Windows user's zip holds what a user of the tool needs, a second zip the
# library for developers. The .deb is cut differently, see the end of this file.
include(CMakePackageConfigHelpers)

# The libraries of the CMake package ossupport; each installs its PUBLIC_HEADER.
# m2q_utf8_code_page is ossupport::utf8_code_page: on Windows the manifest's
# compiled resource, which a program links to open the file names the tool
# opens; elsewhere nothing.
set(M2Q_PACKAGE_LIBRARIES ossupport converter m2q_utf8_code_page)

# m2q_install_library_package(LIBDIR COMPONENT [EXCLUDE_FROM_ALL] [PKG_CONFIG_PREFIX DIR])
# Installs the package's libraries into LIBDIR, their headers, the package
# configuration that finds them there and the pkg-config files, all as
# COMPONENT. The pkg-config files name DIR as their prefix; without it, the
# folder they are found in, so that an unpacked archive works wherever it lies.
function(m2q_install_library_package libdir component)
    cmake_parse_arguments(PARSE_ARGV 2 arg "EXCLUDE_FROM_ALL" "PKG_CONFIG_PREFIX" "")
    set(exclude)
    if(arg_EXCLUDE_FROM_ALL)
        set(exclude EXCLUDE_FROM_ALL)
    endif()
    set(cmakedir ${libdir}/cmake/ossupport)
    install(TARGETS ${M2Q_PACKAGE_LIBRARIES} EXPORT ossupportTargets${component}
        ARCHIVE DESTINATION ${libdir} COMPONENT ${component} ${exclude}
        LIBRARY DESTINATION ${libdir} COMPONENT ${component} ${exclude}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component} ${exclude}
        OBJECTS DESTINATION ${libdir}/ossupport COMPONENT ${component} ${exclude}
        PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ossupport COMPONENT ${component} ${exclude}
    )
    install(EXPORT ossupportTargets${component}
        FILE ossupportTargets.cmake
        NAMESPACE ossupport::
        DESTINATION ${cmakedir}
        COMPONENT ${component} ${exclude}
    )
    set(configdir ${CMAKE_CURRENT_BINARY_DIR}/package-${component})
    configure_package_config_file(
        ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ossupportConfig.cmake.in
        ${configdir}/ossupportConfig.cmake
        INSTALL_DESTINATION ${cmakedir}
    )
    # The library shares the project's version; a new major version may break users.
    write_basic_package_version_file(
        ${configdir}/ossupportConfigVersion.cmake
        VERSION ${PROJECT_VERSION}
        COMPATIBILITY SameMajorVersion
    )
    install(FILES ${configdir}/ossupportConfig.cmake ${configdir}/ossupportConfigVersion.cmake
        DESTINATION ${cmakedir}
        COMPONENT ${component} ${exclude}
    )

    set(pkgconfigdir ${libdir}/pkgconfig)
    if(arg_PKG_CONFIG_PREFIX)
        set(M2Q_PC_PREFIX ${arg_PKG_CONFIG_PREFIX})
    else()
        # pkg-config's own name for the folder of the .pc file.
        file(RELATIVE_PATH up /prefix/${pkgconfigdir} /prefix)
        string(REGEX REPLACE "/$" "" up "${up}")
        set(M2Q_PC_PREFIX "\${pcfiledir}/${up}")
    endif()
    set(M2Q_PC_LIBDIR ${libdir})
    set(M2Q_PC_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
    # What a static link needs for the library's worker thread; nothing
    # where the C library holds the threads, as on glibc 2.34 and later.
    set(M2Q_PC_THREAD_LIBS "${CMAKE_THREAD_LIBS_INIT}")
    foreach(pc ossupport ossupport-converter)
        configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${pc}.pc.in ${configdir}/${pc}.pc @ONLY)
        install(FILES ${configdir}/${pc}.pc
            DESTINATION ${pkgconfigdir}
            COMPONENT ${component} ${exclude}
        )
    endforeach()
endfunction()

m2q_install_library_package(${CMAKE_INSTALL_LIBDIR} Development)

# m2q_gzip(SOURCE GZIPPED): compressed as Debian wants it, at the highest level
# and without the name and time stamp that would make every build differ.
function(m2q_gzip source gzipped)
    find_program(M2Q_GZIP gzip REQUIRED)
    execute_process(COMMAND ${M2Q_GZIP} -9 -n -c ${source} OUTPUT_FILE ${gzipped}
        RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "gzip ${source} failed (${rc})")
    endif()
endfunction()

# A Windows user unpacks the zip and finds the README beside bin\; on Linux the
# documents go where the system keeps them.
if(WIN32)
    set(M2Q_INSTALL_DOCDIR .)
else()
    set(M2Q_INSTALL_DOCDIR ${CMAKE_INSTALL_DOCDIR})
    # The page names the version of project(), like the package names.
    configure_file(${PROJECT_SOURCE_DIR}/docs/morlek2queltdataloader.1.in
        ${CMAKE_CURRENT_BINARY_DIR}/morlek2queltdataloader.1 @ONLY)
    m2q_gzip(${CMAKE_CURRENT_BINARY_DIR}/morlek2queltdataloader.1
        ${CMAKE_CURRENT_BINARY_DIR}/morlek2queltdataloader.1.gz)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/morlek2queltdataloader.1.gz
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
# A .deb carries the licence in its copyright file instead, as Debian asks.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${M2Q_INSTALL_DOCDIR}
    COMPONENT License
)

# Inside another project the parent decides what its packages hold.
if(NOT M2Q_PACKAGING)
    return()
endif()

# Package names carry the version of project(): morlek2queltdataloader-1.0.0-Linux.tar.gz,
# morlek2queltdataloader-1.0.0-win64.zip, morlek2queltdataloader_1.0.0-1_amd64.deb.
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR ${M2Q_VENDOR})
set(CPACK_PACKAGE_CONTACT "${M2Q_VENDOR} <morlek2queltdataloader@users.noreply.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_STRIP_FILES ON)

# Which components each generator packs is chosen in CPackGeneratorOptions.cmake.
if(WIN32)
    set(CPACK_GENERATOR ZIP)
else()
    set(CPACK_GENERATOR TGZ DEB)
endif()
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
# An archive unpacks into one folder named like itself (not so a .deb).
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackGeneratorOptions.cmake)

# m2q_group_components(GROUP COMPONENT...): the components that the package
# GROUP holds, for generators that make one package per group. A macro: the
# settings it makes are CPack's variables in this scope.
include(CPackComponent)
macro(m2q_group_components group)
    cpack_add_component_group(${group})
    foreach(component ${ARGN})
        cpack_add_component(${component} GROUP ${group})
    endforeach()
endmacro()

if(NOT WIN32)
    # Debian splits the tool from what a programmer needs, and puts the library
    # in the multiarch folder. Both packages are cut from components of their
    # own that a plain `cmake --install` leaves out:
    #   morlek2queltdataloader  Runtime, Documentation, DebianRuntimeNotes
    #   libossupport-dev        DebianDevelopment, DebianDevelopmentNotes
    # The -dev package is named after the library it holds, as Debian names
    # them. Each notes component is that package's copyright, Debian changelog
    # and lintian overrides.
    set(M2Q_DEB_NAME ${PROJECT_NAME})
    set(M2Q_DEB_DEV_NAME libossupport-dev)
    if(CMAKE_LIBRARY_ARCHITECTURE)
        set(M2Q_DEB_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
    else()
        set(M2Q_DEB_LIBDIR ${CMAKE_INSTALL_LIBDIR})
    endif()
    m2q_install_library_package(${M2Q_DEB_LIBDIR} DebianDevelopment EXCLUDE_FROM_ALL
        PKG_CONFIG_PREFIX /usr)

    m2q_gzip(${PROJECT_SOURCE_DIR}/docs/debian/changelog
        ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz)
    foreach(package_component_overrides
            "${M2Q_DEB_NAME};DebianRuntimeNotes;lintian-overrides"
            "${M2Q_DEB_DEV_NAME};DebianDevelopmentNotes;lintian-overrides-${M2Q_DEB_DEV_NAME}")
        list(GET package_component_overrides 0 package)
        list(GET package_component_overrides 1 component)
        list(GET package_component_overrides 2 overrides)
        install(FILES ${PROJECT_SOURCE_DIR}/docs/debian/copyright
            ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
            COMPONENT ${component}
            EXCLUDE_FROM_ALL
        )
        # What lintian reports and we keep, each with its reason.
        install(FILES ${PROJECT_SOURCE_DIR}/docs/debian/${overrides}
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
            RENAME ${package}
            COMPONENT ${component}
            EXCLUDE_FROM_ALL
        )
    endforeach()

    m2q_group_components(runtime Runtime Documentation DebianRuntimeNotes)
    m2q_group_components(dev DebianDevelopment DebianDevelopmentNotes)

    # Debian revision 1 of the project's version: the package of an upstream
    # release, which Debian names morlek2queltdataloader_1.0.0-1_amd64.deb.
    set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${M2Q_DEB_NAME})
    set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION science)
    set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "convert marine robot navigation logs for the quelt data loader
morlek2queltdataloader reads the navigation log of a marine robot, one
sample per line of ';'-separated numbers (position, GNSS coordinates,
heading, speed and Doppler velocity log readings), and writes the
22-column input file of the quelt data loader beside it: each quantity
followed by its uncertainty, with a time stamp that grows by 0.05 per
sample.")
    set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${M2Q_DEB_DEV_NAME})
    set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
    # The same files came in the package's earlier name; it gives way.
    set(CPACK_DEBIAN_DEV_PACKAGE_CONFLICTS ${PROJECT_NAME}-dev)
    set(CPACK_DEBIAN_DEV_PACKAGE_REPLACES ${PROJECT_NAME}-dev)
    set(CPACK_DEBIAN_DEV_DESCRIPTION "support library of morlek2queltdataloader (development files)
ossupport is the small C++17 library that morlek2queltdataloader is built
on: text-file and path helpers, result codes with their messages, time
stamps, operating-system error texts, a high-resolution chronometer, key
waits on the console and pointer-array allocation.
.
This package holds the static libraries, their headers, the CMake package
ossupport, found with find_package(ossupport), and the pkg-config files
ossupport and ossupport-converter.")
else()
    # Two zips: the tool for its users, and the library for developers, each
    # with the licence.
    m2q_group_components(runtime Runtime Documentation License)
    m2q_group_components(dev Development DevelopmentLicense)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION .
        COMPONENT DevelopmentLicense
        EXCLUDE_FROM_ALL
    )
    # The user's zip keeps its name; the developers' one is named after it.
    set(CPACK_ARCHIVE_RUNTIME_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win64)
    set(CPACK_ARCHIVE_DEV_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win64-dev)
endif()

include(CPack)
