# 64-bit ARM (a phone's arm64-v8a): ./run test-arm builds with it into build-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(PEMKO_TRIPLET aarch64-linux-gnu)
set(PEMKO_QEMU_NAME qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
