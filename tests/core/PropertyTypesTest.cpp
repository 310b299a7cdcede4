// SPDX-License-Identifier: Apache-2.0
// The host's value-type traits of PropertyTypes.h: the coordinate reader and
// writer that the list forms are built on, and the traits of numbers, flags,
// colours, texts and sizes.
#include "quorvel/PropertyTypes.h"

#include "support/TableRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>

namespace {

using qvl::Coord;
using qvl::PointType;

// Comparing bytes tells -0 from 0, which a float comparison calls equal. A row such as "Signs"
// depends on this.
bool sameBits(const Coord& a, const Coord& b) {
  return std::memcmp(&a, &b, sizeof(Coord)) == 0;
}

// Takes characters straight from the stream's buffer, so leading whitespace is part of the result.
// The stream is used up afterwards and its error flags are cleared.
std::string rest(std::istream& is) {
  is.clear();
  return std::string(std::istreambuf_iterator<char>(is), {});
}

// ------------------------------------------------------------ coordinate reader

// Rows print as their names.
using qvl::test::PrintTo;

struct PointCase {
  const char* name;
  std::string text;
  bool parses;
  // Used by rows that parse. For the others the tests expect the target's earlier value, and the
  // Coord() in the table is only a filler.
  Coord expected;
  const char* after; // what the stream still holds after a successful read
};

constexpr float INF = std::numeric_limits<float>::infinity();

// Underflow and overflow are treated differently. 1e-50 is too small for a float and 1e-400 even
// for a double, yet both read as zero with their sign kept, while 1e39 and 1e400 fail. Neither the
// digits nor the exponent decides alone: 400 zeros after the point and then 1e450 make 1e-401
// times 1e450, or 1e49, which is beyond a float and fails. Ten zeros and a 1 with e-400 make
// 1e-411, which is zero. A malformed number fails whatever its size, as "1e-400x" and "1e39x"
// show.
const PointCase kPointCases[] = {
    {"Plain", "(1,2,3)", true, Coord(1, 2, 3), ""},
    {"StopsAtClosingParenthesis", "(1,2,3), (4,5,6)", true, Coord(1, 2, 3), ", (4,5,6)"},
    {"LeadingWhitespace", " \t\n(1,2,3)", true, Coord(1, 2, 3), ""},
    {"WhitespaceInside", "( 1 ,\t2\n, 3 )x", true, Coord(1, 2, 3), "x"},
    {"Signs", "(+1,-2,-0)", true, Coord(1, -2, -0.0f), ""},
    {"Notations", "(1.5e+06,.25,-1e-05)", true, Coord(1.5e6f, 0.25f, -1e-5f), ""},
    {"CapitalExponent", "(2E3,0.5E-1,1.)", true, Coord(2000, 0.05f, 1), ""},
    {"Infinities", "(inf,-inf,infinity)", true, Coord(INF, -INF, INF), ""},
    {"Subnormal", "(1.4013e-45,0,0)", true, Coord(std::numeric_limits<float>::denorm_min(), 0, 0),
     ""},
    {"TinyRoundsToZero", "(1e-50,0,0)", true, Coord(0, 0, 0), ""},
    {"BelowEveryDoubleRoundsToSignedZero", "(1e-400,-1e-400,0)", true, Coord(0, -0.0f, 0), ""},
    {"LongRunOfZerosRoundsToZero", "(0." + std::string(400, '0') + "1,0,0)", true, Coord(0, 0, 0),
     ""},
    {"HugeNegativeExponentRoundsToZero", "(12.5e-99999999999999999999999,0,0)", true,
     Coord(0, 0, 0), ""},
    {"ZerosOutweighedByExponent", "(0.00000000001e-400,0,0)", true, Coord(0, 0, 0), ""},
    {"ManyIntegerDigitsBeyondFloat", "(1" + std::string(60, '0') + ",0,0)", false, Coord(), ""},
    {"ExponentOutweighsZeros", "(0." + std::string(400, '0') + "1e450,0,0)", false, Coord(), ""},
    {"TinyThenLetter", "(1e-400x,0,0)", false, Coord(), ""},
    {"LargestFloat", "(3.40282e+38,0,0)", true, Coord(3.40282e+38f, 0, 0), ""},
    {"BeyondFloat", "(1e39,0,0)", false, Coord(), ""},
    {"BeyondDouble", "(1e400,0,0)", false, Coord(), ""},
    {"TwoComponents", "(1,2)", false, Coord(), ""},
    {"FourComponents", "(1,2,3,4)", false, Coord(), ""},
    {"NotClosed", "(1,2,3", false, Coord(), ""},
    {"NoOpening", "1,2,3)", false, Coord(), ""},
    {"Empty", "", false, Coord(), ""},
    {"EmptyComponent", "(1,,3)", false, Coord(), ""},
    {"SpaceSeparated", "(1 2 3)", false, Coord(), ""},
    {"Word", "(a,2,3)", false, Coord(), ""},
    {"TrailingGarbageInNumber", "(1x,2,3)", false, Coord(), ""},
    {"TwoSigns", "(+-1,2,3)", false, Coord(), ""},
    {"DoublePlus", "(++1,2,3)", false, Coord(), ""},
    {"LonelySign", "(-,2,3)", false, Coord(), ""},
    {"DanglingExponent", "(1e,2,3)", false, Coord(), ""},
    {"Hexadecimal", "(0x10,2,3)", false, Coord(), ""},
    {"NanPayloadSyntax", "(nan(1),2,3)", false, Coord(), ""},
    {"NanBeforeParenthesis", "(nan(,2,3)", false, Coord(), ""},
    {"BeyondFloatThenLetter", "(1e39x,0,0)", false, Coord(), ""},
    {"PlusAlone", "(+,2,3)", false, Coord(), ""},
    {"PlusAtEnd", "(+", false, Coord(), ""},
    {"HighByteIsNotWhitespace",
     "(\xA0"
     "1,2,3)",
     false, Coord(), ""},
};

class PointReadTest : public ::testing::TestWithParam<PointCase> {};

TEST_P(PointReadTest, Stream) {
  const PointCase& row = GetParam();
  std::istringstream is(row.text);
  // A value that no row expects, so a reader that clears or partly fills its target on failure is
  // caught.
  const Coord before(7, 8, 9);
  Coord v = before;
  // An assertion rather than an expectation, because the checks below are chosen by what the row
  // says should have happened.
  ASSERT_EQ(row.parses, PointType::read(is, v));
  if (!row.parses) {
    EXPECT_TRUE(sameBits(before, v)) << "a failed read leaves the coordinate alone";
    EXPECT_TRUE(is.fail());
    return;
  }
  EXPECT_TRUE(sameBits(row.expected, v));
  // The reader must stop right behind the closing parenthesis. For "(1,2,3), (4,5,6)" the stream
  // still holds ", (4,5,6)", which a list reader needs for the separator.
  EXPECT_EQ(row.after, rest(is));
}

TEST_P(PointReadTest, Characters) {
  const PointCase& row = GetParam();
  const Coord before(7, 8, 9);
  Coord v = before;
  const char* first = row.text.data();
  const char* last = first + row.text.size();
  // The parser advances the start pointer past what it has read, and the end pointer stays as the
  // limit.
  ASSERT_EQ(row.parses, PointType::parse(first, last, v));
  if (!row.parses) {
    EXPECT_TRUE(sameBits(before, v));
    // Two character pointers are compared as addresses here, not as texts, so this checks the
    // position itself.
    EXPECT_EQ(row.text.data(), first) << "a failed parse does not move";
    return;
  }
  EXPECT_TRUE(sameBits(row.expected, v));
  // The range between the moved start and the end is the unread text, and must match what the
  // stream reader leaves.
  EXPECT_EQ(row.after, std::string(first, last));
}

// Text behind the coordinate does not make this form fail: "( 1 ,\t2\n, 3 )x" is a row that parses
// here too.
TEST_P(PointReadTest, FromString) {
  const PointCase& row = GetParam();
  Coord v(7, 8, 9);
  ASSERT_EQ(row.parses, PointType::fromString(v, row.text));
  EXPECT_TRUE(sameBits(row.parses ? row.expected : Coord(7, 8, 9), v));
}

INSTANTIATE_TEST_SUITE_P(Coordinates, PointReadTest, ::testing::ValuesIn(kPointCases),
                         qvl::test::RowName());

// Kept apart from the table because its bitwise comparison would also pin down the NaN payload.
// Here only the kind counts, plus the sign for the first two components; the third shows that
// mixed case is accepted.
TEST(PointType, ReadsNotANumber) {
  Coord v;
  ASSERT_TRUE(PointType::fromString(v, "(nan,-nan,NaN)"));
  EXPECT_TRUE(std::isnan(v[0]) && !std::signbit(v[0]));
  EXPECT_TRUE(std::isnan(v[1]) && std::signbit(v[1]));
  EXPECT_TRUE(std::isnan(v[2]));
}

// The stream reader gathers a long number beyond its small local buffer.
TEST(PointType, ReadsLongNumbersFromAStream) {
  // The digits alone are worth 5e-101, and the exponent brings them back to 0.5. The number is 107
  // characters long, and losing its tail would drop the 5 or the exponent and give a very
  // different value.
  const std::string tiny = "0." + std::string(100, '0') + "5e100";
  std::istringstream is("(" + tiny + ",1,2)");
  Coord v;
  ASSERT_TRUE(PointType::read(is, v));
  EXPECT_FLOAT_EQ(0.5f, v[0]);
}

TEST(PointType, SetsEndOfFileWhenTheInputRunsOut) {
  // The text ends before the third component, so the reader has to run into the end of the input
  // to find the fault.
  std::istringstream is("(1,2");
  Coord v;
  EXPECT_FALSE(PointType::read(is, v));
  EXPECT_TRUE(is.eof());
  std::istringstream failed("(1,2,3)");
  // The text itself is well formed, so the refusal comes from the state of the stream alone.
  failed.setstate(std::ios_base::failbit);
  EXPECT_FALSE(PointType::read(failed, v));
}

TEST(PointType, WritesComponentsAsDoublesWithTheStreamSettings) {
  std::ostringstream os;
  PointType::write(os, Coord(0.1f, -0.0f, 1.5e6f));
  EXPECT_EQ("(0.1,-0,1.5e+06)", os.str());
  std::ostringstream precise;
  // As a double, 0.1f is 0.10000000149. Six significant digits print it as 0.1, nine as
  // 0.100000001, so the result shows that the caller's precision is used.
  precise << std::setprecision(9);
  PointType::write(precise, Coord(0.1f, 1, 2));
  EXPECT_EQ("(0.100000001,1,2)", precise.str());
  EXPECT_EQ("(0.1,-0,1.5e+06)", PointType::toString(Coord(0.1f, -0.0f, 1.5e6f)));
  std::string text = "x";
  // Adds to the text already there instead of replacing it.
  PointType::appendString(text, Coord(1, 2, 3));
  EXPECT_EQ("x(1,2,3)", text);
}

TEST(PointType, BinaryFormIsTwelveBytes) {
  EXPECT_EQ(12u, PointType::valueSize());
  std::ostringstream os;
  PointType::writeb(os, Coord(1, 2, 3));
  // The length is given because the literal contains zero bytes, and a plain C string would end at
  // the first one. Twelve is three floats of four bytes.
  EXPECT_EQ(std::string("\x00\x00\x80\x3F\x00\x00\x00\x40\x00\x00\x40\x40", 12), os.str());
  std::istringstream is(os.str());
  Coord v;
  ASSERT_TRUE(PointType::readb(is, v));
  EXPECT_TRUE(sameBits(Coord(1, 2, 3), v));
  EXPECT_TRUE(sameBits(Coord(0, 0, 0), PointType::defaultValue()));
}

// ---------------------------------------------------------------- other kinds

TEST(SizeType, IsACoordinateThatStartsAsTheUnitCube) {
  // Shares the text form of a coordinate but not its default, which is (0,0,0) for PointType.
  EXPECT_TRUE(sameBits(Coord(1, 1, 1), qvl::SizeType::defaultValue()));
  Coord v;
  ASSERT_TRUE(qvl::SizeType::fromString(v, "(2,3,4)"));
  EXPECT_EQ("(2,3,4)", qvl::SizeType::toString(v));
}

TEST(DoubleType, UsesTheDefaultStreamForms) {
  EXPECT_EQ("0.333333", qvl::DoubleType::toString(1.0 / 3));
  double v = 0;
  EXPECT_TRUE(qvl::DoubleType::fromString(v, " 2.5e3"));
  EXPECT_EQ(2500, v);
  EXPECT_FALSE(qvl::DoubleType::fromString(v, "two"));
  // A stream extraction that finds no number stores 0 in its target. The value still being 2500
  // shows that a failed read does not reach the caller's variable.
  EXPECT_EQ(2500, v);
  EXPECT_EQ(0, qvl::DoubleType::defaultValue());
  EXPECT_EQ(sizeof(double), qvl::DoubleType::valueSize());
}

TEST(IntegerType, UsesTheDefaultStreamForms) {
  int v = 0;
  EXPECT_TRUE(qvl::IntegerType::fromString(v, "-12"));
  EXPECT_EQ(-12, v);
  EXPECT_EQ("-12", qvl::IntegerType::toString(v));
}

TEST(BooleanType, IsTrueOrFalse) {
  EXPECT_EQ("true", qvl::BooleanType::toString(true));
  EXPECT_EQ("false", qvl::BooleanType::toString(false));
  bool v = false;
  EXPECT_TRUE(qvl::BooleanType::fromString(v, " true"));
  EXPECT_TRUE(v);
  EXPECT_FALSE(qvl::BooleanType::fromString(v, "1"));
  // A word that merely begins with "false" is refused, so the reader must look at what follows the
  // letters.
  EXPECT_FALSE(qvl::BooleanType::fromString(v, "falsehood"));
  // Still true from the successful read above; neither refused text has changed it.
  EXPECT_TRUE(v);
  std::istringstream is("false true");
  ASSERT_TRUE(qvl::BooleanType::read(is, v));
  EXPECT_FALSE(v);
  // The word ends at the space, which stays in the stream.
  EXPECT_EQ(" true", rest(is));
}

struct ColorCase {
  const char* name;
  const char* text;
  bool parses;
  qvl::Color expected;
};

// Components range from 0 to 255. A value outside is refused, not wrapped: 256 does not become 0,
// nor -1 become 255. Whitespace is allowed between all tokens and after the closing parenthesis.
const ColorCase kColorCases[] = {
    {"Plain", "(255,0,12,128)", true, qvl::Color(255, 0, 12, 128)},
    {"Whitespace", " ( 1 , 2 , 3 , 4 ) ", true, qvl::Color(1, 2, 3, 4)},
    {"Plus", "(+1,2,3,4)", true, qvl::Color(1, 2, 3, 4)},
    {"TooLarge", "(256,0,0,0)", false, qvl::Color()},
    {"Negative", "(-1,0,0,0)", false, qvl::Color()},
    {"ThreeComponents", "(1,2,3)", false, qvl::Color()},
    {"Fraction", "(1.5,2,3,4)", false, qvl::Color()},
    {"NotClosed", "(1,2,3,4", false, qvl::Color()},
};

class ColorReadTest : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ColorReadTest, StreamAndString) {
  const ColorCase& row = GetParam();
  const qvl::Color before(9, 9, 9, 9);
  qvl::Color fromText = before;
  EXPECT_EQ(row.parses, qvl::ColorType::fromString(fromText, row.text));
  // A refused text must leave all four components at 9, a colour that no row expects.
  EXPECT_EQ(row.parses ? row.expected : before, fromText);
  std::istringstream is(row.text);
  qvl::Color fromStream = before;
  EXPECT_EQ(row.parses, qvl::ColorType::read(is, fromStream));
  EXPECT_EQ(row.parses ? row.expected : before, fromStream);
}

