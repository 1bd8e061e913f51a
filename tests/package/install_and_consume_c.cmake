# Builds the C consumer (c_consumer/) against an installed package and checks
# that it converts the sample log both ways as the tool does, byte for byte.
# Given BUILD_DIR, installs that build into a fresh prefix; given SOURCE_DIR,
# first builds our tree with shared libraries (BUILD_SHARED_LIBS=ON) and
# installs that, then checks that the shared libraries carry a soname and
# export nothing but the installed headers' names, and builds the C++
# consumer (consumer/) against them too.
#
#   cmake -DBUILD_DIR=... | -DSOURCE_DIR=... -DPACKAGE_TESTS_DIR=... -DSAMPLE_DIR=...
#         [-DGENERATOR=...] [-DC_FLAGS=...] [-DCXX_FLAGS=...] [-DEXE_LINKER_FLAGS=...]
#         -P install_and_consume_c.cmake
# The flags go to the consumer of BUILD_DIR: a sanitizer build of the library
# needs the same in its user.
cmake_minimum_required(VERSION 3.25)

foreach(var PACKAGE_TESTS_DIR SAMPLE_DIR)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/PackageTestSteps.cmake)
make_work_dir(work m2q-c-package)
set(prefix "${work}/prefix")
set(generator_args)
if(GENERATOR)
    set(generator_args -G ${GENERATOR})
endif()

if(DEFINED SOURCE_DIR)
    # Our tree with shared libraries, as a distribution would build it.
    run_checked("Configuring the shared build" ${CMAKE_COMMAND} -S "${SOURCE_DIR}"
        -B "${work}/shared" ${generator_args} -DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=Release
        -DM2Q_BUILD_TESTS=OFF -DM2Q_PACKAGING=OFF -DCMAKE_INSTALL_LIBDIR=lib)
    run_checked("Building the shared build" ${CMAKE_COMMAND} --build "${work}/shared"
        --parallel 4)
    set(BUILD_DIR "${work}/shared")
    set(flag_args)
else()
    set(flag_args "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
        "-DCMAKE_EXE_LINKER_FLAGS=${EXE_LINKER_FLAGS}")
endif()
foreach(component Development Runtime)
    run_checked("Installing ${component}" ${CMAKE_COMMAND} --install "${BUILD_DIR}"
        --prefix "${prefix}" --component ${component})
endforeach()

if(DEFINED SOURCE_DIR)
    foreach(library ossupport ossupport_converter)
        set(file "${prefix}/lib/lib${library}.so")
        if(NOT EXISTS "${file}")
            message(FATAL_ERROR "Not installed: lib/lib${library}.so")
        endif()
        run_checked("Reading ${library}'s dynamic section" readelf -d "${file}")
        if(NOT LAST_OUTPUT MATCHES "SONAME[^\n]*\\[lib${library}\\.so\\.[0-9]+\\]")
            message(FATAL_ERROR "lib${library}.so has no versioned soname:\n${LAST_OUTPUT}")
        endif()
        # Defined and exported: only the installed headers' C and C++ names.
        run_checked("Listing ${library}'s exports" nm -D --defined-only "${file}")
        string(REGEX REPLACE "\n$" "" exports "${LAST_OUTPUT}")
        string(REPLACE "\n" ";" exports "${exports}")
        # Each library its own headers' names; the conversion's copy of the
        # support library's code stays hidden in it.
        if(library STREQUAL ossupport)
            set(public_names AbandonFileReplacement AllocPointerArray2D AllocPointerArray3D
                BeginFileReplacement CloseReplacementFile CommitFileReplacement
                CommitPartialReplacement FreePointerArray2D FreePointerArray3D GetLastErrorMsg
                GetTimeElapsedChrono GetTimestamp GetTimestampForFileName
                IsStandardInputTerminal NoteStopsOnStandardError OpenInputFile
                OpenStandardInputCopy PauseWithPrompt PrepareStandardStreams PrintAndFlush
                PrintErrorAndFlush ResultMessages RestoreConsoleOutput StartChrono StopChrono
                TargetIsInputFile
                TextFileLineEnd UseUtf8ConsoleOutput WaitKey WaitKeyTimeout WaitKeyWithPrompt
                WaitKeyWithPromptTimeout WriteFileBlock)
        else()
            set(public_names ConvertQueltLine ConvertQueltLineEx ConvertQueltStream
                InitQueltConverter QueltConversionVersion)
        endif()
        set(found_names)
        foreach(line IN LISTS exports)
            if(NOT line MATCHES " ([A-Za-z]) ([^ @]+)")
                continue()
            endif()
            set(name "${CMAKE_MATCH_2}")
            run_checked("Demangling ${name}" c++filt "${name}")
            string(STRIP "${LAST_OUTPUT}" plain)
            string(REGEX REPLACE "\\(.*" "" plain "${plain}")
            if(NOT plain IN_LIST public_names)
                message(FATAL_ERROR "lib${library}.so exports ${name} (${plain})")
            endif()
            list(APPEND found_names "${plain}")
        endforeach()
        # And every one of them, or users could not link.
        foreach(name IN LISTS public_names)
            if(NOT name IN_LIST found_names)
                message(FATAL_ERROR "lib${library}.so does not export ${name}")
            endif()
        endforeach()
    endforeach()
