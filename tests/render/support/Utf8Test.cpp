// SPDX-License-Identifier: Apache-2.0
// The one UTF-8 decoder: each length at its smallest and largest code point,
// and every way a sequence can be ill-formed (overlong, a surrogate, beyond
// U+10FFFF, cut short, a bad continuation, a stray continuation byte).
#include "Utf8.h"

#include "support/TableRows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Rows print as their names.
using qvl::test::PrintTo;

using qvl::render::decodeUtf8;
using qvl::render::Utf8Character;
using qvl::test::PrintTo; // rows print as their names

struct DecodeCase {
  std::string name;
  std::string text;
  char32_t code;
  std::size_t length; // 0: ill-formed
};

const DecodeCase kDecodeCases[] = {
    {"Ascii", "A", U'A', 1},
    {"Nul", std::string(1, '\0'), 0, 1},
    {"TwoBytesSmallest", "\xC2\x80", 0x80, 2},
    {"TwoBytesLargest", "\xDF\xBF", 0x7FF, 2},
    {"ThreeBytesSmallest", "\xE0\xA0\x80", 0x800, 3},
    {"EuroSign", "\xE2\x82\xAC", 0x20AC, 3},
    {"BeforeTheSurrogates", "\xED\x9F\xBF", 0xD7FF, 3},
    {"AfterTheSurrogates", "\xEE\x80\x80", 0xE000, 3},
    {"FourBytesSmallest", "\xF0\x90\x80\x80", 0x10000, 4},
    {"Largest", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
    {"FollowedByMore", "\xC3\xA9t", 0xE9, 2},
    {"OverlongTwo", "\xC0\xAF", 0, 0},
    {"OverlongThree", "\xE0\x80\xAF", 0, 0},
    {"OverlongFour", "\xF0\x80\x80\xAF", 0, 0},
    {"Surrogate", "\xED\xA0\x80", 0, 0},
    {"BeyondTheLargest", "\xF4\x90\x80\x80", 0, 0},
    {"LeadBeyondF4", "\xF5\x80\x80\x80", 0, 0},
    {"CutShort", "\xE2\x82", 0, 0},
    {"BadContinuation", "\xE2\x28\xA1", 0, 0},
    {"StrayContinuation", "\x80", 0, 0},
};

class DecodeUtf8Test : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeUtf8Test, GivesTheCodePointOrNothing) {
  const DecodeCase& c = GetParam();
  const Utf8Character decoded = decodeUtf8(c.text, 0);
  EXPECT_EQ(decoded.length, c.length);
  EXPECT_EQ(decoded.code, c.code);
}

INSTANTIATE_TEST_SUITE_P(Sequences, DecodeUtf8Test, testing::ValuesIn(kDecodeCases),
                         qvl::test::RowName());

TEST(DecodeUtf8PlaceTest, DecodesAtAnyPlaceAndNeverReadsPastTheEnd) {
  const std::string text = "a\xE2\x82\xAC\xE2\x82";
  EXPECT_EQ(decodeUtf8(text, 1).code, 0x20ACu);
  EXPECT_EQ(decodeUtf8(text, 4).length, 0u) << "a sequence cut by the end of the text";
}

} // namespace
