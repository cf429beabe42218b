# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads). Everything the
# program links comes from one prefix built by scripts/windows-toolchain; nothing of the Linux
# /usr is ever searched for headers or libraries.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR x86_64-w64-mingw32-ar CACHE FILEPATH "")
set(CMAKE_RANLIB x86_64-w64-mingw32-ranlib CACHE FILEPATH "")

if(NOT ORVENTO_WIN_PREFIX)
  set(ORVENTO_WIN_PREFIX "$ENV{ORVENTO_WIN_PREFIX}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORVENTO_WIN_PREFIX)

set(CMAKE_FIND_ROOT_PATH "${ORVENTO_WIN_PREFIX};/usr/x86_64-w64-mingw32")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages are looked for in the prefix first; Qt's build tools (moc, uic, rcc) are the Linux
# ones, which Qt finds through the host's own package files.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
