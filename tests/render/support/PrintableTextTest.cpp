// SPDX-License-Identifier: Apache-2.0
// Messages made safe for a terminal: the escaping of one line, and the
// stream buffer that escapes every line written through it, from any
// number of threads.
#include "PrintableText.h"

#include "support/TableRows.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using qvl::render::printableLine;
using qvl::render::PrintableLineBuffer;
using qvl::test::PrintTo; // rows print as their names

struct LineCase {
  const char* name;
  std::string text;
  std::string printable;
};

// The C1 row's literal is split after \x9B because a hex escape takes every hex digit that follows
// it, so the 3 and 1 of "31m" would otherwise join it.
const LineCase kLineCases[] = {
    {"PlainText", "in.json: node \"a\"", "in.json: node \"a\""},
    {"Utf8Kept", "Z\xC3\xBCrich \xE2\x80\x94 \xF0\x9F\x97\xBA",
     "Z\xC3\xBCrich \xE2\x80\x94 \xF0\x9F\x97\xBA"},
    {"ClearScreen", "\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
    {"TitleSetting", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
    {"NewLineAndReturn", "a\nb\rc", "a\\x0ab\\x0dc"},
    {"Delete", "a\x7f", "a\\x7f"},
    // U+009B is CSI to terminals that take C1 controls in UTF-8.
    {"C1ControlInUtf8",
     "a\xC2\x9B"
     "31m",
     "a\\xc2\\x9b31m"},
    {"FirstCharacterPastC1Kept", "\xC2\xA0", "\xC2\xA0"},
    {"NotUtf8", "\xFF\xC3", "\\xff\\xc3"},
    {"AlreadyEscapedUnchanged", "\\x1b[2J", "\\x1b[2J"},
};

class PrintableLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(PrintableLineTest, EscapesWhatATerminalActsOn) {
  EXPECT_EQ(printableLine(GetParam().text), GetParam().printable);
  // A second pass must change nothing, which holds because a backslash is not itself escaped. Text
  // that already spells out \x1b therefore looks the same as an escaped control byte.
  EXPECT_EQ(printableLine(printableLine(GetParam().text)), GetParam().printable) << "idempotent";
}

INSTANTIATE_TEST_SUITE_P(Messages, PrintableLineTest, testing::ValuesIn(kLineCases),
                         qvl::test::RowName());

TEST(PrintableLineBufferTest, EscapesEachLineWrittenInPiecesAndKeepsTheLineEnds) {
  std::stringbuf target;
  {
    // This scope ends before the target is read, since the last line has neither a line end nor a
    // flush and is only due in the target once the buffer is gone.
    PrintableLineBuffer printable(&target);
    std::ostream stream(&printable);
    stream << "texture \""
           << "\x1b[2J"
           << "x.png\"" << std::endl;
    // Here a line feed ends a line and stays as it is, whereas printableLine() turns one inside
    // its text into \x0a.
    stream << "two\nlines\x07\n" << std::flush;
    // The byte C2 alone could still begin a kept character such as U+00A0. Only the 9B of the next
    // write makes it U+009B, so both bytes must come out escaped.
    stream << "C1 split: \xC2";
    stream << "\x9B" << '\n';
    stream << "last without end \x1b";
  }
  EXPECT_EQ(target.str(), "texture \"\\x1b[2Jx.png\"\ntwo\nlines\\x07\nC1 split: \\xc2\\x9b\n"
                          "last without end \\x1b");
}

TEST(PrintableLineBufferTest, LinesFromManyThreadsArriveWhole) {
  std::stringbuf target;
  constexpr int kThreads = 8, kLines = 200;
  {
    PrintableLineBuffer printable(&target);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&printable, t] {
        // Each thread has its own stream, as an std::ostream may not be written from several
        // threads unsynchronised; only the buffer beneath is shared.
        std::ostream stream(&printable);
        const std::string line = "thread " + std::to_string(t) + " \x1b[31mred\n";
        for (int i = 0; i < kLines; ++i)
          stream << line;
      });
    for (std::thread& thread : threads)
      thread.join();
  }
  std::istringstream lines(target.str());
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count)
    ASSERT_TRUE(line.starts_with("thread ") && line.ends_with(" \\x1b[31mred")) << line;
  // The count, 8 * 200 = 1600, catches lost lines, which the check of each line's two ends cannot
  // see. The order of the threads' lines is left open.
  EXPECT_EQ(count, kThreads * kLines);
}

} // namespace
