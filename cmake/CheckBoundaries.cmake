# SPDX-License-Identifier: Apache-2.0
# cmake -DSOURCE_DIR=DIR [-DEXTRA=FILE] -P CheckBoundaries.cmake
#
# The build keeps each library to its own and its dependencies' headers (each
# sees only their include directories); this check closes the two ways
# around that. Fails, naming each place, when a C++ source includes a path
# that climbs out of its folder ("../"), or when a CMake file of the tests,
# benchmarks, fuzzers or examples names a library's source file instead of
# linking the library. EXTRA adds one C++ file to the check, to show that
# the check catches an include that climbs out.
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/include/*.h ${SOURCE_DIR}/host/*.h ${SOURCE_DIR}/host/*.cpp
  ${SOURCE_DIR}/host/*.inl ${SOURCE_DIR}/PolygonGlyph/*.h ${SOURCE_DIR}/PolygonGlyph/*.cpp
  ${SOURCE_DIR}/tests/*.h ${SOURCE_DIR}/tests/*.cpp ${SOURCE_DIR}/bench/*.h
  ${SOURCE_DIR}/bench/*.cpp ${SOURCE_DIR}/fuzz/*.h ${SOURCE_DIR}/fuzz/*.cpp
  ${SOURCE_DIR}/examples/*.cpp)
file(GLOB_RECURSE builds RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/tests/CMakeLists.txt ${SOURCE_DIR}/bench/CMakeLists.txt
  ${SOURCE_DIR}/fuzz/CMakeLists.txt ${SOURCE_DIR}/examples/CMakeLists.txt)
list(FILTER sources EXCLUDE REGEX "^build/|/CMakeFiles/|^fuzz/(corpus|crashes)/")
list(FILTER builds EXCLUDE REGEX "^build/|/CMakeFiles/|^tests/downstream/")
set(paths "")
foreach(file IN LISTS sources)
  list(APPEND paths ${SOURCE_DIR}/${file})
endforeach()
if(EXTRA)
  list(APPEND paths ${EXTRA})
endif()

set(found "")
foreach(path IN LISTS paths)
  file(STRINGS ${path} climbing REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
  foreach(line IN LISTS climbing)
    string(APPEND found "\n  ${path}: ${line}")
  endforeach()
endforeach()
foreach(file IN LISTS builds)
  file(STRINGS ${SOURCE_DIR}/${file} named REGEX "(\\.\\./|}/)(host|PolygonGlyph)/[A-Za-z0-9_/.-]*\\.(cpp|c)([ \t)]|$)")
  foreach(line IN LISTS named)
    string(APPEND found "\n  ${file}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "includes that climb out of their folder, or library sources named "
    "outside their library (link the library instead):${found}")
endif()
