// SPDX-License-Identifier: Apache-2.0
// The value-type traits of SerializableType.h: the text and binary forms of a
// coordinate list (LineType), and the generic traits they build on.
#include "quorvel/SerializableType.h"
#include "quorvel/PropertyTypes.h"
#include "support/AllocationTracker.h"
#include "support/TableRows.h"
#include "support/TrickleBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qvl::Coord;
using qvl::CoordList;
using qvl::LineType;

// Lists equal bit for bit, so that -0 and NaN payloads count.
::testing::AssertionResult sameBits(const CoordList& expected, const CoordList& actual) {
  // An empty list may have a null data pointer, which memcmp must not be given even for zero
  // bytes, so emptiness is settled first.
  if (expected.size() == actual.size() &&
      (expected.empty() ||
       std::memcmp(expected.data(), actual.data(), expected.size() * sizeof(Coord)) == 0))
    return ::testing::AssertionSuccess();
  // The message uses the six-digit text form, so lists that differ only in later digits or in a
  // NaN payload look the same in it.
  return ::testing::AssertionFailure()
         << "expected " << LineType::toString(expected) << ", got " << LineType::toString(actual);
}

std::string bytesOf(const CoordList& v) {
  std::ostringstream os;
  LineType::writeb(os, v);
  return os.str();
}

// ---------------------------------------------------------------- text reader

// Rows print as their names.
using qvl::test::PrintTo;

struct ReadCase {
  const char* name;
  // A std::string rather than a character pointer, because one row contains a NUL character in the
  // middle of its text.
  std::string text;
  // Zero means that no opening character is expected, and the elements start at once.
  char openChar;
  char sepChar;
  // Zero means that the list runs to the end of the input. Any other character has to be present,
  // even when there was no opening one.
  char closeChar;
  bool parses;
  CoordList expected; // what the list holds afterwards, also on failure
};

const Coord P123(1, 2, 3);
const Coord P456(4, 5, 6);

// On failure the list keeps the elements completed before the fault: "((1,2,3),,(4,5,6))" yields
// (1,2,3), and the second comma fails because an element must follow a separator. Whitespace is
// skipped before a separator or closing character is looked for, so a space given in either role
// cannot match. The closing character is tested before the separator: when both are a comma,
// "[(1,2,3),(4,5,6)]" ends successfully after its first element. With no closing character only
// the real end of input ends the list, and a NUL in the text is a fault.
const ReadCase kReadCases[] = {
    {"EmptyList", "()", '(', ',', ')', true, {}},
    {"EmptyListWithSpaces", "(  )", '(', ',', ')', true, {}},
    {"OneCoordinate", "((1,2,3))", '(', ',', ')', true, {P123}},
    {"TextAfterCloseIgnored", "((1,2,3)) and more", '(', ',', ')', true, {P123}},
    {"WhitespaceAroundTokens",
     " \t\n( \t(1,2,3)\n,\t (4,5,6) \r\n)\v\f ",
     '(',
     ',',
     ')',
     true,
     {P123, P456}},
    {"SpacesInsideElements", "(( 1 , 2 ,3 ), (4,5 , 6))", '(', ',', ')', true, {P123, P456}},
    {"ElementMustOpenWithParenthesis", "(1,2,3)", '(', ',', ')', false, {}},
    {"EmptyText", "", '(', ',', ')', false, {}},
    {"WhitespaceOnly", " \t\n\r", '(', ',', ')', false, {}},
    {"OpenOnly", "(", '(', ',', ')', false, {}},
    {"NotClosed", "((1,2,3)", '(', ',', ')', false, {P123}},
    {"SeparatorBeforeClose", "((1,2,3),)", '(', ',', ')', false, {P123}},
    {"SeparatorFirst", "(,(1,2,3))", '(', ',', ')', false, {}},
    {"TwoSeparators", "((1,2,3),,(4,5,6))", '(', ',', ')', false, {P123}},
    {"MissingSeparator", "((1,2,3)(4,5,6))", '(', ',', ')', false, {P123}},
    {"OtherSeparator", "((1,2,3);(4,5,6))", '(', ',', ')', false, {P123}},
    {"BrokenElement", "((1,2,3), (4,5))", '(', ',', ')', false, {P123}},
    {"WrongOpening", "[(1,2,3)]", '(', ',', ')', false, {}},
    {"CallerDelimiters", "[(1,2,3); (4,5,6)]", '[', ';', ']', true, {P123, P456}},
    {"NoDelimiters", "(1,2,3),(4,5,6)", 0, ',', 0, true, {P123, P456}},
    {"NoDelimitersEmpty", "", 0, ',', 0, true, {}},
    {"NoDelimitersWhitespaceOnly", " \n\t ", 0, ',', 0, true, {}},
    {"NoDelimitersTrailingSeparator", "(1,2,3),", 0, ',', 0, false, {P123}},
    {"NoDelimitersLeadingSeparator", ",(1,2,3)", 0, ',', 0, false, {}},
    {"CloseWithoutOpen", "(1,2,3)]", 0, ',', ']', false, {P123}},
    {"CloseWithoutOpenEmpty", "]", 0, ',', ']', false, {}},
    {"CloseWithoutOpenAtEnd", "(1,2,3)", 0, ',', ']', false, {P123}},
    {"WhitespaceNeverSeparates", "(1,2,3) (4,5,6)", 0, ' ', 0, false, {P123}},
    {"WhitespaceNeverCloses", "((1,2,3) )", '(', ',', ' ', false, {P123}},
    {"OpenOnlyRunsToEnd", "[(1,2,3);(4,5,6)", '[', ';', 0, true, {P123, P456}},
    {"OpenOnlyTrailingSeparator", "[(1,2,3);", '[', ';', 0, false, {P123}},
    {"OpenOnlyNulIsNoClose", std::string("[(1,2,3)\0", 9), '[', ';', 0, false, {P123}},
    // After a failed extraction the opening is compared with the space the
    // reader started with, so a space as opening character matches no input.
    {"SpaceOpeningOnEmptyInputRunsToEnd", "", ' ', ',', 0, true, {}},
    {"SpaceOpeningOnEmptyInputIsNotClosed", "", ' ', ',', ')', false, {}},
    {"CloseEqualToSeparatorCloses", "[(1,2,3),(4,5,6)]", '[', ',', ',', true, {P123}},
    {"NoBreakSpaceIsNotWhitespace", "(\xA0(1,2,3))", '(', ',', ')', false, {}},
    {"NextLineIsNotWhitespace", "\x85((1,2,3))", '(', ',', ')', false, {}},
};

class ReadVectorTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadVectorTest, StreamReader) {
  const ReadCase& row = GetParam();
  std::istringstream is(row.text);
  // This coordinate is in no expected list, so each row also checks that the reader drops the old
  // contents, even when it fails on the first character.
  CoordList v = {Coord(9, 9, 9)};
  EXPECT_EQ(row.parses, LineType::readVector(is, v, row.openChar, row.sepChar, row.closeChar));
  EXPECT_TRUE(sameBits(row.expected, v));
}

TEST_P(ReadVectorTest, ReadIsReadVector) {
  const ReadCase& row = GetParam();
  std::istringstream is(row.text);
  CoordList v;
  EXPECT_EQ(row.parses, LineType::read(is, v, row.openChar, row.sepChar, row.closeChar));
  EXPECT_TRUE(sameBits(row.expected, v));
}

// The reader over characters that toString's partner uses gives what the
// stream reader gives.
TEST_P(ReadVectorTest, CharacterReader) {
  const ReadCase& row = GetParam();
  CoordList v = {Coord(9, 9, 9)};
  EXPECT_EQ(row.parses,
            LineType::parseVector(row.text, v, row.openChar, row.sepChar, row.closeChar));
  EXPECT_TRUE(sameBits(row.expected, v));
}

// fromString reads with the delimiters ( , ), so it runs over those rows.
class FromStringTest : public ReadVectorTest {};

// A suite of its own, because an instantiation applies to a whole suite: the inherited tests take
// every row, this one just the rows whose delimiters fromString uses.
TEST_P(FromStringTest, DefaultDelimiters) {
  const ReadCase& row = GetParam();
  CoordList v = {Coord(9, 9, 9)};
  EXPECT_EQ(row.parses, LineType::fromString(v, row.text));
  EXPECT_TRUE(sameBits(row.expected, v));
}

// Filters the shared table, so a new row with the default delimiters is picked up by both suites.
std::vector<ReadCase> defaultDelimiterRows() {
  std::vector<ReadCase> rows;
  for (const ReadCase& row : kReadCases)
    if (row.openChar == '(' && row.sepChar == ',' && row.closeChar == ')')
      rows.push_back(row);
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Reader, ReadVectorTest, ::testing::ValuesIn(kReadCases),
                         qvl::test::RowName());
