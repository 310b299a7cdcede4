// SPDX-License-Identifier: Apache-2.0
#include "support/ContainerProbe.h"
#include "support/CountedValue.h"
#include "support/TableRows.h"

#include <quorvel/Diagnostics.h>
#include <quorvel/MutableContainer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// The value kinds the shared suite runs over, one struct each, so that its
// tests are named after them ("ContainerKindTest.SetDefaultKeepsOwnValues<Strings>").
struct CoordLists {
  using Type = qvl::CoordList;
};
struct Strings {
  using Type = std::string;
};
struct Doubles {
  using Type = double;
};
struct Ints {
  using Type = int;
};
struct Colors {
  using Type = qvl::Color;
};
struct CountedValues {
  using Type = qvl::test::CountedValue;
};

namespace {

using qvl::Color;
using qvl::Coord;
using qvl::CoordList;
using qvl::MutableContainer;
using qvl::test::ContainerProbe;
using qvl::test::CountedValue;
using qvl::test::probe;
using qvl::test::Shape;

constexpr unsigned int NO_ID = 0xFFFFFFFF;

// Distinct values of each kind, none equal to the kind's default; sample<T>(k)
// for k >= 1.
template <typename T>
T sample(int k);
template <>
CoordList sample<CoordList>(int k) {
  return CoordList(k, Coord(float(k), 0.5f, -1.0f));
}
template <>
std::string sample<std::string>(int k) {
  return std::string(k, 'x');
}
template <>
double sample<double>(int k) {
  return 0.25 * k;
}
template <>
int sample<int>(int k) {
  return -k;
}
template <>
Color sample<Color>(int k) {
  return Color(static_cast<unsigned char>(k), 1, 2, 3);
}
template <>
CountedValue sample<CountedValue>(int k) {
  return CountedValue(k);
}

// Drains an iterator into the ids it yields, in order, and deletes it.
std::vector<unsigned int> drain(qvl::Iterator<unsigned int>* iterator) {
  std::vector<unsigned int> ids;
  if (iterator == nullptr)
    return ids;
  while (iterator->hasNext())
    ids.push_back(iterator->next());
  EXPECT_FALSE(iterator->hasNext()) << "an exhausted iterator stays exhausted";
  delete iterator;
  return ids;
}

template <typename T>
std::vector<unsigned int> findAllSorted(const MutableContainer<T>& c, const T& value, bool equal) {
  std::vector<unsigned int> ids = drain(c.findAll(value, equal));
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::vector<unsigned int> idRange(unsigned int first, unsigned int last) {
  std::vector<unsigned int> ids;
  for (unsigned int id = first; id <= last; ++id)
    ids.push_back(id);
  return ids;
}

// ---------------------------------------------------------------------------
// The behaviour every value kind shares.

template <typename KIND>
class ContainerKindTest : public testing::Test {
protected:
  using Value = typename KIND::Type;

  void TearDown() override { EXPECT_EQ(CountedValue::live(), liveBefore) << "a value leaked"; }

  long liveBefore = CountedValue::live();
};

using ValueKinds = testing::Types<CoordLists, Strings, Doubles, Ints, Colors, CountedValues>;
TYPED_TEST_SUITE(ContainerKindTest, ValueKinds);

TYPED_TEST(ContainerKindTest, NewContainerReadsDefaultEverywhere) {
  using Value = typename TestFixture::Value;
  MutableContainer<Value> c;
  const Value fresh{};
  // NO_ID too: the bounds of an empty range are NO_ID, and the read must not
  // take the id for one of its slots.
  for (unsigned int id : {0u, 1u, 1000u, NO_ID - 1, NO_ID}) {
    EXPECT_EQ(c.get(id), fresh);
    bool notDefault = true;
    EXPECT_EQ(c.get(id, notDefault), fresh);
    EXPECT_FALSE(notDefault);
    EXPECT_FALSE(c.hasNonDefaultValue(id));
  }
  EXPECT_EQ(c.getDefault(), fresh);
  EXPECT_EQ(c.numberOfNonDefaultValues(), 0u);
}

TYPED_TEST(ContainerKindTest, SetGetAndEraseInBothShapes) {
  using Value = typename TestFixture::Value;
  for (unsigned int far : {5u, 100000u}) { // dense, then sparse
    MutableContainer<Value> c;
    c.set(1, sample<Value>(1));
    c.set(far, sample<Value>(2));
    EXPECT_EQ(probe(c).shape(), far < 10 ? Shape::VECT : Shape::HASH);
    EXPECT_EQ(c.get(1), sample<Value>(1));
    EXPECT_EQ(c.get(far), sample<Value>(2));
    EXPECT_EQ(c.get(3), Value{});
    EXPECT_EQ(c.numberOfNonDefaultValues(), 2u);

    c.set(1, sample<Value>(3)); // overwrite keeps the count
    EXPECT_EQ(c.get(1), sample<Value>(3));
    EXPECT_EQ(c.numberOfNonDefaultValues(), 2u);

    c.set(1, Value{}); // writing the default erases
    bool notDefault = true;
    EXPECT_EQ(c.get(1, notDefault), Value{});
    EXPECT_FALSE(notDefault);
    EXPECT_EQ(c.numberOfNonDefaultValues(), 1u);
    c.set(1, Value{}); // erasing twice changes nothing
    EXPECT_EQ(c.numberOfNonDefaultValues(), 1u);
    EXPECT_TRUE(c.hasNonDefaultValue(far));
  }
}

TYPED_TEST(ContainerKindTest, SetAllFedWithItsOwnValueInBothShapes) {
  using Value = typename TestFixture::Value;
  for (unsigned int far : {5u, 100000u}) {
    MutableContainer<Value> c;
    c.set(2, sample<Value>(1));
    c.set(far, sample<Value>(2));
    c.setAll(c.get(far));
    EXPECT_EQ(probe(c).shape(), Shape::VECT);
    EXPECT_EQ(c.numberOfNonDefaultValues(), 0u);
    for (unsigned int id : {0u, 2u, far})
      EXPECT_EQ(c.get(id), sample<Value>(2));
    EXPECT_EQ(c.getDefault(), sample<Value>(2));
    // The old default is gone: writing it now stores a value of its own.
    c.set(7, Value{});
    EXPECT_TRUE(c.hasNonDefaultValue(7));
  }
}

TYPED_TEST(ContainerKindTest, SetDefaultKeepsOwnValues) {
  using Value = typename TestFixture::Value;
  for (unsigned int far : {5u, 100000u}) {
    MutableContainer<Value> c;
    c.set(2, sample<Value>(1));
    c.set(far, sample<Value>(2));
    c.setDefault(sample<Value>(3));
    EXPECT_EQ(c.numberOfNonDefaultValues(), 2u);
    EXPECT_EQ(c.get(2), sample<Value>(1));
    EXPECT_EQ(c.get(far), sample<Value>(2));
    for (unsigned int id : {0u, 3u, 4u, far + 1}) { // outside the range and default slots
      bool notDefault = true;
      EXPECT_EQ(c.get(id, notDefault), sample<Value>(3));
      EXPECT_FALSE(notDefault);
    }
    // The default can be fed from the container itself.
    c.setDefault(c.getDefault());
    EXPECT_EQ(c.get(3), sample<Value>(3));
  }
}

// ---------------------------------------------------------------------------
// Representation switches, on coordinate lists (the kind this system fills).

class ContainerSwitchTest : public testing::Test {
protected:
  static CoordList value(int k) { return sample<CoordList>(k); }

  // A dense container over ids [0, span) holding values at the given ids.
  static std::unique_ptr<MutableContainer<CoordList>>
  denseWith(unsigned int span, const std::vector<unsigned int>& held) {
    auto c = std::make_unique<MutableContainer<CoordList>>();
    for (unsigned int id = 0; id < span; ++id)
      c->set(id, value(1));
    for (unsigned int id = 0; id < span; ++id)
      if (std::find(held.begin(), held.end(), id) == held.end())
        c->set(id, CoordList());
    EXPECT_EQ(probe(*c).shape(), Shape::VECT);
    EXPECT_EQ(c->numberOfNonDefaultValues(), held.size());
    return c;
  }
};

TEST_F(ContainerSwitchTest, DefaultWriteIntoEmptyContainerCreatesNoSlot) {
  MutableContainer<CoordList> c;
  c.set(4, CoordList());
  EXPECT_EQ(probe(c).minIndex(), NO_ID);
  EXPECT_EQ(probe(c).maxIndex(), NO_ID);
  EXPECT_TRUE(drain(c.findAll(value(1), false)).empty());
}

TEST_F(ContainerSwitchTest, FirstWriteMakesOneSlotRange) {
  MutableContainer<CoordList> c;
  c.set(500, value(1));
  EXPECT_EQ(probe(c).shape(), Shape::VECT);
  EXPECT_EQ(probe(c).minIndex(), 500u);
  EXPECT_EQ(probe(c).maxIndex(), 500u);
  EXPECT_EQ(drain(c.findAll(value(2), false)), std::vector<unsigned int>{500});
}

TEST_F(ContainerSwitchTest, FarSecondWriteSwitchesToHashFirst) {
  MutableContainer<CoordList> c;
  c.set(0, value(1));
  c.set(1000, value(2));
  EXPECT_EQ(probe(c).shape(), Shape::HASH);
  EXPECT_EQ(probe(c).minIndex(), 0u);
  EXPECT_EQ(probe(c).maxIndex(), 1000u);
  EXPECT_EQ(c.numberOfNonDefaultValues(), 2u);
  // Sparse: a search for another value skips the ids without a value.
  EXPECT_EQ(findAllSorted(c, value(3), false), (std::vector<unsigned int>{0, 1000}));
}

// The ends of the id space, and ids alike in their low bits (multiples of
// 2^20), which the sparse map's hash must keep apart.
TEST_F(ContainerSwitchTest, ExtremeAndStridedIdsInHash) {
  MutableContainer<CoordList> c;
  const unsigned int highest = NO_ID - 1;
  std::vector<unsigned int> ids = {0, highest};
  for (unsigned int k = 1; k <= 64; ++k)
    ids.push_back(k << 20);
  for (unsigned int k = 0; k < ids.size(); ++k)
    c.set(ids[k], value(int(k % 5) + 1));
  ASSERT_EQ(probe(c).shape(), Shape::HASH);
  EXPECT_EQ(probe(c).maxIndex(), highest);
  for (unsigned int k = 0; k < ids.size(); ++k) {
    EXPECT_EQ(c.get(ids[k]), value(int(k % 5) + 1)) << "id " << ids[k];
    EXPECT_EQ(c.get(ids[k] + 1), CoordList()) << "id " << ids[k] + 1;
  }
  c.set(highest, CoordList());
  EXPECT_EQ(c.get(highest), CoordList());
  EXPECT_EQ(c.numberOfNonDefaultValues(), ids.size() - 1);
}

TEST_F(ContainerSwitchTest, IdsZeroToNineNeverSwitch) {
  MutableContainer<CoordList> c;
  c.set(0, value(1));
  c.set(9, value(2));
  EXPECT_EQ(probe(c).shape(), Shape::VECT);
  c.set(0, CoordList());
  c.set(5, value(3));
  EXPECT_EQ(probe(c).shape(), Shape::VECT);
  EXPECT_EQ(c.numberOfNonDefaultValues(), 2u);
  // Dense: default slots inside the range are searched too.
  EXPECT_EQ(drain(c.findAll(value(3), false)),
            (std::vector<unsigned int>{0, 1, 2, 3, 4, 6, 7, 8, 9}));
}

// Rows print as their names.
using qvl::test::PrintTo;

struct DensityRow {
  const char* name;
  Shape before;
  unsigned int held; // values over ids 0 to 39 before the write
  Shape after;
};
class ContainerDensityTest : public ContainerSwitchTest,
                             public testing::WithParamInterface<DensityRow> {};

TEST_P(ContainerDensityTest, WriteInsideFortyIds) {
  const DensityRow& row = GetParam();
  // Held ids always include 0 and 39, so that the range is [0, 39] in both
  // shapes; id 20 is never held and takes the write.
  std::vector<unsigned int> held = {0, 39};
  for (unsigned int id = 1; held.size() < row.held; ++id)
    if (id != 20)
      held.push_back(id);
  std::unique_ptr<MutableContainer<CoordList>> c;
  if (row.before == Shape::VECT) {
    c = denseWith(40, held);
  } else {
    // Reach HASH over [0, 39] with 9 values, then fill up to the row's count.
    std::vector<unsigned int> first(held.begin(), held.begin() + 8);
    c = denseWith(40, first);
    for (std::size_t k = 8; k < held.size(); ++k)
      c->set(held[k], value(1));
    ASSERT_EQ(probe(*c).shape(), Shape::HASH);
  }
  ASSERT_EQ(c->numberOfNonDefaultValues(), row.held);
  c->set(20, value(2));
  EXPECT_EQ(probe(*c).shape(), row.after);
  EXPECT_EQ(c->numberOfNonDefaultValues(), row.held + 1);
  EXPECT_EQ(c->get(20), value(2));
  for (unsigned int id : held)
    EXPECT_EQ(c->get(id), value(1));
  if (row.after == Shape::VECT) {
    EXPECT_EQ(probe(*c).minIndex(), 0u);
    EXPECT_EQ(probe(*c).maxIndex(), 39u);
  }
}

const DensityRow kDensityRows[] = {
    {"DenseWithTenStaysDense", Shape::VECT, 10, Shape::VECT},
    {"DenseWithNineTurnsSparse", Shape::VECT, 9, Shape::HASH},
    {"SparseWithFifteenStaysSparse", Shape::HASH, 15, Shape::HASH},
    {"SparseWithSixteenTurnsDense", Shape::HASH, 16, Shape::VECT},
};
INSTANTIATE_TEST_SUITE_P(Thresholds, ContainerDensityTest, testing::ValuesIn(kDensityRows),
                         qvl::test::RowName());

TEST_F(ContainerSwitchTest, ErasingInDenseRangeKeepsRange) {
  auto c = denseWith(6, {0, 1, 2, 3, 4, 5});
  c->set(3, CoordList());
  bool notDefault = true;
  c->get(3, notDefault);
  EXPECT_FALSE(notDefault);
  EXPECT_EQ(c->numberOfNonDefaultValues(), 5u);
  EXPECT_EQ(probe(*c).minIndex(), 0u);
  EXPECT_EQ(probe(*c).maxIndex(), 5u);
}

TEST_F(ContainerSwitchTest, ErasedDenseRangeSwitchesOnFarWrite) {
  auto c = denseWith(6, {});
  c->set(20, value(2));
  EXPECT_EQ(probe(*c).shape(), Shape::HASH);
  EXPECT_EQ(c->numberOfNonDefaultValues(), 1u);
  EXPECT_EQ(probe(*c).minIndex(), 20u);
  EXPECT_EQ(probe(*c).maxIndex(), 20u);
  EXPECT_EQ(drain(c->findAll(value(1), false)), std::vector<unsigned int>{20});
}

TEST_F(ContainerSwitchTest, ErasingHighestIdInHashKeepsBoundUntilSwitchBack) {
  MutableContainer<CoordList> c;
  c.set(0, value(1));
  c.set(100, value(1)); // sparse now, range [0, 100]
  ASSERT_EQ(probe(c).shape(), Shape::HASH);
  c.set(100, CoordList());
  EXPECT_EQ(probe(c).maxIndex(), 100u);
  EXPECT_EQ(c.numberOfNonDefaultValues(), 1u);
  // 1 to 37: each write finds too few values for 101 ids, the range stays
  // [0, 100]; the write at 38 finds 38 > 1.5 * 0.25 * 101 and switches.
  for (unsigned int id = 1; id < 38; ++id)
    c.set(id, value(1));
  ASSERT_EQ(probe(c).shape(), Shape::HASH);
  EXPECT_EQ(probe(c).maxIndex(), 100u);
  c.set(38, value(1));
  EXPECT_EQ(probe(c).shape(), Shape::VECT);
  EXPECT_EQ(probe(c).minIndex(), 0u);
  EXPECT_EQ(probe(c).maxIndex(), 38u);
  EXPECT_EQ(c.numberOfNonDefaultValues(), 39u);
  EXPECT_EQ(drain(c.findAll(value(2), false)), idRange(0, 38));
}

TEST_F(ContainerSwitchTest, ListWithinToleranceOfDefaultErases) {
  MutableContainer<CoordList> c;
  c.setAll(CoordList{Coord(1, 2, 3)});
  c.set(4, value(1));
  c.set(4, CoordList{Coord(1.0003f, 2, 3)});
  EXPECT_FALSE(c.hasNonDefaultValue(4));
  EXPECT_EQ(c.numberOfNonDefaultValues(), 0u);
  c.set(5, CoordList{Coord(1, 2, 2.9997f)});
  EXPECT_FALSE(c.hasNonDefaultValue(5));
  // Just outside the band it is a value of its own.
  c.set(5, CoordList{Coord(1.0004f, 2, 3)});
  EXPECT_TRUE(c.hasNonDefaultValue(5));
}

TEST_F(ContainerSwitchTest, SwitchesKeepHeldValuesInPlace) {
  MutableContainer<CoordList> c;
  c.set(0, value(1));
  const CoordList* held = &c.get(0);
  c.set(1000, value(2)); // to HASH
  ASSERT_EQ(probe(c).shape(), Shape::HASH);
  EXPECT_EQ(&c.get(0), held);
  for (unsigned int id = 1; id < 400; ++id)
    c.set(id, value(3)); // back to VECT on the way
  ASSERT_EQ(probe(c).shape(), Shape::VECT);
  EXPECT_EQ(&c.get(0), held);
  EXPECT_EQ(*held, value(1));
}

TEST_F(ContainerSwitchTest, MutableReadReachesHeldValueAndDefault) {
  MutableContainer<CoordList> c;
  c.set(3, value(1));
  bool notDefault;
  c.get(3, notDefault).push_back(Coord(9, 9, 9));
  EXPECT_EQ(c.get(3).size(), 2u);
  EXPECT_EQ(&c.get(4, notDefault), &c.getDefault());
  EXPECT_EQ(&c.get(1000), &c.getDefault());
}

TEST_F(ContainerSwitchTest, SetDefaultKeepsOwnValueEqualToNewDefault) {
  MutableContainer<CoordList> c;
  c.set(3, value(1));
  c.set(5, value(2));
  c.setDefault(value(1));
  EXPECT_TRUE(c.hasNonDefaultValue(3));
  EXPECT_EQ(c.numberOfNonDefaultValues(), 2u);
  EXPECT_EQ(c.get(4), value(1));
  // Re-storing it erases it.
  c.set(3, value(1));
  EXPECT_FALSE(c.hasNonDefaultValue(3));
  EXPECT_EQ(c.numberOfNonDefaultValues(), 1u);
}

TEST(ContainerInlineKindTest, SetDefaultEqualToDenseValueTurnsItDefault) {
  // An inline slot equal to the default is a default slot; the count says so.
  MutableContainer<double> c;
  c.set(3, 1.5);
  c.set(5, 2.5);
  c.setDefault(1.5);
  EXPECT_FALSE(c.hasNonDefaultValue(3));
  EXPECT_EQ(c.numberOfNonDefaultValues(), 1u);
  c.set(3, 1.5);
  EXPECT_EQ(c.numberOfNonDefaultValues(), 1u);
  c.set(5, 1.5);
  EXPECT_EQ(c.numberOfNonDefaultValues(), 0u);
}

TEST(ContainerInlineKindTest, AddToNumbers) {
  MutableContainer<double> c;
  c.setAll(1.0);
  c.add(4, 2.5);
  EXPECT_EQ(c.get(4), 3.5);
  c.add(4, -2.5);
  EXPECT_FALSE(c.hasNonDefaultValue(4));
  MutableContainer<int> counts;
  counts.add(7, 3);
  counts.add(7, 4);
  EXPECT_EQ(counts.get(7), 7);
}

// ---------------------------------------------------------------------------
// Value search.

struct SearchRow {
  const char* name;
  int searched; // 0: the default, 1: A, 2: B, 3: a value nobody holds
  bool equal;
  std::vector<unsigned int> dense;  // ids yielded in VECT, ascending
  std::vector<unsigned int> sparse; // ids yielded in HASH, sorted
};
class ContainerSearchTest : public testing::TestWithParam<SearchRow> {
protected:
  // Own values A at 3 and B at 7, default elsewhere; sparse when a far value
  // at 10000 pushed it into the map and was erased again.
  static void fill(MutableContainer<CoordList>& c, bool sparse) {
    c.set(3, sample<CoordList>(1));
    if (sparse) {
      c.set(10000, sample<CoordList>(1));
      c.set(10000, CoordList());
    }
    c.set(7, sample<CoordList>(2));
    ASSERT_EQ(probe(c).shape(), sparse ? Shape::HASH : Shape::VECT);
  }
  static CoordList searched(int k) { return k == 0 ? CoordList() : sample<CoordList>(k); }
};

TEST_P(ContainerSearchTest, DenseYieldsAscending) {
  const SearchRow& row = GetParam();
  MutableContainer<CoordList> c;
  fill(c, false);
  EXPECT_EQ(drain(c.findAll(searched(row.searched), row.equal)), row.dense);
}

TEST_P(ContainerSearchTest, SparseYieldsHeldIdsOnly) {
  const SearchRow& row = GetParam();
  MutableContainer<CoordList> c;
  fill(c, true);
  EXPECT_EQ(findAllSorted(c, searched(row.searched), row.equal), row.sparse);
}

const SearchRow kSearchRows[] = {
    {"DefaultEqual", 0, true, {}, {}},
    {"OtherEqual", 2, true, {7}, {7}},
    {"DefaultNotEqual", 0, false, {3, 7}, {3, 7}},
    {"OtherNotEqualIncludesDefaultSlots", 1, false, {4, 5, 6, 7}, {7}},
    {"UnheldEqual", 3, true, {}, {}},
    {"UnheldNotEqual", 3, false, {3, 4, 5, 6, 7}, {3, 7}},
};
INSTANTIATE_TEST_SUITE_P(Table, ContainerSearchTest, testing::ValuesIn(kSearchRows),
                         qvl::test::RowName());

TEST(ContainerSearch, DefaultWithEqualGivesNoIterator) {
  MutableContainer<CoordList> c;
  EXPECT_EQ(c.findAll(CoordList(), true), nullptr);
  c.set(0, sample<CoordList>(1));
  c.set(1000, sample<CoordList>(1));
  ASSERT_EQ(probe(c).shape(), Shape::HASH);
  EXPECT_EQ(c.findAll(CoordList(), true), nullptr);
  // Within the tolerance counts as the default too.
  c.setAll(CoordList{Coord(0, 0, 0)});
  EXPECT_EQ(c.findAll(CoordList{Coord(0.0002f, 0, 0)}, true), nullptr);
}

TEST(ContainerSearch, EmptyContainerIteratorsAreExhausted) {
  MutableContainer<CoordList> c;
  for (bool equal : {true, false}) {
    qvl::Iterator<unsigned int>* it = c.findAll(sample<CoordList>(1), equal);
    ASSERT_NE(it, nullptr);
    EXPECT_FALSE(it->hasNext());
    delete it;
  }
  std::unique_ptr<qvl::Iterator<unsigned int>> it(c.findAll(CoordList(), false));
  ASSERT_NE(it, nullptr);
  EXPECT_FALSE(it->hasNext());
}

TEST(ContainerSearch, MatchesWithinTolerance) {
  MutableContainer<CoordList> c;
  c.set(2, CoordList{Coord(1, 1, 1)});
  c.set(4, CoordList{Coord(1, 1, 1.0003f)});
  c.set(5, CoordList{Coord(1, 1, 1.0004f)});
  EXPECT_EQ(drain(c.findAll(CoordList{Coord(1, 1, 1)}, true)), (std::vector<unsigned int>{2, 4}));
}

TEST(ContainerSearch, NextValueCopiesOwnValuesAndDefault) {
  for (unsigned int far : {6u, 5000u}) {
    MutableContainer<CoordList> c;
    c.setAll(CoordList{Coord(7, 7, 7)});
    c.set(3, sample<CoordList>(1));
    c.set(far, sample<CoordList>(2));
    auto* it = static_cast<qvl::IteratorValue*>(c.findAll(sample<CoordList>(2), false));
    ASSERT_NE(it, nullptr);
    std::map<unsigned int, CoordList> seen;
    while (it->hasNext()) {
      qvl::TypedValueContainer<CoordList> holder;
      const unsigned int id = it->nextValue(holder);
      seen[id] = holder.value;
    }
    delete it;
    std::map<unsigned int, CoordList> expected = {{3, sample<CoordList>(1)}};
    if (far == 6) { // dense: the default slots at 4 and 5 come with a copy of the default
      expected[4] = CoordList{Coord(7, 7, 7)};
      expected[5] = CoordList{Coord(7, 7, 7)};
    }
    EXPECT_EQ(seen, expected);
  }
}

TEST(ContainerSearch, HolderKeepsItsCopyAfterIteratorAndContainer) {
  qvl::TypedValueContainer<CoordList> holder;
  {
    MutableContainer<CoordList> c;
    c.setAll(CoordList{Coord(7, 7, 7)});
    c.set(0, sample<CoordList>(1));
    c.set(2, sample<CoordList>(1));
    std::unique_ptr<qvl::IteratorValue> it(
        static_cast<qvl::IteratorValue*>(c.findAll(sample<CoordList>(1), false)));
    ASSERT_TRUE(it->hasNext());
    it->nextValue(holder);
  }
  EXPECT_EQ(holder.value, (CoordList{Coord(7, 7, 7)}));
}

TEST(ContainerSearch, IteratorDrivesThroughBaseInterface) {
  MutableContainer<double> c;
  c.set(1, 2.0);
  c.set(2, 3.0);
  c.set(9, 2.0);
  EXPECT_EQ(drain(c.findAll(2.0, true)), (std::vector<unsigned int>{1, 9}));
  EXPECT_EQ(drain(c.findAll(0.0, false)), (std::vector<unsigned int>{1, 2, 9}));
}

// ---------------------------------------------------------------------------
// Ownership: every value made is freed exactly once.

class ContainerOwnershipTest : public testing::Test {
protected:
  void SetUp() override { liveBefore = CountedValue::live(); }
  long held() const { return CountedValue::live() - liveBefore; }

  long liveBefore = 0;
};

TEST_F(ContainerOwnershipTest, ValuesAndDefaultFreedOnceAcrossSwitches) {
  const CountedValue one(1), two(2);
  liveBefore = CountedValue::live();
  {
    MutableContainer<CountedValue> c;
    EXPECT_EQ(held(), 1) << "the default";
    for (unsigned int id = 0; id < 50; ++id)
      c.set(id, one);
    EXPECT_EQ(held(), 51) << "default slots share the default";
    c.set(1000, two); // to HASH: pointers move, no copy
    ASSERT_EQ(probe(c).shape(), Shape::HASH);
    EXPECT_EQ(held(), 52);
    c.set(1000, CountedValue());
    EXPECT_EQ(held(), 51);
    c.set(20, two); // overwrite frees the old value
    EXPECT_EQ(held(), 51);
    for (unsigned int id = 50; id < 400; ++id)
      c.set(id, one); // back to VECT on the way
    ASSERT_EQ(probe(c).shape(), Shape::VECT);
    EXPECT_EQ(held(), 401);
    c.setDefault(two);
    EXPECT_EQ(held(), 401);
    c.setAll(c.get(20));
    EXPECT_EQ(held(), 1);
    c.set(3, one);
    c.set(9, one);
  }
  EXPECT_EQ(held(), 0);
}

TEST_F(ContainerOwnershipTest, SwitchesCopyNoValue) {
  const CountedValue one(1);
  MutableContainer<CountedValue> c;
  const long copiesBefore = CountedValue::copies();
  c.set(0, one);
  c.set(1000, one); // switches to HASH before storing
  for (unsigned int id = 1; id < 600; ++id)
    c.set(id, one); // switches back to VECT on the way
  ASSERT_EQ(probe(c).shape(), Shape::VECT);
  EXPECT_EQ(CountedValue::copies() - copiesBefore, 601) << "one copy per write, none per switch";
}

TEST_F(ContainerOwnershipTest, SearchOwnsOnlyItsCopy) {
  MutableContainer<CountedValue> c;
  c.set(1, CountedValue(1));
  c.set(2, CountedValue(2));
  const long withContainer = held();
  qvl::Iterator<unsigned int>* it = c.findAll(CountedValue(2), false);
  EXPECT_EQ(held(), withContainer + 1);
  delete it;
  EXPECT_EQ(held(), withContainer);
}

// ---------------------------------------------------------------------------
// A state other than VECT or HASH, forced through the field layout.

struct StateMessageRow {
  const char* name;
  void (*operation)(MutableContainer<CoordList>&);
  const char* signature;
};
#define QVL_COORDS "std::vector<qvl::Vector<float, 3, double, float> >"

const StateMessageRow kStateMessageRows[] = {
    {"Get", [](MutableContainer<CoordList>& c) { EXPECT_EQ(c.get(3), CoordList{Coord(5, 5, 5)}); },
     "typename qvl::StoredType<TYPE>::ReturnedConstValue qvl::MutableContainer<TYPE>::get("
     "unsigned int) const [with TYPE = " QVL_COORDS "; typename "
     "qvl::StoredType<TYPE>::ReturnedConstValue = const " QVL_COORDS "&]"},
    {"GetWithFlag",
     [](MutableContainer<CoordList>& c) {
       bool notDefault = true;
       EXPECT_EQ(c.get(3, notDefault), CoordList{Coord(5, 5, 5)});
       EXPECT_FALSE(notDefault);
     },
     "typename qvl::StoredType<TYPE>::ReturnedValue qvl::MutableContainer<TYPE>::get(unsigned "
     "int, bool&) const [with TYPE = " QVL_COORDS "; typename "
     "qvl::StoredType<TYPE>::ReturnedValue = " QVL_COORDS "&]"},
    {"Set", [](MutableContainer<CoordList>& c) { c.set(4, sample<CoordList>(2)); },
     "void qvl::MutableContainer<TYPE>::set(unsigned int, typename "
     "qvl::StoredType<TYPE>::ReturnedConstValue) [with TYPE = " QVL_COORDS "; typename "
     "qvl::StoredType<TYPE>::ReturnedConstValue = const " QVL_COORDS "&]"},
    {"Erase", [](MutableContainer<CoordList>& c) { c.set(3, CoordList{Coord(5, 5, 5)}); },
     "void qvl::MutableContainer<TYPE>::set(unsigned int, typename "
     "qvl::StoredType<TYPE>::ReturnedConstValue) [with TYPE = " QVL_COORDS "; typename "
     "qvl::StoredType<TYPE>::ReturnedConstValue = const " QVL_COORDS "&]"},
    {"FindAll",
     [](MutableContainer<CoordList>& c) {
       EXPECT_EQ(c.findAll(sample<CoordList>(2), false), nullptr);
     },
     "qvl::IteratorValue* qvl::MutableContainer<TYPE>::findAllValues(typename "
     "qvl::StoredType<TYPE>::ReturnedConstValue, bool) const [with TYPE = " QVL_COORDS
     "; typename qvl::StoredType<TYPE>::ReturnedConstValue = const " QVL_COORDS "&]"},
};

class ContainerStateMessageTest : public testing::TestWithParam<StateMessageRow> {
protected:
  void SetUp() override { qvl::setErrorStream(&errors); }
  void TearDown() override { qvl::setErrorStream(nullptr); }

  std::ostringstream errors;
};

TEST_P(ContainerStateMessageTest, ReportsAndAnswersNeutrally) {
  const StateMessageRow& row = GetParam();
  MutableContainer<CoordList> c;
  c.setAll(CoordList{Coord(5, 5, 5)});
  c.set(3, sample<CoordList>(1));
  ContainerProbe<CoordList>::forceState(c, 7);
  row.operation(c);
  ContainerProbe<CoordList>::forceState(c, 0);
  EXPECT_EQ(errors.str(), std::string(row.signature) + "unexpected state value (serious bug)\n");
  // Nothing was stored or erased meanwhile.
  EXPECT_EQ(c.get(3), sample<CoordList>(1));
  EXPECT_EQ(c.get(4), (CoordList{Coord(5, 5, 5)}));
  EXPECT_EQ(c.numberOfNonDefaultValues(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Operations, ContainerStateMessageTest,
                         testing::ValuesIn(kStateMessageRows), qvl::test::RowName());

TEST(ContainerStateMessage, EmptyRangeReadsWithoutReport) {
  std::ostringstream errors;
  qvl::setErrorStream(&errors);
  MutableContainer<CoordList> c;
  ContainerProbe<CoordList>::forceState(c, 7);
  EXPECT_EQ(c.get(3), CoordList());
  ContainerProbe<CoordList>::forceState(c, 0);
  qvl::setErrorStream(nullptr);
  EXPECT_EQ(errors.str(), "");
}

TEST(ContainerStateMessage, CompressAndSetAllAndDestructor) {
  std::ostringstream errors;
  qvl::setErrorStream(&errors);
  const long liveBefore = CountedValue::live();
  qvl::DoubleEndedVector<CountedValue*>* abandoned = nullptr;
  {
    MutableContainer<CountedValue> c;
    c.set(0, CountedValue(1));
    abandoned = probe(c).fields().vData;
    ContainerProbe<CountedValue>::forceState(c, 7);
    c.set(50, CountedValue(2)); // the density check reports, then set does
    c.setAll(CountedValue(3));  // reports; replaces the default all the same
    EXPECT_EQ(probe(c).shape(), Shape::VECT);
    EXPECT_EQ(c.get(0), CountedValue(3));
    EXPECT_EQ(c.numberOfNonDefaultValues(), 0u);
  }
  qvl::setErrorStream(nullptr);
  // setAll abandons the sequence with the value at 0 in it, and frees the
  // default it replaced; the container then frees the new default.
  ASSERT_NE(abandoned, nullptr);
  ASSERT_EQ(abandoned->size(), 1u);
  EXPECT_EQ(CountedValue::live() - liveBefore, 1);
  delete (*abandoned)[0];
  delete abandoned;
  EXPECT_EQ(CountedValue::live(), liveBefore);
  const std::string text = errors.str();
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u) << text;
  EXPECT_EQ(lines[0].rfind("void qvl::MutableContainer<TYPE>::compress(unsigned int, unsigned "
                           "int, unsigned int) [with TYPE = qvl::test::CountedValue]",
                           0),
            0u)
      << lines[0];
  EXPECT_EQ(lines[1].rfind("void qvl::MutableContainer<TYPE>::set(", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("void qvl::MutableContainer<TYPE>::setAll(", 0), 0u) << lines[2];
  for (const std::string& line : lines)
    EXPECT_TRUE(line.ends_with("unexpected state value (serious bug)")) << line;
}

TEST(ContainerStateMessage, DestructorReportsAndFreesDefault) {
  std::ostringstream errors;
  qvl::setErrorStream(&errors);
  const long liveBefore = CountedValue::live();
  alignas(
      MutableContainer<CountedValue>) unsigned char storage[sizeof(MutableContainer<CountedValue>)];
  auto* c = new (storage) MutableContainer<CountedValue>();
  // The sequence itself stays reachable through the layout, to be freed here.
  auto* slots = probe(*c).fields().vData;
  ContainerProbe<CountedValue>::forceState(*c, 7);
  c->~MutableContainer();
  delete slots;
  qvl::setErrorStream(nullptr);
  EXPECT_EQ(CountedValue::live(), liveBefore) << "the default is freed";
  EXPECT_EQ(errors.str(), "qvl::MutableContainer<TYPE>::~MutableContainer() [with TYPE = "
                          "qvl::test::CountedValue]unexpected state value (serious bug)\n");
}

// ---------------------------------------------------------------------------
// Randomized differential test against a plain model: a std::map of the own
// values plus a default.

// Bitwise equality of coordinate lists: the container must hand back exactly
// what was written, not just something within the tolerance.
bool sameBits(const CoordList& a, const CoordList& b) {
  // memcmp must not see the null data() of an empty list, even for no bytes.
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Coord)) == 0);
}
bool sameBits(const CountedValue& a, const CountedValue& b) {
  return a == b;
}

template <typename T>
struct ReferenceModel {
  std::map<unsigned int, T> own;
  T defaultValue{};

