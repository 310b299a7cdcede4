// SPDX-License-Identifier: Apache-2.0
// qvl::StoredType<TYPE>: how an element value container holds values of one
// kind.
//
// Two forms. The inline form (the primary template, for colours, numbers,
// booleans and any other plain value) holds the value itself and hands out
// copies. The by-pointer form (coordinates, text and lists) holds a pointer to
// a heap value that the container owns, and hands out references to it; two
// held pointers are the same slot only when they are the same pointer.
// Traits are stateless: every member is static.
#ifndef QUORVEL_STOREDTYPE_H
#define QUORVEL_STOREDTYPE_H

#include "Color.h"
#include "Coord.h"
#include "Export.h"

#include <string>
#include <vector>

namespace qvl {

// The inline form: Value is TYPE itself; reads return copies.
template <typename TYPE>
struct QVL_CORE_API StoredType {
  using Value = TYPE;
  using ReturnedValue = TYPE;
  using ReturnedConstValue = TYPE;

  static constexpr int isPointer = 0;

  // The value v stands for (a copy).
  static TYPE get(const Value& v) { return v; }
  // Value equality, by TYPE's operator==.
  static bool equal(const TYPE& a, const TYPE& b) { return a == b; }
  // A Value holding a copy of x; nothing to free later.
  static Value clone(const TYPE& x) { return x; }
  // Nothing to release for an inline value.
  static void destroy(const Value&) {}
  // A value-initialised TYPE.
  static Value defaultValue() { return TYPE(); }
};

// The by-pointer form: Value is an owning pointer to a heap TYPE; reads return
// references to the pointed-to value.
template <typename TYPE>
struct QVL_CORE_API StoredPointerType {
  using Value = TYPE*;
  using ReturnedValue = TYPE&;
  using ReturnedConstValue = const TYPE&;

  static constexpr int isPointer = 1;

  // The value v points to; v must not be null.
  static TYPE& get(const Value& v) { return *v; }
  // Compares the pointed-to value with x by TYPE's operator==.
  static bool equal(const Value& v, const TYPE& x) { return *v == x; }
  static bool equal(const TYPE& x, const Value& v) { return x == *v; }
  // A new heap copy of x; the caller owns it and releases it with destroy.
  static Value clone(const TYPE& x) { return new TYPE(x); }
  // Frees a value made by clone or defaultValue; a null pointer is ignored.
  static void destroy(Value v) { delete v; }
  // A new heap TYPE, default-constructed (an empty list for lists).
  static Value defaultValue() { return new TYPE(); }
};

template <>
struct QVL_CORE_API StoredType<Coord> : StoredPointerType<Coord> {};
template <>
struct QVL_CORE_API StoredType<std::string> : StoredPointerType<std::string> {};
template <>
struct QVL_CORE_API StoredType<std::vector<double>> : StoredPointerType<std::vector<double>> {};
template <>
struct QVL_CORE_API StoredType<std::vector<int>> : StoredPointerType<std::vector<int>> {};
template <>
struct QVL_CORE_API StoredType<std::vector<bool>> : StoredPointerType<std::vector<bool>> {};
// Lists of coordinates compare elementwise with the tolerance of qvl::Coord.
template <>
struct QVL_CORE_API StoredType<std::vector<Coord>> : StoredPointerType<std::vector<Coord>> {};
template <>
struct QVL_CORE_API StoredType<std::vector<std::string>>
    : StoredPointerType<std::vector<std::string>> {};
template <>
struct QVL_CORE_API StoredType<std::vector<Color>> : StoredPointerType<std::vector<Color>> {};

} // namespace qvl

#endif