INSTANTIATE_TEST_SUITE_P(Reader, FromStringTest, ::testing::ValuesIn(defaultDelimiterRows()),
                         qvl::test::RowName());

// Reads the buffer directly, whitespace included, and leaves the stream empty with its flags
// cleared.
std::string rest(std::istream& is) {
  is.clear();
  return std::string(std::istreambuf_iterator<char>(is), {});
}

TEST(ReadVector, LeavesWhatFollowsTheClosingCharacterUnread) {
  std::istringstream is("((1,2,3)) (4,5,6)");
  CoordList v;
  ASSERT_TRUE(LineType::readVector(is, v));
  // The space is still there: whitespace is skipped ahead of a token, not behind the closing
  // character.
  EXPECT_EQ(" (4,5,6)", rest(is));
}

TEST(ReadVector, StopsWhereTheFailureWasFound) {
  std::istringstream is("((1,2,3)x(4,5,6))");
  CoordList v;
  ASSERT_FALSE(LineType::readVector(is, v));
  EXPECT_TRUE(sameBits({P123}, v));
  // The x is gone because the reader had to take it to see that it was neither separator nor
  // closing character. Nothing behind it has been touched.
  EXPECT_EQ("(4,5,6))", rest(is));
}

TEST(ReadVector, SkipsWhitespaceItselfWhenTheStreamDoesNot) {
  // With skipping turned off, extracting a character returns whitespace like any other character,
  // so the reader cannot rely on the stream's own skipping.
  std::istringstream is(" ( (1,2,3) ,\n(4,5,6) ) tail");
  is >> std::noskipws;
  CoordList v;
  ASSERT_TRUE(LineType::readVector(is, v));
  EXPECT_TRUE(sameBits({P123, P456}, v));
  EXPECT_EQ(" tail", rest(is));
}

// A locale whose character table calls 0xA0 a space must not change the set
// of whitespace the reader skips.
TEST(ReadVector, WhitespaceIgnoresTheStreamLocale) {
  // A copy of the classic table that can be changed. It is static because the facet keeps a
  // pointer to it, and so it must outlive every locale that uses the facet.
  static std::vector<std::ctype_base::mask> table(std::ctype<char>::classic_table(),
                                                  std::ctype<char>::classic_table() +
                                                      std::ctype<char>::table_size);
  table[0xA0] |= std::ctype_base::space;
  std::istringstream is("\xA0((1,2,3))");
  // The locale owns the facet and deletes it, but not the table, which the facet was not told to
  // delete.
  is.imbue(std::locale(std::locale::classic(), new std::ctype<char>(table.data())));
  char probe = 0;
  // Proves that the altered table takes effect. Without this check the test would also pass if the
  // locale had changed nothing.
  std::istringstream check("\xA0x");
  check.imbue(is.getloc());
  check >> probe;
  ASSERT_EQ('x', probe) << "the test locale must treat 0xA0 as a space";
  CoordList v;
  // The reader meets 0xA0 where it expects the opening character and fails, though the stream's
  // own extraction would have skipped it.
  EXPECT_FALSE(LineType::readVector(is, v));
}

TEST(ReadVector, FailsOnAStreamThatAlreadyFailed) {
  std::istringstream is("((1,2,3))");
  is.setstate(std::ios_base::failbit);
  CoordList v = {P456};
  EXPECT_FALSE(LineType::readVector(is, v));
  // The list is emptied even though nothing could be read. The binary reader differs: it leaves
  // the list alone when it cannot get the count.
  EXPECT_TRUE(v.empty());
}

TEST(ReadVector, ReadsListsOneAfterAnother) {
  // The space left behind each list is skipped as leading whitespace of the next one.
  std::istringstream is("((1,2,3)) ((4,5,6), (1,2,3)) ()");
  CoordList first, second, third;
  ASSERT_TRUE(LineType::read(is, first));
  ASSERT_TRUE(LineType::read(is, second));
  ASSERT_TRUE(LineType::read(is, third));
  EXPECT_TRUE(sameBits({P123}, first));
  EXPECT_TRUE(sameBits({P456, P123}, second));
  EXPECT_TRUE(third.empty());
}