  void set(unsigned int id, const T& value) {
    if (value == defaultValue)
      own.erase(id);
    else
      own.insert_or_assign(id, value);
  }
  void setAll(const T& value) {
    own.clear();
    defaultValue = value;
  }
  std::vector<unsigned int> idsDifferingFrom(const T& value) const {
    std::vector<unsigned int> ids;
    for (const auto& [id, held] : own)
      if (!(held == value))
        ids.push_back(id);
    return ids;
  }
};

// Values written by the random runs: some equal to others within the
// coordinate tolerance, so that "equal to the default" is exercised both ways.
std::vector<CoordList> coordPool() {
  return {CoordList(),         {Coord(0, 0, 0)},       {Coord(0.0002f, 0, 0)},
          {Coord(1, 2, 3)},    {Coord(1.0001f, 2, 3)}, {Coord(1, 2, 3), Coord(4, 5, 6)},
          sample<CoordList>(3)};
}
std::vector<CountedValue> countedPool() {
  std::vector<CountedValue> pool;
  for (int k = 0; k < 6; ++k)
    pool.emplace_back(k);
  return pool;
}

template <typename T>
class DifferentialRun {
public:
  DifferentialRun(std::vector<T> pool, unsigned int seed) : pool(std::move(pool)), random(seed) {}

