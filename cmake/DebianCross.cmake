# A cross build against Debian's multiarch libraries (PACKAGE:arm64, PACKAGE:armhf), compiled with
# Debian's cross compiler for PEMKO_TRIPLET and run under qemu-user. Included by the toolchain file of
# each target (aarch64-linux-gnu.cmake, arm-linux-gnueabihf.cmake), which sets the triplet, the
# processor and the emulator first.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${PEMKO_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${PEMKO_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${PEMKO_TRIPLET})

# The libraries live beside the build machine's in /usr/lib/TRIPLET, not under a sysroot: pkg-config
# reads only the target's .pc files, and the target's C library comes with the cross compiler.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${PEMKO_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# qemu-user runs the target's programs: the test programs through CTest and while their tests are
# listed, and the programs those tests start (PEMKO_EMULATOR reaches them as a compile definition).
# Their loader and C library are the multiarch ones (libc6:arm64, libc6:armhf, in /lib/TRIPLET),
# found from the root: the cross compiler's own copy in /usr/TRIPLET/lib is an older build of the C
# library, and its loader with the newer libc.so.6 that the libraries pull in hangs in the first
# pthread_create.
find_program(PEMKO_QEMU ${PEMKO_QEMU_NAME} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PEMKO_QEMU} -L /)

# SDL2_mixer's development package cannot be installed for a second architecture (it pulls JACK's,
# which conflict), so the build takes the target's runtime library by its path and the header from
# the build machine's libsdl2-mixer-dev (the same version; the header is the same on every target).
set(PEMKO_SDL2_MIXER_LIBRARY /usr/lib/${PEMKO_TRIPLET}/libSDL2_mixer-2.0.so.0)
# So does libpq's, whose -dev package is one per machine: the runtime library of the target and the
# build machine's headers.
set(PEMKO_PQ_LIBRARY /usr/lib/${PEMKO_TRIPLET}/libpq.so.5)

