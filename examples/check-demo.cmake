# SPDX-License-Identifier: Apache-2.0
# Runs qvl-demo on a plug-in folder and checks its exit code and output.
#
#   cmake -DDEMO=... -DFOLDER=... -DEXPECTED_RESULT=N -DEXPECTED_OUTPUT=REGEX -P check-demo.cmake
execute_process(COMMAND ${DEMO} ${FOLDER} RESULT_VARIABLE result OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
message("${output}")
if(NOT result EQUAL EXPECTED_RESULT)
  message(FATAL_ERROR "qvl-demo exited with ${result}, expected ${EXPECTED_RESULT}")
endif()
if(NOT output MATCHES "${EXPECTED_OUTPUT}")
  message(FATAL_ERROR "qvl-demo's output does not match: ${EXPECTED_OUTPUT}")
endif()