// ---------------------------------------------------------------- text writer

struct WriteCase {
  const char* name;
  CoordList list;
  std::string text;
};

// Coordinates are separated by a comma and a space, components by a comma alone. Six significant
// digits turn 123.4567 into 123.457, and a decimal exponent below -4 or of 6 and more switches to
// exponent notation, as in -1e-05 and 1.5e+06.
const WriteCase kWriteCases[] = {
    {"Empty", {}, "()"},
    {"One", {P123}, "((1,2,3))"},
    {"Two",
     {Coord(0, 0.5f, -2), Coord(0.1f, 123.4567f, -0.00001f)},
     "((0,0.5,-2), (0.1,123.457,-1e-05))"},
    {"ExponentAndRounding", {Coord(1.5e6f, 2.0f / 3.0f, 100)}, "((1.5e+06,0.666667,100))"},
    {"SixSignificantDigits", {Coord(123.4567f, 0, 0)}, "((123.457,0,0))"},
    {"NegativeZero", {Coord(0, -0.0f, 1)}, "((0,-0,1))"},
    {"NotFinite",
     {Coord(std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
            std::numeric_limits<float>::quiet_NaN())},
     "((inf,-inf,nan))"},
};

class WriteVectorTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteVectorTest, WriteVector) {
  std::ostringstream os;
  LineType::writeVector(os, GetParam().list);
  EXPECT_EQ(GetParam().text, os.str());
}

TEST_P(WriteVectorTest, Write) {
  std::ostringstream os;
  LineType::write(os, GetParam().list);
  EXPECT_EQ(GetParam().text, os.str());
}

TEST_P(WriteVectorTest, ToString) {
  // Takes no stream, so it has to match what the two tests above get from a stream with default
  // settings.
  EXPECT_EQ(GetParam().text, LineType::toString(GetParam().list));
}

INSTANTIATE_TEST_SUITE_P(Writer, WriteVectorTest, ::testing::ValuesIn(kWriteCases),
                         qvl::test::RowName());

TEST(WriteVector, HonoursAndKeepsTheStreamSettings) {
  std::ostringstream os;
  os << std::fixed << std::setprecision(2) << std::showpos;
  LineType::writeVector(os, {Coord(1.5f, 2, -3), Coord(0, 0.125f, 10)});
  // 0.125 is exact in binary and lies midway between 0.12 and 0.13; the expected text has the even
  // last digit.
  EXPECT_EQ("((+1.50,+2.00,-3.00), (+0.00,+0.12,+10.00))", os.str());
  // The precision and flags must be as the caller set them, so the writer may not leave changes of
  // its own in the stream.
  EXPECT_EQ(2, os.precision());
  EXPECT_TRUE(os.flags() & std::ios_base::fixed);
  EXPECT_TRUE(os.flags() & std::ios_base::showpos);
}

TEST(WriteVector, UsesTheStreamLocale) {
  struct CommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  std::ostringstream os;
  os.imbue(std::locale(std::locale::classic(), new CommaPoint));
  LineType::writeVector(os, {Coord(0.5f, 1, 2)});
  // The decimal comma looks just like the separator, so this text appears to have four components
  // and would not read back as a coordinate.
  EXPECT_EQ("((0,5,1,2))", os.str());
}

// Floats of every sort: random bit patterns (NaN payloads, infinities,
// subnormals), random magnitudes of both signs, and the values where the
// notation or the rounding changes.
class FloatSource {
public:
  // Picks one of four kinds of value with equal chance. Each call advances the engine, so the
  // values depend on the order of the calls.
  float next() {
    switch (engine() % 4) {
    case 0:
      // Keeps the low 32 bits of a 64-bit draw, so every float bit pattern can occur.
      return std::bit_cast<float>(static_cast<uint32_t>(engine()));
    case 1:
      return special[engine() % std::size(special)];
    case 2: {
      // Draws the exponent evenly, so small and large magnitudes are equally likely. The range
      // goes past both ends of float: values near 1e-46 round to zero, and values near 1e39 become
      // infinity in IEEE arithmetic.
      const double magnitude = std::pow(10.0, std::uniform_real_distribution<>(-46, 39)(engine));
      return static_cast<float>((engine() & 1) ? -magnitude : magnitude);
    }
    default:
      return std::uniform_real_distribution<float>(-1000, 1000)(engine);
    }
  }

private:
  // The seed is fixed, so every new source starts the same sequence and a failure can be repeated.
  std::mt19937_64 engine{20261222};
  // The size must follow the number of entries, since a larger array would be filled up with
  // zeros. Some entries sit at a change of notation: 1e-4 is still written as 0.0001 while
  // 9.99999e-5 needs an exponent, and 999999.5 no longer fits six digits without rounding.
  const float special[22] = {0.0f,
                             -0.0f,
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(),
                             -std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::denorm_min(),
                             -std::numeric_limits<float>::denorm_min(),
                             std::numeric_limits<float>::min(),
                             std::numeric_limits<float>::max(),
                             -std::numeric_limits<float>::max(),
                             1e-4f,
                             9.99999e-5f,
                             9.999995e-5f,
                             999999.0f,
                             999999.5f,
                             1e6f,
                             0.1f,
                             123456.5f,
                             2.0f / 3.0f,
                             1.0f,
                             -1.0f};
};

