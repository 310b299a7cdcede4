// SPDX-License-Identifier: Apache-2.0
// A progress line on standard error ("qvl-render: drawing 42% (420000 of
// 1000000 nodes)", or a stage and a note: "qvl-render: laying out 100000
// nodes with sfdp: 12 s of at most 1060 s"), rewritten in place, shown only when standard error is
// a terminal and the work is large enough to take a noticeable time.
#ifndef QUORVEL_RENDER_PROGRESS_H
#define QUORVEL_RENDER_PROGRESS_H

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace qvl::render {

class Progress {
public:
  // Below this many items the work is quick and no line is shown.
  static constexpr std::size_t SHOWN_FROM = 100000;

  Progress(std::string stage, std::size_t total)
      : stage(std::move(stage)), total(total), shown(total >= SHOWN_FROM && isatty(2)) {}
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  // Ends the line, when one was shown.
  ~Progress() {
    if (shown)
      std::fprintf(stderr, "\r\033[K");
  }

  // Call with the number of items done; cheap when the percentage is unchanged.
  void update(std::size_t done) {
    if (!shown)
      return;
    const int percent = static_cast<int>(done * 100 / total);
    if (percent == lastPercent)
      return;
    lastPercent = percent;
    std::fprintf(stderr, "\rqvl-render: %s %d%% (%zu of %zu)", stage.c_str(), percent, done, total);
    std::fflush(stderr);
  }

  // Shows "STAGE DETAIL" in place of the line, for work that counts no items.
  void note(const std::string& detail) {
    if (!shown)
      return;
    std::fprintf(stderr, "\rqvl-render: %s %s\033[K", stage.c_str(), detail.c_str());
    std::fflush(stderr);
  }

private:
  std::string stage;
  std::size_t total;
  bool shown;
  int lastPercent = -1;
};

} // namespace qvl::render

#endif
