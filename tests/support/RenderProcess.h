// Runs the built qvl-render (its path in the macro QVL_RENDER_EXECUTABLE,
// defined by the test's build) as a child process in a given folder, with its
// standard output and error caught in files of their own.
#ifndef QUORVEL_TESTS_RENDERPROCESS_H
#define QUORVEL_TESTS_RENDERPROCESS_H

#include "TemporaryFolder.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct RunResult {
  int status = -1; // the exit status, -1 when the child did not exit normally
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

// Runs qvl-render with arguments in folder; the output streams are caught
// outside folder, so that folder holds only what the program wrote.
inline RunResult runRender(const std::vector<std::string>& arguments,
                           const std::filesystem::path& folder) {
  TemporaryFolder streams;
  const std::filesystem::path out = streams.path / "stdout", err = streams.path / "stderr";
  const pid_t child = fork();
  if (child == 0) {
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (outFd < 0 || errFd < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0 ||
        chdir(folder.c_str()) != 0)
      _exit(127);
    std::vector<char*> argv{const_cast<char*>(QVL_RENDER_EXECUTABLE)};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(QVL_RENDER_EXECUTABLE, argv.data());
    _exit(127);
  }
  RunResult run;
  int status = 0;
  waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = readText(out);
  run.err = readText(err);
  return run;
}

#endif
