// SPDX-License-Identifier: Apache-2.0
// Template bodies of qvl::Vector; included by Vector.h only.

namespace qvl {

// The band is absolute, not scaled to the operands. For float, epsilon is about 1.19e-7, which
// gives about 3.45e-4. For an integer TYPE epsilon is 0, so comparisons become exact.
template <typename TYPE, unsigned int SIZE, typename OTYPE, typename DTYPE>
OTYPE Vector<TYPE, SIZE, OTYPE, DTYPE>::tolerance() {
  return std::sqrt(static_cast<OTYPE>(std::numeric_limits<TYPE>::epsilon()));
}

template <typename TYPE, unsigned int SIZE, typename OTYPE, typename DTYPE>
Vector<TYPE, SIZE, OTYPE, DTYPE>::Vector() : Vector(TYPE(0)) {}

template <typename TYPE, unsigned int SIZE, typename OTYPE, typename DTYPE>
Vector<TYPE, SIZE, OTYPE, DTYPE>::Vector(TYPE v) {
  for (unsigned int i = 0; i < SIZE; ++i)
    this->array[i] = v;
}

// Delegating to the filling constructor first zeroes the components past the third when SIZE is
// larger than 3.
template <typename TYPE, unsigned int SIZE, typename OTYPE, typename DTYPE>
Vector<TYPE, SIZE, OTYPE, DTYPE>::Vector(TYPE x, TYPE y, TYPE z) : Vector(TYPE(0)) {
  static_assert(SIZE >= 3, "the (x, y, z) constructor needs three components");
  this->array[0] = x;
  this->array[1] = y;
  this->array[2] = z;
}

template <typename TYPE, unsigned int SIZE, typename OTYPE, typename DTYPE>
Vector<TYPE, SIZE, OTYPE, DTYPE>& Vector<TYPE, SIZE, OTYPE, DTYPE>::operator+=(const Vector& v) {
  for (unsigned int i = 0; i < SIZE; ++i)
    this->array[i] += v.array[i];
  return *this;
}

template <typename TYPE, unsigned int SIZE, typename OTYPE, typename DTYPE>
Vector<TYPE, SIZE, OTYPE, DTYPE>& Vector<TYPE, SIZE, OTYPE, DTYPE>::operator-=(const Vector& v) {
  for (unsigned int i = 0; i < SIZE; ++i)
    this->array[i] -= v.array[i];
  return *this;
}

// scale is a copy, so passing one of this vector's own components still multiplies every component
// by its old value.
template <typename TYPE, unsigned int SIZE, typename OTYPE, typename DTYPE>
Vector<TYPE, SIZE, OTYPE, DTYPE>& Vector<TYPE, SIZE, OTYPE, DTYPE>::operator*=(TYPE scale) {
  for (unsigned int i = 0; i < SIZE; ++i)
    this->array[i] *= scale;
  return *this;
}

template <typename TYPE, unsigned int SIZE, typename OTYPE, typename DTYPE>
Vector<TYPE, SIZE, OTYPE, DTYPE>& Vector<TYPE, SIZE, OTYPE, DTYPE>::operator/=(TYPE scale) {
  for (unsigned int i = 0; i < SIZE; ++i)
    this->array[i] /= scale;
  return *this;
}

// Equality within a band is not transitive. With float for TYPE and OTYPE, 0 equals 0.0003 and
// 0.0003 equals 0.0006, but 0 and 0.0006 differ.
template <typename TYPE, unsigned int SIZE, typename OTYPE, typename DTYPE>
bool Vector<TYPE, SIZE, OTYPE, DTYPE>::operator==(const Vector& v) const {
  const OTYPE band = tolerance();
  for (unsigned int i = 0; i < SIZE; ++i) {
    // With a floating-point OTYPE, converting before subtracting lets unsigned components give a
    // negative difference, 2 - 3 = -1, instead of wrapping.
    const OTYPE difference = static_cast<OTYPE>(this->array[i]) - static_cast<OTYPE>(v.array[i]);
    // Written as two "leaves the band" tests so that a NaN difference is within.
    if (difference > band || difference < -band)
      return false;
  }
  return true;
}

// Lexicographic order in which components within the band count as tied and leave the decision to
// the next one. In float, (1.0, 5, 0) is less than (1.0001, 6, 0): the first pair ties and 5
// against 6 decides. The band matches operator==, so vectors that compare equal are never less
// than each other.
template <typename TYPE, unsigned int SIZE, typename OTYPE, typename DTYPE>
bool Vector<TYPE, SIZE, OTYPE, DTYPE>::operator<(const Vector& v) const {
  const OTYPE band = tolerance();
  for (unsigned int i = 0; i < SIZE; ++i) {
    const OTYPE difference = static_cast<OTYPE>(this->array[i]) - static_cast<OTYPE>(v.array[i]);
    if (difference > band)
      return false;
    if (difference < -band)
      return true;
  }
  return false;
}

} // namespace qvl
