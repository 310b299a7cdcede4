# SPDX-License-Identifier: Apache-2.0
# cmake -DRGB=FILE -DOUT=FILE -P X11Colors.cmake
#
# Writes the X11 colour names of RGB (the X server's rgb.txt) as the sorted
# initialiser rows {"name", r, g, b} of DotColors.cpp's table: each name in
# lower case without its spaces, once (its first line wins), and the CSS
# names the list may lack, with gray and grey as Graphviz has them.
file(STRINGS ${RGB} lines REGEX "^[ \t]*[0-9]+[ \t]+[0-9]+[ \t]+[0-9]+[ \t]+[A-Za-z]")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^[ \t]*([0-9]+)[ \t]+([0-9]+)[ \t]+([0-9]+)[ \t]+(.*)$" _ "${line}")
  string(TOLOWER "${CMAKE_MATCH_4}" name)
  string(REPLACE " " "" name "${name}")
  string(STRIP "${name}" name)
  if(NOT DEFINED seen_${name})
    set(seen_${name} "${CMAKE_MATCH_1}, ${CMAKE_MATCH_2}, ${CMAKE_MATCH_3}")
    list(APPEND names ${name})
  endif()
endforeach()
# The CSS colour names that older lists lack, as Graphviz's X11 scheme has them.
foreach(extra "aqua 0, 255, 255" "crimson 220, 20, 60" "fuchsia 255, 0, 255" "indigo 75, 0, 130"
    "lime 0, 255, 0" "olive 128, 128, 0" "silver 192, 192, 192" "teal 0, 128, 128")
  string(REGEX MATCH "^([a-z]+) (.*)$" _ "${extra}")
  if(NOT DEFINED seen_${CMAKE_MATCH_1})
    set(seen_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    list(APPEND names ${CMAKE_MATCH_1})
  endif()
endforeach()
# Graphviz's X11 scheme has gray and grey lighter than the X server's list.
foreach(name gray grey)
  if(DEFINED seen_${name})
    set(seen_${name} "192, 192, 192")
  endif()
endforeach()
list(SORT names)
set(text "")
foreach(name IN LISTS names)
  string(APPEND text "{\"${name}\", ${seen_${name}}},\n")
endforeach()
file(WRITE ${OUT}.tmp "${text}")
file(RENAME ${OUT}.tmp ${OUT})