INSTANTIATE_TEST_SUITE_P(Colors, ColorReadTest, ::testing::ValuesIn(kColorCases),
                         qvl::test::RowName());

TEST(ColorType, WritesDecimalBytes) {
  // Components appear as decimal numbers, not as characters with those codes.
  EXPECT_EQ("(255,0,12,128)", qvl::ColorType::toString(qvl::Color(255, 0, 12, 128)));
  std::ostringstream os;
  qvl::ColorType::write(os, qvl::Color(1, 2, 3, 4));
  EXPECT_EQ("(1,2,3,4)", os.str());
  EXPECT_EQ(qvl::Color(0, 0, 0, 255), qvl::ColorType::defaultValue());
  EXPECT_EQ(4u, qvl::ColorType::valueSize());
}

TEST(StringType, TextFormIsTheTextItself) {
  std::string v = "before";
  // Holds the characters that the quoted form has to escape, together with a line break and two
  // bytes outside ASCII that it leaves alone.
  const std::string odd = "a \"quoted\" \\ path\n\xC3\xA9";
  EXPECT_TRUE(qvl::StringType::fromString(v, odd));
  EXPECT_EQ(odd, v);
  EXPECT_EQ(odd, qvl::StringType::toString(v));
  // Empty text is a valid value and replaces the old one; it does not count as a failed read.
  EXPECT_TRUE(qvl::StringType::fromString(v, ""));
  EXPECT_EQ("", v);
}

