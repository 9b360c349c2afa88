# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix thread model,
# which the C++ threads of the indenter need), run under wine64:
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Every executable stands alone: no runtime library to copy beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Tests and their children run under Wine; Debian keeps wine64 out of PATH.
find_program(OMBREXA_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(OMBREXA_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${OMBREXA_WINE64})
endif()