  // One random operation on both the container and the model, on an id drawn
  // from [first, first + width).
  void step(unsigned int first, unsigned int width, unsigned int eraseOutOf100) {
    const unsigned int id = first + pick(width);
    const unsigned int roll = pick(10000);
    if (roll < 2) {
      const T value = pool[pick(pool.size())];
      container.setAll(value);
      model.setAll(value);
    } else if (roll < 4) {
      // Fed with a value read from the container itself.
      const T value = container.get(id);
      container.setAll(container.get(id));
      model.setAll(value);
    } else if (roll < 8) {
      const T& value = pool[pick(pool.size())];
      container.setDefault(value);
      model.defaultValue = value;
    } else if (roll % 100 < eraseOutOf100) {
      container.set(id, model.defaultValue);
      model.set(id, model.defaultValue);
    } else {
      const T& value = pool[pick(pool.size())];
      container.set(id, value);
      model.set(id, value);
    }
    lastId = id;
    noteShape();
  }

  void checkId(unsigned int id) const { checkId(id, model.own.find(id)); }
  // found is model.own.find(id).
  void checkId(unsigned int id, typename std::map<unsigned int, T>::const_iterator found) const {
    const bool own = found != model.own.end() && found->first == id;
    const T& expected = own ? found->second : model.defaultValue;
    ASSERT_TRUE(sameBits(container.get(id), expected)) << "id " << id;
    bool notDefault = !own;
    ASSERT_TRUE(sameBits(container.get(id, notDefault), expected)) << "id " << id;
    ASSERT_EQ(notDefault, own) << "id " << id;
  }
  void checkTouched() const {
    checkId(lastId);
    ASSERT_EQ(container.numberOfNonDefaultValues(), model.own.size());
  }