TEST(StringType, QuotedFormRoundTripsAndSitsInsideLongerText) {
  const std::string odd = "a \"quoted\" \\ path\n\xC3\xA9";
  std::ostringstream os;
  qvl::StringType::write(os, odd);
  // The empty text is written as a bare pair of quotes directly behind the first value. With no
  // separator between them, reading both back shows that the reader stops exactly at the closing
  // quote.
  qvl::StringType::write(os, "");
  EXPECT_EQ("\"a \\\"quoted\\\" \\\\ path\n\xC3\xA9\"\"\"", os.str());
  std::istringstream is(" " + os.str() + " tail");
  // The second text starts non-empty, so reading the empty value has to clear it.
  std::string first, second = "x";
  ASSERT_TRUE(qvl::StringType::read(is, first));
  ASSERT_TRUE(qvl::StringType::read(is, second));
  EXPECT_EQ(odd, first);
  EXPECT_EQ("", second);
  EXPECT_EQ(" tail", rest(is));
}

TEST(StringType, QuotedReaderRejectsBrokenText) {
  // The four faults are a missing opening quote, a missing closing quote, a backslash before
  // something other than a quote or backslash, and input that ends right after a backslash.
  for (const char* text : {"no quotes", "\"unterminated", "\"bad \\n escape\"", "\"ends in \\"}) {
    std::istringstream is(text);
    std::string v = "kept";
    EXPECT_FALSE(qvl::StringType::read(is, v)) << text;
    EXPECT_EQ("kept", v) << text;
  }
}

TEST(StringType, BinaryFormIsTheLengthThenTheBytes) {
  // Zero stands for a size that varies from value to value.
  EXPECT_EQ(0u, qvl::StringType::valueSize());
  std::ostringstream os;
  qvl::StringType::writeb(os, "abc");
  EXPECT_EQ(std::string("\x03\x00\x00\x00"
                        "abc",
                        7),
            os.str());
  const std::string whole = os.str();
  // Tries every cut of the seven bytes. Below four the length itself is incomplete, from four to
  // six the characters are; in both cases the old text has to survive.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    std::istringstream is(whole.substr(0, length));
    std::string v = "kept";
    EXPECT_FALSE(qvl::StringType::readb(is, v)) << length;
    EXPECT_EQ("kept", v);
  }
  std::istringstream is(whole);
  std::string v;
  ASSERT_TRUE(qvl::StringType::readb(is, v));
  EXPECT_EQ("abc", v);
  // The length field claims far more than the three characters that follow, so the read must fail.
  std::istringstream damaged(std::string(4, '\xFF') + "abc");
  EXPECT_FALSE(qvl::StringType::readb(damaged, v));
}

} // namespace