TEST(ToString, EqualsADefaultStreamOnAMillionValues) {
  FloatSource source;
  constexpr int values = 1'000'002;
  constexpr int perList = 50;
  int mismatches = 0;
  // Counts single floats, 150 per list. The loop runs 6,667 times and so compares 1,000,050
  // values.
  for (int done = 0; done < values; done += 3 * perList) {
    CoordList list(perList);
    for (Coord& c : list)
      c = Coord(source.next(), source.next(), source.next());
    std::ostringstream os;
    LineType::write(os, list);
    const std::string fast = LineType::toString(list);
    // Every differing list is counted, but only the first five are printed, so a general fault
    // does not flood the output.
    if (fast != os.str() && ++mismatches <= 5)
      ADD_FAILURE() << "stream: " << os.str() << "\ntoString: " << fast;
  }
  EXPECT_EQ(0, mismatches);
}

TEST(ToString, WritesNoLineBreak) {
  FloatSource source;
  CoordList list(1000);
  for (Coord& c : list)
    c = Coord(source.next(), source.next(), source.next());
  EXPECT_EQ(std::string::npos, LineType::toString(list).find_first_of("\r\n"));
}

// ---------------------------------------------------------- text round trip

bool withinSixDigits(float before, float after) {
  // NaN equals nothing, itself included, so it is checked by kind.
  if (std::isnan(before))
    return std::isnan(after);
  // Infinities need an exact comparison: the difference of two equal ones is NaN, which would fail
  // the bound below.
  if (std::isinf(before))
    return before == after;
  // Rounding to six significant digits moves a value by at most half a unit of the last digit.
  // That weighs most just above a power of ten: 1.000005 may move by 0.000005, a relative 5e-6.
  // The smallest subnormal is added because the spacing of floats near zero is coarser than the
  // relative bound. The sum is done in double so that it adds no float rounding of its own.
  return std::fabs(double(after) - double(before)) <=
         5e-6 * std::fabs(double(before)) + std::numeric_limits<float>::denorm_min();
}

TEST(TextRoundTrip, KeepsSixSignificantDigitsAndSettlesAfterOneTrip) {
  FloatSource source;
  for (int round = 0; round < 2000; ++round) {
    // Lengths run from 0 to 39 and repeat, so the empty list takes the trip too.
    CoordList list(round % 40);
    for (Coord& c : list)
      c = Coord(source.next(), source.next(), source.next());
    const std::string text = LineType::toString(list);
    CoordList back;
    ASSERT_TRUE(LineType::fromString(back, text)) << text;
    // Must hold before the loop below, which indexes both lists by the first one's size.
    ASSERT_EQ(list.size(), back.size());
    for (std::size_t i = 0; i < list.size(); ++i)
      for (unsigned int k = 0; k < 3; ++k)
        ASSERT_TRUE(withinSixDigits(list[i][k], back[i][k]))
            << list[i][k] << " came back as " << back[i][k] << " from " << text;
    // The first trip may lose digits, but the second text must equal the first: a float preserves
    // six decimal digits, so saving and loading again causes no further drift.
    EXPECT_EQ(text, LineType::toString(back));
  }
}

// ---------------------------------------------------------------- binary form

