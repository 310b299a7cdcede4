// SPDX-License-Identifier: Apache-2.0
// The names of the rows of a table of cases: gtest names each instantiated
// test after its row and prints a failing row as its name, not as its bytes.
//
// A row is any struct with a `name` member that reads as a std::string_view
// (a C string or a std::string) of letters, digits and underscores, as gtest
// requires of a test name.
#ifndef QUORVEL_TESTS_TABLEROWS_H
#define QUORVEL_TESTS_TABLEROWS_H

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace qvl::test {

template <typename ROW>
concept NamedRow = requires(const ROW& row) {
  std::string_view(row.name);
};

// The name generator of INSTANTIATE_TEST_SUITE_P: each test is named after
// its row.
struct RowName {
  template <NamedRow ROW>
  std::string operator()(const ::testing::TestParamInfo<ROW>& info) const {
    return std::string(info.param.name);
  }
};

// Prints a row as its name. gtest looks PrintTo up in the row's own
// namespace, so a test file brings this one there with
// `using qvl::test::PrintTo;`; a row with a PrintTo of its own keeps it.
template <NamedRow ROW>
void PrintTo(const ROW& row, std::ostream* os) {
  *os << row.name;
}

} // namespace qvl::test

#endif
