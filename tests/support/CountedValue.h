// SPDX-License-Identifier: Apache-2.0
// A value kind that counts its live instances and catches a destruction of an
// instance that is not alive, for ownership tests of the element value
// container. It is held by pointer, like the container's list kinds.
#ifndef QUORVEL_TESTS_COUNTEDVALUE_H
#define QUORVEL_TESTS_COUNTEDVALUE_H

#include <quorvel/StoredType.h>

#include <cstdlib>
#include <ostream>

namespace qvl::test {

class CountedValue {
public:
  // Instances alive right now, in the whole process.
  static long& live() {
    static long count = 0;
    return count;
  }
  // Copies made so far, in the whole process.
  static long& copies() {
    static long count = 0;
    return count;
  }

  CountedValue() : CountedValue(0) {}
  explicit CountedValue(int number) : number(number), alive(ALIVE) { ++live(); }
  CountedValue(const CountedValue& other) : number(other.checked().number), alive(ALIVE) {
    ++live();
    ++copies();
  }
  CountedValue& operator=(const CountedValue& other) {
    checked();
    number = other.checked().number;
    return *this;
  }
  ~CountedValue() {
    checked();
    alive = DEAD;
    --live();
  }

  int value() const { return checked().number; }
  bool operator==(const CountedValue& other) const {
    return checked().number == other.checked().number;
  }

private:
  static constexpr unsigned ALIVE = 0xA11FE;
  static constexpr unsigned DEAD = 0xDEAD;

  // Aborts on an instance used after its destruction (or never built).
  const CountedValue& checked() const {
    if (alive != ALIVE)
      std::abort();
    return *this;
  }

  int number;
  unsigned alive;
};

inline std::ostream& operator<<(std::ostream& os, const CountedValue& v) {
  return os << "Counted(" << v.value() << ')';
}

} // namespace qvl::test

template <>
struct qvl::StoredType<qvl::test::CountedValue> : qvl::StoredPointerType<qvl::test::CountedValue> {
};

#endif
