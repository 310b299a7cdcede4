# SPDX-License-Identifier: Apache-2.0
# cmake -DHTML=FILE -DOUT=FILE -P SvgColors.cmake
#
# Writes the SVG colour scheme of HTML (Graphviz's colour documentation,
# colors.html of graphviz-doc) as the sorted initialiser rows {"name", r, g, b}
# of DotColors.cpp's table: every name of the "SVG color scheme" part, in
# lower case, once.
file(STRINGS ${HTML} lines REGEX "^<H2><A NAME=\"[a-z0-9]+\">|^<td bgcolor=#[0-9a-fA-F]+><a title=")
set(names "")
set(inside FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^<H2><A NAME=\"([a-z0-9]+)\">")
    if(CMAKE_MATCH_1 STREQUAL "svg")
      set(inside TRUE)
    else()
      set(inside FALSE)
    endif()
  elseif(inside AND line MATCHES
      "^<td bgcolor=#([0-9a-fA-F][0-9a-fA-F])([0-9a-fA-F][0-9a-fA-F])([0-9a-fA-F][0-9a-fA-F])><a title=#[0-9a-fA-F]+>(<font color=white>)?(&nbsp;)*([a-zA-Z]+)(&nbsp;)*(</font>)?</a>")
    string(TOLOWER "${CMAKE_MATCH_6}" name)
    if(NOT DEFINED seen_${name})
      set(seen_${name} "0x${CMAKE_MATCH_1}, 0x${CMAKE_MATCH_2}, 0x${CMAKE_MATCH_3}")
      list(APPEND names ${name})
    endif()
  endif()
endforeach()
list(LENGTH names count)
if(count LESS 140)
  message(FATAL_ERROR "${HTML}: only ${count} SVG colours found")
endif()
list(SORT names)
set(text "")
foreach(name IN LISTS names)
  string(APPEND text "{\"${name}\", ${seen_${name}}},\n")
endforeach()
file(WRITE ${OUT}.tmp "${text}")
file(RENAME ${OUT}.tmp ${OUT})
