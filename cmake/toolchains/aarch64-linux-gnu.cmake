# Linux arm64 with Debian's cross compiler and multiarch libraries
# (g++-aarch64-linux-gnu; libffi-dev:arm64, libicu-dev:arm64 and
# libgtest-dev:arm64 for the host stand-in and the tests). Programs built for
# the target run here through qemu-aarch64 with the arm64 loader and
# libraries of the multiarch packages: ctest, test discovery and the tests
# that start qzt all go through it. scripts/cross-build.sh aarch64 uses this.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Multiarch: the target's libraries and package files sit in
# /usr/lib/aarch64-linux-gnu beside the build machine's.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
# The loader and libc.so.6 must come from one glibc build: they share private
# data (the loader's global state, whose layout changes between builds), and
# libc.so.6 is found through the multiarch path (libc6:arm64). The cross
# compiler's own copy under /usr/aarch64-linux-gnu (libc6-arm64-cross) is
# another package with its own version; with `-L /usr/aarch64-linux-gnu`
# qemu took the loader from there and libc.so.6 from libc6:arm64, and
# pthread_create then walked its stack cache list at the wrong offset and
# never returned. `-L /` takes the loader from libc6:arm64 too (and no other
# prefix such as /etc/qemu-binfmt/aarch64 that a machine may have set up).
# Programs linked against the cross copy run on the multiarch one: both are
# this Debian release's glibc.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