TEST(BinaryForm, IsTheCountThenTheCoordinates) {
  // Four bytes of count, low byte first, then three floats of four bytes. The explicit 16 is
  // needed because the literal contains zero bytes.
  const std::string expected("\x01\x00\x00\x00"
                             "\x00\x00\x80\x3F"
                             "\x00\x00\x00\x40"
                             "\x00\x00\x40\x40",
                             16);
  EXPECT_EQ(expected, bytesOf({P123}));
  // An empty list is not an empty record: its count is still written, so a reader can tell it from
  // the end of the stream.
  EXPECT_EQ(std::string(4, '\0'), bytesOf({}));
  EXPECT_EQ(0u, LineType::valueSize());
}

TEST(BinaryForm, RoundTripIsBitExact) {
  std::mt19937 engine(7);
  for (int round = 0; round < 200; ++round) {
    CoordList list(engine() % 300);
    for (Coord& c : list)
      for (unsigned int k = 0; k < 3; ++k)
        c[k] = std::bit_cast<float>(static_cast<uint32_t>(engine()));
    std::istringstream is(bytesOf(list));
    // Starts with an element, so the read has to replace the contents rather than append to them.
    CoordList back = {P456};
    ASSERT_TRUE(LineType::readb(is, back));
    ASSERT_TRUE(sameBits(list, back));
  }
}

TEST(BinaryForm, ListsFollowOneAnotherInAStream) {
  std::ostringstream os;
  LineType::writeb(os, {P123, P456});
  LineType::writeb(os, {});
  LineType::writeb(os, {P456});
  std::istringstream is(os.str());
  CoordList first, second, third;
  ASSERT_TRUE(LineType::readb(is, first));
  ASSERT_TRUE(LineType::readb(is, second));
  ASSERT_TRUE(LineType::readb(is, third));
  EXPECT_TRUE(sameBits({P123, P456}, first));
  EXPECT_TRUE(second.empty());
  EXPECT_TRUE(sameBits({P456}, third));
  // The three lists have used up the stream, so this fourth read finds no count at all.
  CoordList none = {P123};
  EXPECT_FALSE(LineType::readb(is, none));
  EXPECT_TRUE(sameBits({P123}, none)) << "a failure on the count leaves the list alone";
}

TEST(BinaryForm, EveryTruncationFails) {
  const std::string whole = bytesOf({P123, P456, Coord(-1, 0.5f, 7)});
  // The whole record is 4 + 3 * 12 = 40 bytes. Cuts at 4, 16 and 28 fall on a boundary where the
  // data looks complete, and there only the count of 3 shows that coordinates are missing.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    std::istringstream is(whole.substr(0, length));
    CoordList v = {P456};
    EXPECT_FALSE(LineType::readb(is, v)) << length << " bytes";
    // Below four bytes the count is incomplete and the list must be untouched. For longer cuts the
    // test demands failure but leaves the contents open.
    if (length < 4) {
      EXPECT_TRUE(sameBits({P456}, v)) << "the count failed at " << length << " bytes";
    }
  }
  std::istringstream is(whole);
  CoordList v;
  EXPECT_TRUE(LineType::readb(is, v));
}

TEST(BinaryForm, FailsAtOnceOnAStreamAtItsEndOrFailed) {
  std::istringstream atEnd("");
  CoordList v;
  EXPECT_FALSE(LineType::readb(atEnd, v));
  std::istringstream failed(bytesOf({P123}));
  failed.setstate(std::ios_base::failbit);
  EXPECT_FALSE(LineType::readb(failed, v));
  std::istringstream ended(bytesOf({P123}));
  // All the bytes are still in the buffer; the flag alone must make the read fail.
  ended.setstate(std::ios_base::eofbit);
  EXPECT_FALSE(LineType::readb(ended, v));
}

