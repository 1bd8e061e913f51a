# Cross build of the Windows executables with MinGW-w64 (POSIX threading model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(M2Q_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${M2Q_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${M2Q_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${M2Q_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${M2Q_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime: the .exe needs no DLL beyond those Windows itself ships.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests of the cross build run under Wine.
find_program(M2Q_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT M2Q_WINE)
    find_program(M2Q_WINE NAMES wine64 wine)
endif()
if(M2Q_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${M2Q_WINE})
endif()
