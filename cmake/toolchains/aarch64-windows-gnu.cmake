# Windows on Arm64 with zig (cmake/toolchains/zig.cmake), against the
# Universal C Runtime as MinGW-w64 links it; zig's libc++ and the MinGW
# runtime are linked in, so QZTString.dll needs only system DLLs. The DLL is
# linked by zig-shared-link.sh, which keeps zig's unwinder out of its exports.
# Nothing built here runs on this machine (wine runs x86-64 programs only).
# scripts/cross-build.sh windows-arm64 uses this.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ARM64)
set(QZT_ZIG_TARGET aarch64-windows-gnu)
set(QZT_ZIG_SHARED_LINK ON)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
# Resources (the version record) with LLVM's windres, which writes Arm64
# objects (the MinGW windres here knows x86 only), with the Windows headers
# that come with zig. It preprocesses with Debian's clang: its option for
# another preprocessor starts clang in any case.
get_filename_component(qzt_zig_dir ${QZT_ZIG} DIRECTORY)
set(CMAKE_RC_COMPILER llvm-windres-14)
set(CMAKE_RC_FLAGS_INIT "--target=aarch64-w64-mingw32 -I ${qzt_zig_dir}/lib/libc/include/any-windows-any")