TEST(BinaryForm, ReadsFromAStreamThatDeliversLittleAtATime) {
  // The binary form comes to 4 + 200,000 * 12 = 2,400,004 bytes, so the reader has to keep asking
  // for more until the count is met.
  CoordList list(200'000);
  // Floats hold integers of this size exactly, so every coordinate is distinct and a lost,
  // repeated or shifted block would show.
  for (std::size_t i = 0; i < list.size(); ++i)
    list[i] = Coord(float(i), -float(i), 0.5f);
  TrickleBuffer buffer(bytesOf(list), 1000);
  std::istream is(&buffer);
  CoordList back;
  ASSERT_TRUE(LineType::readb(is, back));
  EXPECT_TRUE(sameBits(list, back));
}

TEST(BinaryForm, ADamagedCountCannotExhaustMemory) {
  // Read as an unsigned count this is 4,294,967,295 coordinates, some 51 GB at twelve bytes each,
  // while the stream holds none of them.
  std::istringstream fourBytes(std::string(4, '\xFF'));
  CoordList v;
  // Opened after the input has been built, directly before the read it is meant to measure.
  qvl::test::PeakMemoryScope scope;
  EXPECT_FALSE(LineType::readb(fourBytes, v));
  // The limit is 1 MiB, so the reader may not reserve room for the announced count before data
  // arrives.
  EXPECT_LT(scope.peakBytes(), std::size_t(1) << 20);
}

TEST(BinaryForm, MemoryFollowsWhatTheStreamDelivers) {
  // Half a MiB follows the same impossible count. That is enough for 43,690 whole coordinates and
  // part of another, so the read gets far before it fails.
  constexpr std::size_t delivered = 512 * 1024;
  TrickleBuffer buffer(std::string(4, '\xFF') + std::string(delivered, '\x01'), 4096);
  std::istream is(&buffer);
  CoordList v;
  qvl::test::PeakMemoryScope scope;
  EXPECT_FALSE(LineType::readb(is, v));
  // The limit of 2 MiB depends on the bytes delivered, not on the count. The factor of four leaves
  // room for a list that grows by doubling and briefly holds its old and new storage together.
  EXPECT_LT(scope.peakBytes(), 4 * delivered);
}

// ------------------------------------------------------------ generic traits

using DoubleListType = qvl::SerializableVectorType<double, qvl::DoubleType, 0>;

TEST(GenericVectorType, ElementsWithoutParenthesesUseTheStreamForms) {
  std::vector<double> v;
  ASSERT_TRUE(DoubleListType::fromString(v, "(1, 2.5 ,-3e2)"));
  EXPECT_EQ((std::vector<double>{1, 2.5, -300}), v);
  EXPECT_EQ("(1, 2.5, -300)", DoubleListType::toString(v));
  // Elements without parentheses still need the separator: whitespace between two numbers is not
  // enough.
  EXPECT_FALSE(DoubleListType::fromString(v, "(1 2)"));
  EXPECT_FALSE(DoubleListType::fromString(v, "(1, x)"));
  // A count of two and then sixteen bytes, eight for each double. The list still holds earlier
  // numbers, which the read must replace.
  std::istringstream is(std::string("\x02\x00\x00\x00", 4) + std::string(16, '\0'));
  ASSERT_TRUE(DoubleListType::readb(is, v));
  EXPECT_EQ((std::vector<double>{0, 0}), v);
}

TEST(TypeInterface, HasRawBytesAndNoText) {
  using Raw = qvl::TypeInterface<int>;
  EXPECT_EQ(sizeof(int), Raw::valueSize());
  EXPECT_EQ(0, Raw::defaultValue());
  int v = 5;
  // This base trait has no text form: reading reports failure even for a plain number, and writing
  // yields nothing.
  EXPECT_FALSE(Raw::fromString(v, "7"));
  EXPECT_EQ("", Raw::toString(v));
  std::ostringstream os;
  Raw::writeb(os, 0x01020304);
  // The value's memory is written as it stands, so the expected order, low byte first, holds on a
  // little-endian machine.
  EXPECT_EQ(std::string("\x04\x03\x02\x01", 4), os.str());
  std::istringstream is(os.str());
  ASSERT_TRUE(Raw::readb(is, v));
  EXPECT_EQ(0x01020304, v);
  // Two of the four bytes an int needs. A read straight into the value could overwrite half of it
  // before failing.
  std::istringstream shortStream(std::string("\x01\x02", 2));
  EXPECT_FALSE(Raw::readb(shortStream, v));
  EXPECT_EQ(0x01020304, v) << "a failed read leaves the value alone";
}

TEST(SerializableType, UsesTheStreamOperators) {
  using Plain = qvl::SerializableType<int>;
  EXPECT_EQ("-42", Plain::toString(-42));
  int v = 3;
  EXPECT_TRUE(Plain::fromString(v, "  17"));
  EXPECT_EQ(17, v);
  EXPECT_FALSE(Plain::fromString(v, "x"));
  // Extracting "x" into the value itself would have stored 0, so the trait has to hand over its
  // result only after success.
  EXPECT_EQ(17, v);
}

} // namespace
