# SPDX-License-Identifier: Apache-2.0
# cmake -DSOURCE_DIR=DIR [-DEXTRA=FILE] -P CheckSpdx.cmake
#
# Fails, naming each, when a source or build file of the project (C++ sources
# and headers, CMake files, scripts) carries no SPDX licence line among its
# first three lines. EXTRA adds one file to the check, to show that the check
# catches a file without the line.
set(SPDX_LINE "SPDX-License-Identifier: Apache-2.0")
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/include/*.h ${SOURCE_DIR}/include/*.cxx
  ${SOURCE_DIR}/host/*.h ${SOURCE_DIR}/host/*.cpp ${SOURCE_DIR}/host/*.inl ${SOURCE_DIR}/host/*.in
  ${SOURCE_DIR}/PolygonGlyph/*.h ${SOURCE_DIR}/PolygonGlyph/*.cpp
  ${SOURCE_DIR}/tests/*.h ${SOURCE_DIR}/tests/*.cpp ${SOURCE_DIR}/tests/*.cmake
  ${SOURCE_DIR}/bench/*.h ${SOURCE_DIR}/bench/*.cpp ${SOURCE_DIR}/bench/*.py
  ${SOURCE_DIR}/fuzz/*.h ${SOURCE_DIR}/fuzz/*.cpp
  ${SOURCE_DIR}/examples/*.cpp ${SOURCE_DIR}/cmake/*
  ${SOURCE_DIR}/CMakeLists.txt ${SOURCE_DIR}/*/CMakeLists.txt ${SOURCE_DIR}/*/*/CMakeLists.txt
  ${SOURCE_DIR}/*/*/*/CMakeLists.txt
  ${SOURCE_DIR}/dev ${SOURCE_DIR}/.ci/run)
# Build trees and installed npm packages are not sources: the directory
# patterns above reach into them,
# where tests make and remove CMake projects while this check runs.
list(FILTER files EXCLUDE REGEX "^build[^/]*/|/CMakeFiles/|/node_modules/|^fuzz/(corpus|crashes)/")
set(paths "")
foreach(file IN LISTS files)
  list(APPEND paths ${SOURCE_DIR}/${file})
endforeach()
if(EXTRA)
  list(APPEND paths ${EXTRA})
endif()

set(missing "")
foreach(path IN LISTS paths)
  file(STRINGS ${path} head LIMIT_COUNT 3)
  string(FIND "${head}" "${SPDX_LINE}" at)
  if(at EQUAL -1)
    string(APPEND missing "\n  ${path}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "files without the line \"${SPDX_LINE}\" in their first three lines:${missing}")
endif()
