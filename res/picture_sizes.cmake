# cmake -DMANIFEST=manifest.txt -DOUT=sizes.txt -P picture_sizes.cmake
#
# Writes the pixel size of every picture the manifest lists ("NAME WxH" lines) into the resource root,
# where the texture cache reads it: a picture missing from an installation still shows as a checker
# board of the size the screen expects.
file(STRINGS ${MANIFEST} lines)
set(text "# The pixel size of every picture the game asks for: NAME WxH.\n")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^# \t]+)[ \t]+([0-9]+x[0-9]+)[ \t]*$")
    string(APPEND text "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}\n")
  endif()
endforeach()
file(WRITE ${OUT} "${text}")
