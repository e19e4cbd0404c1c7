# Every third-party dependency is found here, once, and wrapped as a pemko::NAME target.
find_package(PkgConfig REQUIRED)

# pemko_runtime_library(PREFIX LIBRARY HEADER HEADER_DIR): the target PkgConfig::PREFIX from a library
# file and the folder of its headers, for a library whose development package cannot be installed
# beside the build machine's (a cross build's SDL2_mixer and libpq).
function(pemko_runtime_library prefix library header header_dir)
  if(NOT EXISTS ${library})
    message(FATAL_ERROR "${library} is missing (deps/debian-packages-arm.txt names its package)")
  endif()
  if(NOT EXISTS ${header_dir}/${header})
    message(FATAL_ERROR "${header_dir}/${header} is missing (the build machine's -dev package has it)")
  endif()
  add_library(PkgConfig::${prefix} INTERFACE IMPORTED GLOBAL)
  target_link_libraries(PkgConfig::${prefix} INTERFACE ${library})
  # After the target's own include folders, so that SDL2's configuration header stays the target's.
  target_include_directories(PkgConfig::${prefix} SYSTEM AFTER INTERFACE ${header_dir})
endfunction()
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SDL2_IMAGE REQUIRED IMPORTED_TARGET SDL2_image)
pkg_check_modules(SDL2_TTF REQUIRED IMPORTED_TARGET SDL2_ttf)
# A cross build may name the target's SDL2_mixer library by its path (cmake/DebianCross.cmake).
if(PEMKO_SDL2_MIXER_LIBRARY)
  pemko_runtime_library(SDL2_MIXER ${PEMKO_SDL2_MIXER_LIBRARY} SDL_mixer.h /usr/include/SDL2)
else()
  pkg_check_modules(SDL2_MIXER REQUIRED IMPORTED_TARGET SDL2_mixer)
endif()
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
find_package(ZLIB REQUIRED)
find_package(RapidJSON REQUIRED)
if(CMAKE_CROSSCOMPILING)
  # jni.h alone, from the build machine's JDK: a target's core never links a JVM, and its tests that
  # need one are not run.
  find_path(JNI_INCLUDE_DIR jni.h PATHS /usr/lib/jvm/default-java/include REQUIRED NO_DEFAULT_PATH)
  set(JNI_INCLUDE_DIRS ${JNI_INCLUDE_DIR} ${JNI_INCLUDE_DIR}/linux)
  set(JAVA_JVM_LIBRARY "")
else()
  find_package(JNI REQUIRED)
endif()
find_package(Java REQUIRED COMPONENTS Development)
find_package(GTest REQUIRED)
if(NOT CMAKE_CROSSCOMPILING)
  find_package(benchmark REQUIRED)
endif()
find_package(Threads REQUIRED)

add_library(pemko::sdl2 INTERFACE IMPORTED GLOBAL)
target_link_libraries(pemko::sdl2 INTERFACE PkgConfig::SDL2 PkgConfig::SDL2_IMAGE PkgConfig::SDL2_TTF PkgConfig::SDL2_MIXER)
add_library(pemko::tinyxml2 ALIAS PkgConfig::TINYXML2)
add_library(pemko::zstd ALIAS PkgConfig::ZSTD)
add_library(pemko::png ALIAS PkgConfig::PNG)
add_library(pemko::zlib ALIAS ZLIB::ZLIB)

add_library(pemko::rapidjson INTERFACE IMPORTED GLOBAL)
target_include_directories(pemko::rapidjson INTERFACE ${RapidJSON_INCLUDE_DIRS} ${RAPIDJSON_INCLUDE_DIRS})

# jni.h only; libjvm is found and opened at run time, so nothing links against it.
add_library(pemko::jni INTERFACE IMPORTED GLOBAL)
target_include_directories(pemko::jni INTERFACE ${JNI_INCLUDE_DIRS})
# The JVM's own library, for test programs that create a VM directly.
add_library(pemko::jvm INTERFACE IMPORTED GLOBAL)
target_link_libraries(pemko::jvm INTERFACE ${JAVA_JVM_LIBRARY})

add_library(pemko::gtest INTERFACE IMPORTED GLOBAL)
target_link_libraries(pemko::gtest INTERFACE GTest::gtest GTest::gmock GTest::gtest_main)

# The game service: SQLite or PostgreSQL (libpq), libsodium and cpp-httplib (Debian builds it as a
# library).
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
if(PEMKO_PQ_LIBRARY)
  pemko_runtime_library(LIBPQ ${PEMKO_PQ_LIBRARY} libpq-fe.h /usr/include/postgresql)
else()
  pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
endif()
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_library(pemko::sqlite3 ALIAS PkgConfig::SQLITE3)
add_library(pemko::pq ALIAS PkgConfig::LIBPQ)
add_library(pemko::sodium ALIAS PkgConfig::SODIUM)
add_library(pemko::httplib ALIAS PkgConfig::HTTPLIB)
# A 32-bit build with a 64-bit time_t against a cpp-httplib built with a 32-bit one (Debian's armhf).
if(PEMKO_HTTPLIB_32BIT_TIME)
  target_sources(PkgConfig::HTTPLIB INTERFACE ${CMAKE_CURRENT_LIST_DIR}/httplib_time64.cpp)
endif()
find_package(Boost 1.74 REQUIRED)
add_library(pemko::boost INTERFACE IMPORTED GLOBAL)
target_link_libraries(pemko::boost INTERFACE Boost::boost)
