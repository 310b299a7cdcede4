// SPDX-License-Identifier: Apache-2.0
#include <quorvel/DoubleEndedVector.h>

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

namespace {

using Vector = qvl::DoubleEndedVector<long>;

std::vector<long> contents(const Vector& v) {
  return std::vector<long>(v.begin(), v.end());
}

TEST(DoubleEndedVector, StartsEmptyWithoutBuffer) {
  Vector v;
  EXPECT_TRUE(v.empty());
  EXPECT_EQ(v.size(), 0u);
  EXPECT_EQ(v.capacity(), 0u);
  EXPECT_EQ(v.begin(), v.end());
}

TEST(DoubleEndedVector, GrowsAtBothEnds) {
  Vector v;
  v.pushBack(2);
  v.pushFront(1);
  v.growBack(3, 9);
  v.growFront(2, 0);
  // The second argument is the fill value: 1 and 2 from the pushes, three 9s behind, two 0s in
  // front.
  EXPECT_EQ(contents(v), (std::vector<long>{0, 0, 1, 2, 9, 9, 9}));
  v[0] = 5;
  EXPECT_EQ(v[0], 5);
  EXPECT_EQ(v.size(), 7u);
}

TEST(DoubleEndedVector, ReservedRoomDoesNotMoveElements) {
  Vector v;
  v.pushBack(1);
  v.reserve(100, 200);
  // Taken after reserve, which may itself move the element. The 100 slots in front and 200 behind
  // are then used up exactly, so the old index 0 becomes index 100 and the size 1 + 100 + 200 =
  // 301.
  const long* first = &v[0];
  v.growFront(100, 0);
  v.growBack(200, 2);
  EXPECT_EQ(&v[100], first);
  EXPECT_EQ(v.size(), 301u);
  EXPECT_EQ(v[100], 1);
}

TEST(DoubleEndedVector, FillMayComeFromTheVectorItself) {
  Vector v;
  v.pushBack(42);
  for (int round = 0; round < 5; ++round) {
    // Each round makes the size eight times larger: 1 grows to 4 at the back, then to 8 at the
    // front, so five rounds end at 32768 elements.
    v.growBack(v.size() * 3, v[0]); // reallocates while fill refers into it
    v.growFront(v.size(), v[v.size() - 1]);
  }
  for (long x : v)
    ASSERT_EQ(x, 42);
}

TEST(DoubleEndedVector, ClearReleasesTheBuffer) {
  Vector v;
  v.growBack(1000, 1);
  v.clear();
  EXPECT_TRUE(v.empty());
  EXPECT_EQ(v.capacity(), 0u);
  v.pushFront(3);
  EXPECT_EQ(contents(v), std::vector<long>{3});
}

// Random growth at either end against std::deque; the capacity stays within
// a small factor of the size, so growth is geometric and memory bounded.
TEST(DoubleEndedVector, RandomGrowthAgreesWithDeque) {
  // The fixed seed makes a failing run and step repeatable.
  std::mt19937 random(5);
  for (int run = 0; run < 20; ++run) {
    Vector v;
    std::deque<long> model;
    long next = 0;
    for (int step = 0; step < 2000; ++step) {
      // About a quarter of the steps add a block of 0 to 49 elements, so growth by zero is covered
      // too.
      const std::size_t count = random() % 4 == 0 ? random() % 50 : 1;
      // The share of front growth varies with the run, from one step in two down to one in five.
      if (random() % (run % 4 + 2) == 0) {
        v.growFront(count, next);
        model.insert(model.begin(), count, next);
      } else {
        v.growBack(count, next);
        model.insert(model.end(), count, next);
      }
      ++next;
      ASSERT_EQ(v.size(), model.size());
      // The constant 16 leaves room for a minimum buffer while the vector is still tiny or empty.
      ASSERT_LE(v.capacity(), 4 * v.size() + 16) << "run " << run << " step " << step;
    }
    ASSERT_EQ(contents(v), std::vector<long>(model.begin(), model.end())) << "run " << run;
  }
}

} // namespace
