// SPDX-License-Identifier: Apache-2.0
// qvl::Color: four unsigned bytes, red, green, blue and alpha, compared
// exactly.
#ifndef QUORVEL_COLOR_H
#define QUORVEL_COLOR_H

#include "Array.h"

#include <cstdint>

namespace qvl {

class QVL_CORE_API Color : public Array<unsigned char, 4> {
public:
  // Opaque black.
  Color() : Color(0, 0, 0, 255) {}
  Color(unsigned char red, unsigned char green, unsigned char blue, unsigned char alpha = 255) {
    array[0] = red;
    array[1] = green;
    array[2] = blue;
    array[3] = alpha;
  }

  unsigned char getR() const { return array[0]; }
  unsigned char getG() const { return array[1]; }
  unsigned char getB() const { return array[2]; }
  unsigned char getA() const { return array[3]; }
  void setR(unsigned char v) { array[0] = v; }
  void setG(unsigned char v) { array[1] = v; }
  void setB(unsigned char v) { array[2] = v; }
  void setA(unsigned char v) { array[3] = v; }

  // The four bytes as one number, red in the lowest byte.
  uint32_t packed() const {
    return uint32_t(array[0]) | uint32_t(array[1]) << 8 | uint32_t(array[2]) << 16 |
           uint32_t(array[3]) << 24;
  }

  bool operator==(const Color& c) const { return packed() == c.packed(); }
  bool operator!=(const Color& c) const { return !(*this == c); }
  // Order of (red, green, blue, alpha), lexicographic.
  bool operator<(const Color& c) const {
    for (unsigned int i = 0; i < 4; ++i)
      if (array[i] != c.array[i])
        return array[i] < c.array[i];
    return false;
  }
};

static_assert(sizeof(Color) == 4, "a colour is four bytes");

// Writes "(r,g,b,a)" with decimal bytes.
inline std::ostream& operator<<(std::ostream& os, const Color& c) {
  return os << '(' << int(c.getR()) << ',' << int(c.getG()) << ',' << int(c.getB()) << ','
            << int(c.getA()) << ')';
}

} // namespace qvl

#endif
