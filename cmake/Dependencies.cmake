# Every third-party dependency is found here, once, and wrapped as a pemko::NAME target.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SDL2_IMAGE REQUIRED IMPORTED_TARGET SDL2_image)
pkg_check_modules(SDL2_TTF REQUIRED IMPORTED_TARGET SDL2_ttf)
pkg_check_modules(SDL2_MIXER REQUIRED IMPORTED_TARGET SDL2_mixer)
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
find_package(ZLIB REQUIRED)
find_package(RapidJSON REQUIRED)
find_package(JNI REQUIRED)
find_package(Java REQUIRED COMPONENTS Development)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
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
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_library(pemko::sqlite3 ALIAS PkgConfig::SQLITE3)
add_library(pemko::pq ALIAS PkgConfig::LIBPQ)
add_library(pemko::sodium ALIAS PkgConfig::SODIUM)
add_library(pemko::httplib ALIAS PkgConfig::HTTPLIB)
find_package(Boost 1.74 REQUIRED)
add_library(pemko::boost INTERFACE IMPORTED GLOBAL)
target_link_libraries(pemko::boost INTERFACE Boost::boost)
