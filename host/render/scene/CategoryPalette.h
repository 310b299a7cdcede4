// SPDX-License-Identifier: Apache-2.0
// Colours for nodes by category: the distinct values of the attribute named
// by --color-property, numbered in the order they first appear, each given a
// colour of d3's categorical palette "category10" (the ten Tableau colours).
// An eleventh value takes the first colour again, and so on.
#ifndef QUORVEL_RENDER_CATEGORYPALETTE_H
#define QUORVEL_RENDER_CATEGORYPALETTE_H

#include <quorvel/Color.h>

#include <array>
#include <cstddef>
#include <string>
#include <unordered_map>

namespace qvl::render {

// #1f77b4 #ff7f0e #2ca02c #d62728 #9467bd #8c564b #e377c2 #7f7f7f #bcbd22 #17becf
inline const std::array<Color, 10> CATEGORY_COLORS = {
    Color(0x1f, 0x77, 0xb4), Color(0xff, 0x7f, 0x0e), Color(0x2c, 0xa0, 0x2c),
    Color(0xd6, 0x27, 0x28), Color(0x94, 0x67, 0xbd), Color(0x8c, 0x56, 0x4b),
    Color(0xe3, 0x77, 0xc2), Color(0x7f, 0x7f, 0x7f), Color(0xbc, 0xbd, 0x22),
    Color(0x17, 0xbe, 0xcf)};

class CategoryPalette {
public:
  // The colour of value (its JSON text): the next palette colour when value
  // is new, the one it got before otherwise. Amortised O(1).
  const Color& colorOf(const std::string& value) {
    const std::size_t index = numbers.try_emplace(value, numbers.size()).first->second;
    return CATEGORY_COLORS[index % CATEGORY_COLORS.size()];
  }

private:
  std::unordered_map<std::string, std::size_t> numbers;
};

} // namespace qvl::render

#endif
