# pemko_art_group(NAME SCRIPT [DEPENDS extra sources...])
#
# A picture script (python3, standard library only) writes one SVG per picture; rsvg-convert renders each
# into ${PEMKO_RES_ROOT} under the name the game asks for. The script's --list names its outputs at
# configure time, so the build has one rule per picture: editing a script rewrites only the SVGs whose
# text changed (the script keeps the others untouched), and only those pictures render again.
find_program(PEMKO_RSVG rsvg-convert REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(PEMKO_ART_KIT ${PROJECT_SOURCE_DIR}/tools/art/pemkoart.py)

function(pemko_art_group name script)
  cmake_parse_arguments(A "" "" "DEPENDS" ${ARGN})
  get_filename_component(script ${script} ABSOLUTE)
  set(kit_dir ${PROJECT_SOURCE_DIR}/tools/art)
  set(env ${CMAKE_COMMAND} -E env PYTHONPATH=${kit_dir} PYTHONDONTWRITEBYTECODE=1)
  execute_process(COMMAND ${env} ${Python3_EXECUTABLE} ${script} --list
    OUTPUT_VARIABLE listing RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "art ${name}: ${script} --list failed: ${err}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script} ${PEMKO_ART_KIT} ${A_DEPENDS})

  set(svg_dir ${CMAKE_BINARY_DIR}/art-svg/${name})
  string(REPLACE "\n" ";" lines "${listing}")
  set(sources)
  set(outputs)
  foreach(entry IN LISTS lines)
    if(entry STREQUAL "")
      continue()
    endif()
    string(REGEX MATCH "^(png|file) (.+)$" ok "${entry}")
    if(NOT ok)
      message(FATAL_ERROR "art ${name}: bad listing line '${entry}'")
    endif()
    set(kind ${CMAKE_MATCH_1})
    set(dest ${CMAKE_MATCH_2})
    set(out ${PEMKO_RES_ROOT}/${dest})
    get_filename_component(out_dir ${out} DIRECTORY)
    if(kind STREQUAL "png")
      string(REGEX REPLACE "\\.png$" ".svg" svg ${svg_dir}/${dest})
      list(APPEND sources ${svg})
      add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
        COMMAND ${PEMKO_RSVG} --format=png -o ${out} ${svg}
        DEPENDS ${svg}
        COMMENT "Rendering ${dest}" VERBATIM)
    else()
      list(APPEND sources ${svg_dir}/${dest})
      add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E copy ${svg_dir}/${dest} ${out}
        DEPENDS ${svg_dir}/${dest}
        COMMENT "Copying ${dest}" VERBATIM)
    endif()
    list(APPEND outputs ${out})
  endforeach()

  add_custom_command(OUTPUT ${sources}
    COMMAND ${env} ${Python3_EXECUTABLE} ${script} --out ${svg_dir}
    DEPENDS ${script} ${PEMKO_ART_KIT} ${A_DEPENDS}
    COMMENT "Drawing the ${name} pictures" VERBATIM)
  add_custom_target(art_${name} DEPENDS ${outputs})
  add_dependencies(resources art_${name})
  set_property(GLOBAL APPEND PROPERTY PEMKO_ART_OUTPUTS ${outputs})
endfunction()
