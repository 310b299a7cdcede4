// SPDX-License-Identifier: Apache-2.0
// The child's half of a benchmark's fork: the program the benchmark times
// runs with its output streams on /dev/null, so that its messages cost
// nothing and do not mix with the benchmark's table.
#ifndef QUORVEL_BENCH_QUIETEXEC_H
#define QUORVEL_BENCH_QUIETEXEC_H

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace qvl::bench {

// Replaces this (forked) process by arguments[0] run with arguments, its
// standard output and error on /dev/null; ends it with status 127 when that
// cannot be done.
[[noreturn]] inline void execQuietly(const std::vector<std::string>& arguments) {
  const int null = open("/dev/null", O_WRONLY);
  if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0)
    _exit(127);
  std::vector<char*> argv;
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

} // namespace qvl::bench

#endif