  // Every id of [0, width) and every search agree with the model.
  void checkAll(unsigned int width) const {
    ASSERT_EQ(container.numberOfNonDefaultValues(), model.own.size());
    auto held = model.own.begin();
    for (unsigned int id = 0; id < width; ++id) {
      while (held != model.own.end() && held->first < id)
        ++held;
      checkId(id, held);
    }
    for (held = model.own.lower_bound(width); held != model.own.end(); ++held)
      checkId(held->first, held);
    ASSERT_EQ(findAllSorted(container, model.defaultValue, false),
              model.idsDifferingFrom(model.defaultValue));
    const T& searched = pool[pick(pool.size())];
    if (searched == model.defaultValue) {
      ASSERT_EQ(container.findAll(searched, true), nullptr);
    } else {
      std::vector<unsigned int> equal;
      for (const auto& [id, held] : model.own)
        if (held == searched)
          equal.push_back(id);
      ASSERT_EQ(findAllSorted(container, searched, true), equal);
    }
    ASSERT_EQ(findAllSorted(container, searched, false), idsDifferingInSearchedRange(searched));
  }

  const MutableContainer<T>& values() const { return container; }
  const ReferenceModel<T>& reference() const { return model; }
  unsigned int switchesToHash() const { return toHash; }
  unsigned int switchesToVect() const { return toVect; }

private:
  unsigned int pick(std::size_t bound) const {
    return std::uniform_int_distribution<unsigned int>(0, unsigned(bound) - 1)(random);
  }

