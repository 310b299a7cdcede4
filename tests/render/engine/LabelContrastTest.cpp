// SPDX-License-Identifier: Apache-2.0
// Label contrast: WCAG's contrast ratio on known pairs, black or white by
// contrast, blending over the background, and every category colour
// meeting text's 4.5:1 with the label colour it gets, judged by the
// ratio's own formula written here.
#include "LabelContrast.h"
#include "CategoryPalette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <tuple>

namespace {

using qvl::Color;
using namespace qvl::render;

// WCAG 2's contrast ratio, written from its definition.
double wcagRatio(const Color& a, const Color& b) {
  const auto luminance = [](const Color& c) {
    double sum = 0;
    const double weights[3] = {0.2126, 0.7152, 0.0722};
    for (unsigned i = 0; i < 3; ++i) {
      const double s = c[i] / 255.0;
      sum += weights[i] * (s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4));
    }
    return sum;
  };
  const double la = luminance(a) + 0.05, lb = luminance(b) + 0.05;
  return la > lb ? la / lb : lb / la;
}

const Color BLACK(0, 0, 0), WHITE(255, 255, 255);

struct ContrastRow {
  std::string name;
  Color under;
  double ratioWithBlack; // as WCAG's tools give it
  Color label;
};

void PrintTo(const ContrastRow& row, std::ostream* out) {
  *out << row.name;
}

class ContrastTest : public testing::TestWithParam<ContrastRow> {};

TEST_P(ContrastTest, TakesTheLabelColourOfHigherContrast) {
  const ContrastRow& row = GetParam();
  EXPECT_NEAR(contrastRatio(row.under, BLACK), row.ratioWithBlack, 0.01);
  EXPECT_NEAR(contrastRatio(BLACK, row.under), row.ratioWithBlack, 0.01) << "either way";
  EXPECT_EQ(contrastingLabelColor(row.under), row.label);
}

const ContrastRow CONTRAST_ROWS[] = {
    {"White", WHITE, 21, BLACK},
    {"Black", BLACK, 1, WHITE},
    {"Category10Blue", Color(0x1f, 0x77, 0xb4), 4.35, WHITE}, // white gives 4.83
    {"Category10Purple", Color(0x94, 0x67, 0xbd), 4.94, BLACK},
    {"MiddleGrey", Color(0x76, 0x76, 0x76), 4.62, BLACK}, // white gives 4.54
};

INSTANTIATE_TEST_SUITE_P(Colours, ContrastTest, testing::ValuesIn(CONTRAST_ROWS),
                         [](const testing::TestParamInfo<ContrastRow>& info) {
                           return info.param.name;
                         });

TEST(CategoryPalette, EveryColourMeetsTextContrastWithItsLabelColourAndStaysDistinct) {
  std::set<std::tuple<int, int, int>> distinct;
  for (const Color& colour : CATEGORY_COLORS) {
    const Color label = contrastingLabelColor(colour);
    EXPECT_GE(wcagRatio(colour, label), 4.5)
        << int(colour.getR()) << "," << int(colour.getG()) << "," << int(colour.getB());
    distinct.insert({colour.getR(), colour.getG(), colour.getB()});
  }
  EXPECT_EQ(distinct.size(), CATEGORY_COLORS.size());
}

TEST(Over, BlendsByAlphaOverTheBackground) {
  EXPECT_EQ(over(Color(0, 0, 0, 255), WHITE), BLACK);
  EXPECT_EQ(over(Color(0, 0, 0, 0), WHITE), WHITE);
  EXPECT_EQ(over(Color(255, 0, 0, 128), Color(0, 0, 255)), Color(128, 0, 127, 255));
}

} // namespace
