// SPDX-License-Identifier: Apache-2.0
// The progress line: shown only on a terminal and for large work, rewritten
// in place, and gone once the work ends. Standard error is put on a
// pseudo-terminal (or a pipe) for each case, and what reached it is read back.
#include "Progress.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <string>

namespace {

using qvl::render::Progress;

// Runs work with standard error on a pseudo-terminal (else a pipe) and
// returns what it wrote there.
template <typename Work>
std::string standardErrorOf(bool terminal, Work work) {
  int ours = -1, theirs = -1;
  if (terminal) {
    EXPECT_EQ(openpty(&ours, &theirs, nullptr, nullptr, nullptr), 0);
    // Raw: the bytes arrive as written, "\n" not turned into "\r\n".
    termios mode{};
    tcgetattr(theirs, &mode);
    cfmakeraw(&mode);
    tcsetattr(theirs, TCSANOW, &mode);
  } else {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    ours = ends[0];
    theirs = ends[1];
  }
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  dup2(theirs, STDERR_FILENO);
  work();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(theirs);
  fcntl(ours, F_SETFL, O_NONBLOCK);
  std::string written;
  char buffer[4096];
  for (ssize_t got; (got = read(ours, buffer, sizeof buffer)) > 0;)
    written.append(buffer, std::size_t(got));
  close(ours);
  return written;
}

TEST(ProgressTest, ANoteRewritesTheLineOnATerminal) {
  const std::string written = standardErrorOf(true, [] {
    Progress progress("laying out 100000 nodes with sfdp:", Progress::SHOWN_FROM);
    progress.note("starting");
    progress.note("1 s of at most 1060 s");
  });
  EXPECT_EQ(written, "\rqvl-render: laying out 100000 nodes with sfdp: starting\033[K"
                     "\rqvl-render: laying out 100000 nodes with sfdp: 1 s of at most 1060 s\033[K"
                     "\r\033[K");
}

TEST(ProgressTest, PercentagesAreWrittenOnceEach) {
  const std::string written = standardErrorOf(true, [] {
    Progress progress("drawing", 200000);
    progress.update(0);
    progress.update(1000); // still 0%
    progress.update(100000);
  });
  EXPECT_EQ(written, "\rqvl-render: drawing 0% (0 of 200000)"
                     "\rqvl-render: drawing 50% (100000 of 200000)\r\033[K");
}

TEST(ProgressTest, NothingIsShownOffATerminalOrForSmallWork) {
  struct Case {
    bool terminal;
    std::size_t total;
  };
  for (const Case& c : {Case{false, Progress::SHOWN_FROM}, Case{true, Progress::SHOWN_FROM - 1}}) {
    const std::string written = standardErrorOf(c.terminal, [&c] {
      Progress progress("laying out:", c.total);
      progress.note("starting");
      progress.update(c.total / 2);
    });
    EXPECT_EQ(written, "") << (c.terminal ? "a terminal, " : "a pipe, ") << c.total << " items";
  }
}

} // namespace