  void noteShape() {
    const Shape now = probe(container).shape();
    if (now != shape)
      ++(now == Shape::HASH ? toHash : toVect);
    shape = now;
  }

  // With equal false, the dense search examines every id of its range, the
  // sparse one only the ids with a value of their own.
  std::vector<unsigned int> idsDifferingInSearchedRange(const T& searched) const {
    if (probe(container).shape() == Shape::HASH)
      return model.idsDifferingFrom(searched);
    std::vector<unsigned int> ids;
    if (probe(container).minIndex() == NO_ID)
      return ids;
    auto held = model.own.begin();
    for (unsigned int id = probe(container).minIndex(); id <= probe(container).maxIndex(); ++id) {
      while (held != model.own.end() && held->first < id)
        ++held;
      const bool own = held != model.own.end() && held->first == id;
      if (!((own ? held->second : model.defaultValue) == searched))
        ids.push_back(id);
    }
    return ids;
  }

  std::vector<T> pool;
  mutable std::mt19937 random;
  MutableContainer<T> container;
  ReferenceModel<T> model;
  unsigned int lastId = 0;
  Shape shape = Shape::VECT;
  unsigned int toHash = 0;
  unsigned int toVect = 0;
};

// Phases alternate between filling and emptying a small id space, so that the
// container crosses both thresholds again and again; every id and every search
// is checked after every step.
TEST(ContainerDifferential, SmallIdSpaceCheckedAfterEveryStep) {
  constexpr unsigned int SPACE = 32;
  constexpr int STEPS = 1000000;
  DifferentialRun<CoordList> run(coordPool(), 20261222);
  std::mt19937 phases(7);
  for (int done = 0; done < STEPS;) {
    const unsigned int eraseOutOf100 = phases() % 2 == 0 ? 15 : 85;
    const int length = 20 + int(phases() % 200);
    for (int k = 0; k < length && done < STEPS; ++k, ++done) {
      run.step(0, SPACE, eraseOutOf100);
      ASSERT_NO_FATAL_FAILURE(run.checkAll(SPACE)) << "after step " << done;
    }
  }
  EXPECT_GT(run.switchesToHash(), 1000u);
  EXPECT_GT(run.switchesToVect(), 1000u);
}

// Wide and narrow windows anywhere in a large id space, with a counting value
// kind: the touched id and the count after every step, everything now and
// then, and exactly one live value per held id plus the default throughout.
TEST(ContainerDifferential, WideIdSpaceWithCountedValues) {
  constexpr int STEPS = 400000;
  const long liveBefore = CountedValue::live();
  {
    const std::vector<CountedValue> pool = countedPool();
    const long poolAndDefault = CountedValue::live() - liveBefore + long(pool.size()) + 2;
    DifferentialRun<CountedValue> run(pool, 99);
    std::mt19937 phases(11);
    const unsigned int widths[] = {12, 40, 300, 5000, 200000};
    for (int done = 0; done < STEPS;) {
      const unsigned int width = widths[phases() % 5];
      const unsigned int first = phases() % 1000000;
      const unsigned int eraseOutOf100 = phases() % 3 == 0 ? 80 : 10;
      const int length = 50 + int(phases() % 3000);
      for (int k = 0; k < length && done < STEPS; ++k, ++done) {
        run.step(first, width, eraseOutOf100);
        ASSERT_NO_FATAL_FAILURE(run.checkTouched()) << "after step " << done;
        ASSERT_EQ(CountedValue::live() - liveBefore,
                  poolAndDefault + long(run.reference().own.size()) * 2)
            << "held values, in the container and the model, plus two pools and two defaults";
      }
      ASSERT_NO_FATAL_FAILURE(run.checkAll(1000));
    }
    EXPECT_GT(run.switchesToHash(), 20u);
    EXPECT_GT(run.switchesToVect(), 20u);
  }
  EXPECT_EQ(CountedValue::live(), liveBefore);
}

} // namespace
