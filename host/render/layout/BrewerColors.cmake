# SPDX-License-Identifier: Apache-2.0
# cmake -DHTML=FILE -DOUT=FILE -P BrewerColors.cmake
#
# Writes the ColorBrewer schemes of HTML (Graphviz's colour documentation,
# colors.html of graphviz-doc) as the sorted initialiser rows
# {"scheme", index, r, g, b} of DotColors.cpp's table: every scheme of the
# "Brewer color schemes" part ("blues9", "rdbu5", ...), each colour by its
# number from 1.
file(STRINGS ${HTML} lines REGEX
  "^[a-z]+[0-9]+ color scheme<BR>$|^<td bgcolor=#[0-9a-fA-F]+><a title=#[0-9a-fA-F]+>(<font color=white>)?&nbsp;&nbsp;&nbsp;[0-9]+&nbsp;")
set(rows "")
set(scheme "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([a-z]+[0-9]+) color scheme<BR>$")
    set(scheme ${CMAKE_MATCH_1})
  elseif(NOT scheme STREQUAL "" AND line MATCHES
      "^<td bgcolor=#([0-9a-fA-F][0-9a-fA-F])([0-9a-fA-F][0-9a-fA-F])([0-9a-fA-F][0-9a-fA-F])><a title=#[0-9a-fA-F]+>(<font color=white>)?&nbsp;&nbsp;&nbsp;([0-9]+)&nbsp;")
    # Sorted as text: the index is written with two digits.
    set(index ${CMAKE_MATCH_5})
    if(index LESS 10)
      set(index "0${index}")
    endif()
    list(APPEND rows "${scheme} ${index} 0x${CMAKE_MATCH_1} 0x${CMAKE_MATCH_2} 0x${CMAKE_MATCH_3}")
  endif()
endforeach()
list(LENGTH rows count)
if(count LESS 1000)
  message(FATAL_ERROR "${HTML}: only ${count} ColorBrewer colours found")
endif()
list(SORT rows)
set(text "")
foreach(row IN LISTS rows)
  string(REGEX MATCH "^([a-z0-9]+) 0?([0-9]+) (.*)$" _ "${row}")
  string(REPLACE " " ", " rgb "${CMAKE_MATCH_3}")
  string(APPEND text "{\"${CMAKE_MATCH_1}\", ${CMAKE_MATCH_2}, ${rgb}},\n")
endforeach()
file(WRITE ${OUT}.tmp "${text}")
file(RENAME ${OUT}.tmp ${OUT})
