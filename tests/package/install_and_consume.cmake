# Installs a finished build into a fresh prefix, then builds and runs a small
# project that finds the ossupport package there, far from our source tree.
# Given INSTALLED_PREFIX instead of BUILD_DIR (an unpacked package, say), it
# checks what is there and installs nothing; LIBDIR names its library folder
# when that is not lib. Given SUBPROJECT_SOURCE_DIR, the small project builds
# our source tree as a part of itself, without GoogleTest, instead. With a
# prefix, the same programs are built a second time with the flags that
# pkg-config gives for the installed .pc files; PC_DEFINE_PREFIX tells
# pkg-config where the prefix now lies, for .pc files that name the prefix
# they were made for (a .deb's /usr) rather than their own folder.
#
#   cmake -DBUILD_DIR=... | -DINSTALLED_PREFIX=... [-DLIBDIR=...] [-DPC_DEFINE_PREFIX=ON]
#         | -DSUBPROJECT_SOURCE_DIR=...
#         -DCONSUMER_SOURCE_DIR=... -DPROJECT_VERSION=...
#         [-DCONFIG=...] [-DGENERATOR=...] [-DCXX_COMPILER=...] [-DCXX_FLAGS=...]
#         [-DEXE_LINKER_FLAGS=...] -P install_and_consume.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED BUILD_DIR AND NOT DEFINED INSTALLED_PREFIX AND NOT DEFINED SUBPROJECT_SOURCE_DIR)
    message(FATAL_ERROR "None of BUILD_DIR, INSTALLED_PREFIX and SUBPROJECT_SOURCE_DIR is set")
endif()
if(NOT DEFINED LIBDIR)
    set(LIBDIR lib)
endif()
foreach(var CONSUMER_SOURCE_DIR PROJECT_VERSION)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/PackageTestSteps.cmake)
make_work_dir(work m2q-package)

set(config_args)
if(CONFIG)
    set(config_args --config ${CONFIG})
endif()
if(DEFINED SUBPROJECT_SOURCE_DIR)
    set(prefix)
elseif(DEFINED INSTALLED_PREFIX)
    set(prefix "${INSTALLED_PREFIX}")
else()
    set(prefix "${work}/prefix")
    # The library and the tool; the documents are checked in the packages.
    foreach(component Development Runtime)
        run_checked("Installing ${component}" ${CMAKE_COMMAND} --install "${BUILD_DIR}"
            --prefix "${prefix}" --component ${component} ${config_args})
    endforeach()
endif()

if(prefix)
    set(expected_files
        bin/morlek2queltdataloader
        ${LIBDIR}/libossupport.a
        ${LIBDIR}/libossupport_converter.a
        ${LIBDIR}/cmake/ossupport/ossupportConfig.cmake
        ${LIBDIR}/cmake/ossupport/ossupportConfigVersion.cmake
        ${LIBDIR}/cmake/ossupport/ossupportTargets.cmake
        ${LIBDIR}/pkgconfig/ossupport.pc
        ${LIBDIR}/pkgconfig/ossupport-converter.pc
        include/ossupport/OSCore.h
        include/ossupport/OSExport.h
        include/ossupport/OSFiles.h
        include/ossupport/OSMisc.h
        include/ossupport/QueltConversion.h
        include/ossupport/TextFileHelpers.h
    )
    foreach(file IN LISTS expected_files)
        if(NOT EXISTS "${prefix}/${file}")
            message(FATAL_ERROR "Not installed: ${file}")
        endif()
    endforeach()
    # Users get the six public headers and nothing of the platform layer or
    # of the conversion's insides.
    file(GLOB_RECURSE headers RELATIVE "${prefix}" "${prefix}/*.h")
    list(SORT headers)
    set(public_headers include/ossupport/OSCore.h include/ossupport/OSExport.h
        include/ossupport/OSFiles.h
        include/ossupport/OSMisc.h include/ossupport/QueltConversion.h
        include/ossupport/TextFileHelpers.h)
    if(NOT headers STREQUAL public_headers)
        message(FATAL_ERROR "Installed headers are ${headers}, expected ${public_headers}")
    endif()
    # A generator expression left empty by the export ($<LINK_ONLY:>, say) would
    # reach every user's link line.
    file(GLOB exported "${prefix}/${LIBDIR}/cmake/ossupport/ossupportTargets*.cmake")
    foreach(file IN LISTS exported)
        file(READ "${file}" text)
        if(text MATCHES "\\$<[A-Z_]+:>")
            message(FATAL_ERROR "${file} holds the empty ${CMAKE_MATCH_0}")
        endif()
    endforeach()
    set(tool "${prefix}/bin/morlek2queltdataloader")
