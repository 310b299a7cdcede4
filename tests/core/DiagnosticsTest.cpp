// SPDX-License-Identifier: Apache-2.0
#include <quorvel/Diagnostics.h>

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace {

// With nothing redirected, both accessors hand out std::cerr itself, so comparing addresses is
// enough.
TEST(DiagnosticsTest, StreamsAreStandardErrorByDefault) {
  EXPECT_EQ(&qvl::error(), &std::cerr);
  EXPECT_EQ(&qvl::warning(), &std::cerr);
}

TEST(DiagnosticsTest, EachStreamRedirectsOnItsOwnAndRestores) {
  std::ostringstream errors, warnings;
  qvl::setErrorStream(&errors);
  qvl::error() << "broken" << std::endl;
  // Checked while just the error stream is redirected; a setter that moved both would fail here.
  EXPECT_EQ(&qvl::warning(), &std::cerr);
  qvl::setWarningStream(&warnings);
  qvl::warning() << "careful" << std::endl;
  // Null brings std::cerr back. Both resets must run before the local streams go out of scope, or
  // later diagnostics would write to dead objects.
  qvl::setErrorStream(nullptr);
  qvl::setWarningStream(nullptr);
  EXPECT_EQ(errors.str(), "broken\n");
  EXPECT_EQ(warnings.str(), "careful\n");
  EXPECT_EQ(&qvl::error(), &std::cerr);
  EXPECT_EQ(&qvl::warning(), &std::cerr);
}

} // namespace
