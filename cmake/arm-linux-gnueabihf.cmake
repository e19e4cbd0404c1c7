# 32-bit ARM with hardware floats (a phone's armeabi-v7a): ./run test-arm builds with it into
# build-armhf. time_t and file offsets are 64-bit, as on a current phone, so a time after 2038 holds.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(PEMKO_TRIPLET arm-linux-gnueabihf)
set(PEMKO_QEMU_NAME qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
set(CMAKE_C_FLAGS_INIT "-D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64")
# Debian's armhf libraries keep a 32-bit time_t; of those we use, only cpp-httplib has one in its
# interface (cmake/httplib_time64.cpp).
set(PEMKO_HTTPLIB_32BIT_TIME ON)
