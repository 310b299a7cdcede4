# SPDX-License-Identifier: Apache-2.0
# cmake -DLINKED=FILE -DNOTICE=THIRD-PARTY [-DOMIT=NAME] -P CheckThirdParty.cmake
#
# Fails, naming each, when a library in LINKED (as qvl_write_linked_libraries
# writes it) is named on no "Linked as:" line of NOTICE. A name there may end
# in "*" to stand for every name with that beginning ("absl::*"). OMIT drops
# one name from the notice, to show that the check catches its absence.
file(STRINGS ${LINKED} linked)
if(NOT linked)
  message(FATAL_ERROR "${LINKED} lists no library: the build links nothing?")
endif()
file(STRINGS ${NOTICE} notice REGEX "^ *Linked as:")
set(patterns "")
foreach(line IN LISTS notice)
  string(REGEX REPLACE "^ *Linked as:" "" line "${line}")
  string(REGEX MATCHALL "[^ ,]+" names "${line}")
  list(APPEND patterns ${names})
endforeach()
if(OMIT)
  list(REMOVE_ITEM patterns ${OMIT})
endif()

set(missing "")
foreach(entry IN LISTS linked)
  string(REGEX MATCH "^[^ ]+" name "${entry}")
  string(REGEX REPLACE "^[^ ]+ " "" target "${entry}")
  set(named FALSE)
  foreach(pattern IN LISTS patterns)
    if(pattern MATCHES "\\*$")
      string(REGEX REPLACE "\\*$" "" prefix "${pattern}")
      string(FIND "${name}" "${prefix}" at)
      if(at EQUAL 0)
        set(named TRUE)
      endif()
    elseif(name STREQUAL pattern)
      set(named TRUE)
    endif()
  endforeach()
  if(NOT named)
    string(APPEND missing "\n  ${name} (linked by ${target})")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "THIRD-PARTY names no dependency linked as:${missing}\n"
    "Add each to the \"Linked as:\" line of its dependency's entry, or add the entry "
    "(Debian package, upstream, licence).")
endif()
list(LENGTH linked count)
message(STATUS "THIRD-PARTY names all ${count} libraries the build links")
