// SPDX-License-Identifier: Apache-2.0
// Runs the built qvl-render (its path in the macro QVL_RENDER_EXECUTABLE,
// defined by the test's build) as a child process in a given folder, with its
// standard output and error caught in files of their own.
#ifndef QUORVEL_TESTS_RENDERPROCESS_H
#define QUORVEL_TESTS_RENDERPROCESS_H

#include "ProgramRun.h"

#include <filesystem>
#include <string>
#include <vector>

// Runs qvl-render with arguments in folder; the output streams are caught
// outside folder, so that folder holds only what the program wrote.
inline RunResult runRender(const std::vector<std::string>& arguments,
                           const std::filesystem::path& folder) {
  return runProgram(QVL_RENDER_EXECUTABLE, arguments, folder);
}

#endif
