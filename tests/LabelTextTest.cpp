// SPDX-License-Identifier: Apache-2.0
// The bounds on a label's text: runs of combining marks and the label's
// length, each at, below and past its bound, and bytes that are not UTF-8.
#include "LabelText.h"

#include "support/TableRows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace qvl::render;
using qvl::test::PrintTo; // rows print as their names

std::string repeated(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i)
    out += text;
  return out;
}

const std::string TILDE = "\u0303"; // a non-spacing mark
const std::string RING = "\u20DD";  // an enclosing mark
const std::string ALEF = "\u05D0";  // a letter of two bytes

struct BoundCase {
  const char* name;
  std::string text;
  std::string expected;
  const char* reason; // a part of the reason; empty: nothing left out
};

const BoundCase kBounds[] = {
    {"Plain", "Zürich", "Zürich", ""},
    {"MarksAtTheBound", "a" + repeated(TILDE, 30) + "b", "a" + repeated(TILDE, 30) + "b", ""},
    {"MarksPastTheBound", "a" + repeated(TILDE, 500) + "b" + TILDE,
     "a" + repeated(TILDE, 30) + "b" + TILDE,
     "combining marks past 30 on one character left out (500 in a row)"},
    {"MarksOfEveryKind", "a" + repeated(TILDE + RING, 20), "a" + repeated(TILDE + RING, 15),
     "(40 in a row)"},
    {"LengthAtTheBound", repeated(ALEF, 10000), repeated(ALEF, 10000), ""},
    {"LengthPastTheBound", repeated("x", 1000000), repeated("x", 10000),
     "label cut to its first 10000 characters (it has 1000000)"},
    {"LastCharacterKeepsItsMarks", repeated("x", 10000) + TILDE + TILDE + "yz",
     repeated("x", 10000) + TILDE + TILDE, "(it has 10004)"},
    {"BothBounds", repeated("x", 9999) + "q" + repeated(TILDE, 40) + "yz",
     repeated("x", 9999) + "q" + repeated(TILDE, 30),
     "characters (it has 10042); combining marks past 30"},
    {"BytesThatAreNotUtf8", "a\xff" + TILDE + "\xcc", "a\xff" + TILDE + "\xcc", ""},
};

class LabelTextTest : public testing::TestWithParam<BoundCase> {};

TEST_P(LabelTextTest, KeepsWhatTheBoundsAllow) {
  const BoundedLabel bounded = boundLabelText(GetParam().text);
  EXPECT_EQ(bounded.text.size(), GetParam().expected.size());
  EXPECT_TRUE(bounded.text == GetParam().expected) << "the text kept";
  if (*GetParam().reason == '\0')
    EXPECT_EQ(bounded.reason, "");
  else
    EXPECT_NE(bounded.reason.find(GetParam().reason), std::string::npos) << bounded.reason;
}

INSTANTIATE_TEST_SUITE_P(Bounds, LabelTextTest, testing::ValuesIn(kBounds), qvl::test::RowName());

} // namespace
