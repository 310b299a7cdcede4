// SPDX-License-Identifier: Apache-2.0
// Runs a program as a child process in a given folder, with its standard
// output and error caught in files of their own: for tests that drive the
// built executables and the independent tools that judge their files
// (rsvg-convert, pdftoppm, xmllint).
#ifndef QUORVEL_TESTS_PROGRAMRUN_H
#define QUORVEL_TESTS_PROGRAMRUN_H

#include "TemporaryFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

struct RunResult {
  int status = -1;              // the exit status, -1 when the child did not exit normally
  size_t peakResidentBytes = 0; // the child's largest resident set
  std::string out;
  std::string err;
};

inline std::string readText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Runs program (a path, or a name looked up in PATH) with arguments in
// folder; the output streams are caught outside folder, so that folder holds
// only what the program wrote. With fileSizeLimit, no file the program
// writes may grow past that many bytes: a write beyond fails with EFBIG, as
// on a full disk.
inline RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const std::filesystem::path& folder,
                            std::optional<rlim_t> fileSizeLimit = std::nullopt) {
  TemporaryFolder streams;
  const std::filesystem::path out = streams.path / "stdout", err = streams.path / "stderr";
  const pid_t child = fork();
  if (child == 0) {
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (outFd < 0 || errFd < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0 ||
        chdir(folder.c_str()) != 0)
      _exit(127);
    if (fileSizeLimit) {
      const rlimit limit{*fileSizeLimit, *fileSizeLimit};
      signal(SIGXFSZ, SIG_IGN);
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        _exit(127);
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(program.c_str(), argv.data());
    _exit(127);
  }
  RunResult run;
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  run.peakResidentBytes = size_t(usage.ru_maxrss) * 1024;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = readText(out);
  run.err = readText(err);
  return run;
}

#endif
