// SPDX-License-Identifier: Apache-2.0
// The peak resident memory that a piece of work adds to a process, measured
// in a child process so that the benchmark's own heap and earlier runs do
// not count: the child trims the heap it inherited, notes its resident size,
// runs the work and reports its peak resident size less that start.
#ifndef QUORVEL_BENCH_PEAKMEMORY_H
#define QUORVEL_BENCH_PEAKMEMORY_H

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace qvl::bench {

// The resident bytes of this process now.
inline double residentBytes() {
  long pages = 0, resident = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm || std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
    std::abort();
  std::fclose(statm);
  return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// The peak resident bytes that work adds to a process; aborts when work
// returns false (it failed) or the child cannot report.
inline double peakResidentBytes(const std::function<bool()>& work) {
  int channel[2];
  if (pipe(channel) != 0)
    std::abort();
  const pid_t child = fork();
  if (child == 0) {
    malloc_trim(0);
    const double start = residentBytes();
    const bool done = work();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peak = done ? double(usage.ru_maxrss) * 1024 - start : -1;
    _exit(write(channel[1], &peak, sizeof peak) == sizeof peak ? 0 : 1);
  }
  close(channel[1]);
  double peak = -1;
  const bool received = ::read(channel[0], &peak, sizeof peak) == sizeof peak;
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!received || peak < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    std::abort();
  return peak;
}

} // namespace qvl::bench

#endif
