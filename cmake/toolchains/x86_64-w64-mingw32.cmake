# Windows x64 with Debian's MinGW-w64 cross compiler (g++-mingw-w64-x86-64),
# its POSIX-threads variant, which has std::mutex and std::thread (GoogleTest
# and qzt --threads need them). The C++, GCC and threads runtimes are linked
# in statically (-static), so QZTString.dll needs only system libraries.
# Everything is built for Windows: the plugin, the host stand-in with qzt.exe
# and the method tests, the kernel tests and the portable smoke host; they run
# here under wine64. scripts/cross-build.sh windows-x64 uses this.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
find_program(QZT_WINE64 wine64 HINTS /usr/lib/wine)
if(QZT_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QZT_WINE64})
endif()
