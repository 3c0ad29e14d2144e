# Cross-building for 64-bit Windows with Debian's MinGW-w64 (posix threads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOLVAR_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOLVAR_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOLVAR_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TOLVAR_MINGW}-windres)

# Libraries and headers come from the MinGW sysroot (and the Qt prefix, when one is given);
# programs run during the build are the host's.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${TOLVAR_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
