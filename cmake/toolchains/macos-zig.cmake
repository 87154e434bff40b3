# What the two macOS slices share (aarch64-macos.cmake, x86_64-macos.cmake
# set the architecture, then include this): the oldest macOS they run on, and
# the plugin's dylib linked by zig-shared-link.sh.
#
# macOS 11.0 is the oldest that runs on both Apple silicon and Intel Macs, and
# the oldest zig's macOS headers and link stubs support. Binaries link zig's
# libc++ into themselves (zig builds it for the target), so they need nothing
# of the system's C++ library, whatever its version.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_OSX_DEPLOYMENT_TARGET 11.0 CACHE STRING "The oldest macOS the binaries run on")
set(QZT_ZIG_TARGET ${QZT_ZIG_ARCH}-macos.${CMAKE_OSX_DEPLOYMENT_TARGET})
set(QZT_ZIG_SHARED_LINK ON)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
