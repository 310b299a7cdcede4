// SPDX-License-Identifier: Apache-2.0
// A small geometric vector of SIZE components of TYPE, compared with a
// tolerance.
//
// Two vectors are equal when every component difference, computed in OTYPE,
// lies within +-sqrt(epsilon of TYPE) inclusive; a difference that is not a
// number counts as within. a < b when the first component whose difference
// leaves that band is negative. So equality is not transitive, and a NaN
// component never makes two vectors unequal or ordered.
#ifndef QUORVEL_VECTOR_H
#define QUORVEL_VECTOR_H

#include "Array.h"

#include <cmath>
#include <limits>

namespace qvl {

template <typename TYPE, unsigned int SIZE, typename OTYPE = double, typename DTYPE = TYPE>
class QVL_CORE_API Vector : public Array<TYPE, SIZE> {
public:
  // The comparison band: the square root of TYPE's machine epsilon
  // (2^-11.5 = 0.00034526698300124393 for float).
  static OTYPE tolerance();

  // All components zero.
  Vector();
  // All components v.
  explicit Vector(TYPE v);
  // (x, y, z), the rest zero; for vectors of at least three components.
  Vector(TYPE x, TYPE y, TYPE z = 0);

  TYPE x() const { return (*this)[0]; }
  TYPE y() const { return (*this)[1]; }
  TYPE z() const { return (*this)[2]; }
  TYPE& x() { return (*this)[0]; }
  TYPE& y() { return (*this)[1]; }
  TYPE& z() { return (*this)[2]; }
  void setX(TYPE v) { (*this)[0] = v; }
  void setY(TYPE v) { (*this)[1] = v; }
  void setZ(TYPE v) { (*this)[2] = v; }

  Vector& operator+=(const Vector& v);
  Vector& operator-=(const Vector& v);
  Vector& operator*=(TYPE scale);
  Vector& operator/=(TYPE scale);

  // Equality and order with the tolerance described above.
  bool operator==(const Vector& v) const;
  bool operator!=(const Vector& v) const { return !(*this == v); }
  bool operator<(const Vector& v) const;
  bool operator>(const Vector& v) const { return v < *this; }
};

template <typename TYPE, unsigned int SIZE, typename OTYPE, typename DTYPE>
Vector<TYPE, SIZE, OTYPE, DTYPE> operator+(Vector<TYPE, SIZE, OTYPE, DTYPE> a,
                                           const Vector<TYPE, SIZE, OTYPE, DTYPE>& b) {
  return a += b;
}
template <typename TYPE, unsigned int SIZE, typename OTYPE, typename DTYPE>
Vector<TYPE, SIZE, OTYPE, DTYPE> operator-(Vector<TYPE, SIZE, OTYPE, DTYPE> a,
                                           const Vector<TYPE, SIZE, OTYPE, DTYPE>& b) {
  return a -= b;
}
template <typename TYPE, unsigned int SIZE, typename OTYPE, typename DTYPE>
Vector<TYPE, SIZE, OTYPE, DTYPE> operator*(Vector<TYPE, SIZE, OTYPE, DTYPE> a, TYPE scale) {
  return a *= scale;
}
template <typename TYPE, unsigned int SIZE, typename OTYPE, typename DTYPE>
Vector<TYPE, SIZE, OTYPE, DTYPE> operator/(Vector<TYPE, SIZE, OTYPE, DTYPE> a, TYPE scale) {
  return a /= scale;
}

} // namespace qvl

#include "cxx/Vector.cxx"

#endif
