# Adds every sub-folder of the current source folder that has a CMakeLists.txt, in name order.
# Each part of the tree owns its own folder, so adding a part never edits a shared list.
function(pemko_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# pemko_engine_module(NAME SOURCES... [LIBS ...]): one static library of the engine, linked into pemko_engine.
function(pemko_engine_module name)
  cmake_parse_arguments(M "" "" "SOURCES;LIBS" ${ARGN})
  add_library(engine_${name} STATIC ${M_SOURCES})
  target_include_directories(engine_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(engine_${name} PUBLIC ${M_LIBS})
  set_property(GLOBAL APPEND PROPERTY PEMKO_ENGINE_MODULES engine_${name})
endfunction()

# pemko_test(NAME [SERIAL] SOURCES... [LIBS ...] [LABELS ...]): one GoogleTest program registered with
# CTest. SERIAL runs its tests alone, for tests that measure something real time can disturb.
function(pemko_test name)
  cmake_parse_arguments(T "SERIAL" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} pemko::gtest)
  # tests/support/ and the tree's headers.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE
    PEMKO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" PEMKO_BINARY_DIR="${PROJECT_BINARY_DIR}"
    PEMKO_RES_ROOT="${PEMKO_RES_ROOT}")
  # A cross build's tests start the build's programs under the emulator that runs the tests themselves.
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    string(JOIN " " emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
    target_compile_definitions(${name} PRIVATE PEMKO_EMULATOR="${emulator}")
  endif()
  include(GoogleTest)
  # Two properties, one variable each: a list inside PROPERTIES would be split.
  set(props ENVIRONMENT SDL_VIDEODRIVER=dummy ENVIRONMENT_MODIFICATION SDL_AUDIODRIVER=set:dummy)
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(T_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# pemko_strict_conversions(SOURCES...): the decoders of outside data (maps, pictures, Base64, JSON)
# compile free of implicit conversions that may change a value or its sign. Such a conversion behaves
# one way where char is signed and sizes are 64-bit (x86-64) and another on a phone's ARM, where char
# is unsigned and a 32-bit target's sizes are 32-bit. The headers they include are held to it too.
function(pemko_strict_conversions)
  set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS
    -Wconversion -Wsign-conversion -Werror=conversion -Werror=sign-conversion)
endfunction()