endif()

# The consumer is copied out so that nothing beside it can stand in for the package.
file(COPY "${CONSUMER_SOURCE_DIR}/" DESTINATION "${work}/src")
if(prefix)
    set(configure_args -S "${work}/src" -DCMAKE_PREFIX_PATH=${prefix}
        -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON
        -DCMAKE_FIND_PACKAGE_NO_SYSTEM_PACKAGE_REGISTRY=ON)
else()
    # Were the project to ask for GoogleTest, the configure step would fail.
    set(configure_args -S "${work}/src" -DM2Q_SOURCE_DIR=${SUBPROJECT_SOURCE_DIR}
        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
endif()
if(GENERATOR)
    list(APPEND configure_args -G ${GENERATOR})
endif()
if(CXX_COMPILER)
    list(APPEND configure_args -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
endif()
if(CONFIG)
    list(APPEND configure_args -DCMAKE_BUILD_TYPE=${CONFIG})
endif()
# A sanitizer build of the library needs the same flags in its user.
list(APPEND configure_args "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${EXE_LINKER_FLAGS}")

run_checked("Configuring the consumer" ${CMAKE_COMMAND} ${configure_args} -B "${work}/build"
    -DOSSUPPORT_REQUESTED_VERSION=${PROJECT_VERSION})
# A build of our whole tree runs beside other tests: two jobs at most.
run_checked("Building the consumer" ${CMAKE_COMMAND} --build "${work}/build" ${config_args}
    --parallel 2)
if(NOT prefix)
    # A part of another project keeps its tests and its packaging to itself.
    if(EXISTS "${work}/build/CPackConfig.cmake")
        message(FATAL_ERROR "The project wrote the parent's CPackConfig.cmake")
    endif()
    if(EXISTS "${work}/build/morlek2queltdataloader/tests")
        message(FATAL_ERROR "The project's tests were configured inside the parent")
    endif()
    set(tool "${work}/build/morlek2queltdataloader/bin/morlek2queltdataloader")
endif()

# The tool runs; with a missing input it must say so and fail.
execute_process(COMMAND "${tool}" "${work}/missing.csv"
    INPUT_FILE /dev/null RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 1 OR NOT out MATCHES "Unable to open CSV file\\.\n")
    message(FATAL_ERROR "The tool gave ${rc}:\n${out}")
endif()

# check_consumers(HOW CONSUMER QUELT_CONSUMER): both programs run and say
# what the library did; the conversion writes what the tool writes.
function(check_consumers how consumer quelt_consumer)
    if(NOT EXISTS "${consumer}" OR NOT EXISTS "${quelt_consumer}")
        message(FATAL_ERROR "The consumers built ${how} are missing: ${consumer} ${quelt_consumer}")
    endif()
    run_checked("Running the consumer built ${how}" ${consumer})
    set(out "${LAST_OUTPUT}")
    message(STATUS "Consumer built ${how} said:\n${out}")

    set(expected_lines
        "array: 0 non-zero at start, sum 180\n"
        "path: logs/run\\.1\n"
        "timestamp: [0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9]\n"
        "message: The operation completed successfully\\. \n"
    )
    foreach(line IN LISTS expected_lines)
        if(NOT out MATCHES "${line}")
            message(FATAL_ERROR "Output of the consumer built ${how} lacks '${line}'")
        endif()
    endforeach()

    # The chronometer timed the 20 ms sleep: never less, and not absurdly more.
    if(NOT out MATCHES "chrono: ([0-9]+\\.[0-9]+) s\n")
        message(FATAL_ERROR "Output of the consumer built ${how} lacks the chronometer's time")
    endif()
    if(CMAKE_MATCH_1 LESS 0.019 OR CMAKE_MATCH_1 GREATER 600)
        message(FATAL_ERROR "Chronometer measured ${CMAKE_MATCH_1} s for a 20 ms sleep")
    endif()

    # The conversion library writes what the tool writes, both ways.
    foreach(converted stream lines)
        file(REMOVE "${work}/log/${converted}.csv")
    endforeach()
    run_checked("Running quelt_consumer built ${how}" ${quelt_consumer} "${work}/log/nav.csv"
        "${work}/log/stream.csv" "${work}/log/lines.csv")
    set(quelt_out "${LAST_OUTPUT}")
    message(STATUS "quelt_consumer built ${how} said:\n${quelt_out}")
    foreach(line
            "skipped 2: 0 of 9 numbers read, stopped at column 1 \\('l'\\): a header of names\\?\n"
            "stream: 6 lines read, 3 positions written, 1 skipped, result 0\n"
            "lines: 3 positions written\n")
        if(NOT quelt_out MATCHES "${line}")
            message(FATAL_ERROR "Output of quelt_consumer built ${how} lacks '${line}'")
        endif()
    endforeach()
    expect_tools_output("The conversion library built ${how}" "${work}/log"
        "${work}/log/nav_queltdataloader.csv" stream lines)
endfunction()

file(MAKE_DIRECTORY "${work}/log")
file(WRITE "${work}/log/nav.csv" "% survey\n"
    "lat;lon;x;y\n"
    "48.1;-4.5;10.0;20.0;0.0;0.2;1;2;1.5;0.3;0.1\n"
    "48.1;-4.5;10.0;20.0;0.1;0.2;1;2;1.5;0.3;0.1\n"
    "60;1;10;20;0.5;0.4;-1.25;3.5;0.25\n"
    "$\n"
    "1;2;3;4;5;6;7;8;9\n")
execute_process(COMMAND "${tool}" nav.csv WORKING_DIRECTORY "${work}/log"
    INPUT_FILE /dev/null RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "The tool gave ${rc} on the conversion library's log")
endif()

file(GLOB_RECURSE consumer "${work}/build/ossupport_consumer")
file(GLOB_RECURSE quelt_consumer "${work}/build/quelt_consumer")
if(NOT consumer OR NOT quelt_consumer)
    message(FATAL_ERROR "No consumer programs were built in ${work}/build")
endif()
check_consumers("with CMake" "${consumer}" "${quelt_consumer}")

if(prefix)
    # A build that knows nothing of CMake: the compiler, and the flags of
    # ossupport.pc and ossupport-converter.pc, found through PKG_CONFIG_PATH
    # alone.
    find_program(PKG_CONFIG NAMES pkg-config pkgconf REQUIRED)
    set(ENV{PKG_CONFIG_PATH} "${prefix}/${LIBDIR}/pkgconfig")
    set(ENV{PKG_CONFIG_LIBDIR} "${prefix}/${LIBDIR}/pkgconfig")
    set(pc_args)
    if(PC_DEFINE_PREFIX)
        set(pc_args "--define-variable=prefix=${prefix}")
    endif()
    if(CXX_COMPILER)
        set(cxx "${CXX_COMPILER}")
    else()
        find_program(cxx NAMES c++ g++ REQUIRED)
    endif()
    separate_arguments(user_cxx_flags UNIX_COMMAND "${CXX_FLAGS}")
    separate_arguments(user_linker_flags UNIX_COMMAND "${EXE_LINKER_FLAGS}")
    file(MAKE_DIRECTORY "${work}/build-pc")
    foreach(program_package "ossupport_consumer;consumer.cpp;ossupport"
            "quelt_consumer;quelt_consumer.cpp;ossupport-converter")
        list(GET program_package 0 program)
        list(GET program_package 1 source)
        list(GET program_package 2 package)
        run_checked("pkg-config for ${package}" ${PKG_CONFIG} ${pc_args} --cflags --libs ${package})
        string(STRIP "${LAST_OUTPUT}" pc_flags)
        separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
        # Each -I and -L must name a folder of the installed tree.
        foreach(flag IN LISTS pc_flags)
            if(flag MATCHES "^-[IL](.*)")
                if(NOT IS_DIRECTORY "${CMAKE_MATCH_1}")
                    message(FATAL_ERROR "pkg-config gave ${flag} for ${package}, not a folder")
                endif()
            endif()
        endforeach()
        run_checked("Building ${program} with pkg-config" ${cxx} -std=c++17 -Wall -Wextra -Wpedantic
            -Werror ${user_cxx_flags} "${work}/src/${source}" ${pc_flags} ${user_linker_flags}
            -o "${work}/build-pc/${program}")
    endforeach()
    check_consumers("with pkg-config" "${work}/build-pc/ossupport_consumer"
        "${work}/build-pc/quelt_consumer")
endif()

if(NOT prefix)
    file(REMOVE_RECURSE "${work}")
    return()
endif()
# A newer major version than ours must not be accepted.
string(REGEX MATCH "^[0-9]+" major "${PROJECT_VERSION}")
math(EXPR next_major "${major} + 1")
execute_process(COMMAND ${CMAKE_COMMAND} ${configure_args} -B "${work}/build-next"
    -DOSSUPPORT_REQUESTED_VERSION=${next_major}.0
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "ossupport")
    message(FATAL_ERROR "find_package(ossupport ${next_major}.0) was accepted:\n${out}\n${err}")
endif()

file(REMOVE_RECURSE "${work}")