endif()

# The consumer is copied out so that nothing beside it can stand in for the package.
file(COPY "${PACKAGE_TESTS_DIR}/c_consumer/" DESTINATION "${work}/src")
run_checked("Configuring the C consumer" ${CMAKE_COMMAND} -S "${work}/src" -B "${work}/build"
    ${generator_args} ${flag_args} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON
    -DCMAKE_FIND_PACKAGE_NO_SYSTEM_PACKAGE_REGISTRY=ON)
run_checked("Building the C consumer" ${CMAKE_COMMAND} --build "${work}/build" --parallel 2)
run_checked("Running the C consumer" "${work}/build/quelt_consumer_c"
    "${SAMPLE_DIR}/navigation_log.csv" "${work}/stream.csv" "${work}/lines.csv")
message(STATUS "quelt_consumer_c said:\n${LAST_OUTPUT}")
if(NOT LAST_OUTPUT MATCHES "skipped: 0 of 9 numbers, column 1: 0 of 9 numbers read")
    message(FATAL_ERROR "The C consumer did not tell why the header line was skipped")
endif()
set(tools_output "${SAMPLE_DIR}/navigation_log_queltdataloader.csv")
expect_tools_output("The C consumer" "${work}" "${tools_output}" stream lines)

# The same program built without CMake: the C compiler and the flags of
# ossupport-converter.pc, found through PKG_CONFIG_PATH alone. A static
# library is C++ inside, so its user names the C++ runtime, as the README
# says; a shared one brings it.
find_program(PKG_CONFIG NAMES pkg-config pkgconf REQUIRED)
find_program(C_COMPILER NAMES cc gcc REQUIRED)
file(GLOB_RECURSE pc_file "${prefix}/*/ossupport-converter.pc")
if(NOT pc_file)
    message(FATAL_ERROR "No ossupport-converter.pc was installed in ${prefix}")
endif()
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
set(ENV{PKG_CONFIG_LIBDIR} "${pc_dir}")
run_checked("pkg-config for ossupport-converter" ${PKG_CONFIG} --cflags --libs
    ossupport-converter)
string(STRIP "${LAST_OUTPUT}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
set(runtime_libs)
set(run_env)
if(DEFINED SOURCE_DIR)
    get_filename_component(lib_dir "${pc_dir}" DIRECTORY)
    set(run_env ${CMAKE_COMMAND} -E env "LD_LIBRARY_PATH=${lib_dir}")
else()
    set(runtime_libs -lstdc++ -lm)
endif()
separate_arguments(user_c_flags UNIX_COMMAND "${C_FLAGS}")
separate_arguments(user_linker_flags UNIX_COMMAND "${EXE_LINKER_FLAGS}")
file(MAKE_DIRECTORY "${work}/build-pc")
run_checked("Building the C consumer with pkg-config" ${C_COMPILER} -std=c11 -Wall -Wextra
    -Wpedantic -Werror ${user_c_flags} "${work}/src/quelt_consumer_c.c" ${pc_flags}
    ${runtime_libs} ${user_linker_flags} -o "${work}/build-pc/quelt_consumer_c")
run_checked("Running the C consumer built with pkg-config" ${run_env}
    "${work}/build-pc/quelt_consumer_c" "${SAMPLE_DIR}/navigation_log.csv"
    "${work}/pc-stream.csv" "${work}/pc-lines.csv")
expect_tools_output("The C consumer built with pkg-config" "${work}" "${tools_output}"
    pc-stream pc-lines)

if(DEFINED SOURCE_DIR)
    # The C++ consumer against the same shared libraries.
    file(COPY "${PACKAGE_TESTS_DIR}/consumer/" DESTINATION "${work}/cxx-src")
    run_checked("Configuring the C++ consumer" ${CMAKE_COMMAND} -S "${work}/cxx-src"
        -B "${work}/cxx-build" ${generator_args} -DCMAKE_PREFIX_PATH=${prefix}
        -DCMAKE_BUILD_TYPE=Release)
    run_checked("Building the C++ consumer" ${CMAKE_COMMAND} --build "${work}/cxx-build"
        --parallel 2)
    run_checked("Running the C++ consumer" "${work}/cxx-build/ossupport_consumer")
    run_checked("Running the C++ conversion consumer" "${work}/cxx-build/quelt_consumer"
        "${SAMPLE_DIR}/navigation_log.csv" "${work}/cxx-stream.csv" "${work}/cxx-lines.csv")
    expect_tools_output("The C++ consumer" "${work}" "${tools_output}" cxx-stream cxx-lines)
    # Run from the build tree, the programs found the libraries by their soname.
    run_checked("Listing the C consumer's needs" readelf -d "${work}/build/quelt_consumer_c")
    if(NOT LAST_OUTPUT MATCHES "NEEDED[^\n]*libossupport_converter\\.so\\.")
        message(FATAL_ERROR "The C consumer is not linked to the shared library:\n${LAST_OUTPUT}")
    endif()
endif()

file(REMOVE_RECURSE "${work}")
