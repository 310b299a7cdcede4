// SPDX-License-Identifier: Apache-2.0
// Reads (and, to provoke the impossible state, writes) the fields of a
// qvl::MutableContainer through a mirror of its field order, which is fixed
// because the host framework reads containers of every kind directly.
#ifndef QUORVEL_TESTS_CONTAINERPROBE_H
#define QUORVEL_TESTS_CONTAINERPROBE_H

#include <quorvel/MutableContainer.h>

#include <cstddef>
#include <cstring>

namespace qvl::test {

template <typename TYPE>
struct ContainerFields {
  using Value = typename StoredType<TYPE>::Value;
  DoubleEndedVector<Value>* vData;
  detail::IdMap<Value>* hData;
  unsigned int minIndex;
  unsigned int maxIndex;
  Value defaultValue;
  int state;
  unsigned int elementInserted;
  double ratio;
  bool compressing;
};

enum class Shape { VECT = 0, HASH = 1 };

template <typename TYPE>
class ContainerProbe {
public:
  using Fields = ContainerFields<TYPE>;
  static_assert(sizeof(Fields) == sizeof(MutableContainer<TYPE>),
                "the mirror has the container's fields");
  static_assert(alignof(Fields) == alignof(MutableContainer<TYPE>),
                "the mirror has the container's fields");

  explicit ContainerProbe(const MutableContainer<TYPE>& container)
      : bytes(reinterpret_cast<const unsigned char*>(&container)) {}

  Fields fields() const {
    Fields copy;
    std::memcpy(static_cast<void*>(&copy), bytes, sizeof copy);
    return copy;
  }
  Shape shape() const { return Shape(fields().state); }
  unsigned int minIndex() const { return fields().minIndex; }
  unsigned int maxIndex() const { return fields().maxIndex; }
  unsigned int elementInserted() const { return fields().elementInserted; }

  // Overwrites the state field; the container must get a valid state back
  // before anything but the operation under test touches it.
  static void forceState(MutableContainer<TYPE>& container, int state) {
    std::memcpy(reinterpret_cast<unsigned char*>(&container) + offsetof(Fields, state), &state,
                sizeof state);
  }

private:
  const unsigned char* bytes;
};

template <typename TYPE>
ContainerProbe<TYPE> probe(const MutableContainer<TYPE>& container) {
  return ContainerProbe<TYPE>(container);
}

} // namespace qvl::test

#endif
