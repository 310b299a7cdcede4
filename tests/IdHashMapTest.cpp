/*
 * Checks the hash map from 32-bit ids to values, first with small fixed cases and then with long
 * random runs. The fixed tests cover insertion, erasure, reserving and the extreme keys. The
 * random runs apply each operation to the map and to a std::unordered_map and compare the results,
 * so the standard container defines what is right. Since hash order is arbitrary, whole contents
 * are compared as lists sorted by key.
 */
#include <quorvel/IdHashMap.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

using Map = qvl::IdHashMap<int>;

// The map's entries, sorted by key.
std::vector<std::pair<uint32_t, int>> contents(const Map& map) {
  std::vector<std::pair<uint32_t, int>> entries;
  for (Map::ConstIterator it = map.begin(); it != map.end(); ++it)
    entries.emplace_back(it.key(), it.value());
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::vector<std::pair<uint32_t, int>> contents(const std::unordered_map<uint32_t, int>& model) {
  std::vector<std::pair<uint32_t, int>> entries(model.begin(), model.end());
  std::sort(entries.begin(), entries.end());
  return entries;
}

TEST(IdHashMap, InsertFindErase) {
  Map map;
  bool inserted = false;
  // The call returns a reference to the value and sets inserted either way. Key 7 is new, so 70 is
  // stored; the next call finds it and adds 1, giving 71.
  map.findOrInsert(7, inserted) = 70;
  EXPECT_TRUE(inserted);
  map.findOrInsert(7, inserted) += 1;
  EXPECT_FALSE(inserted);
  ASSERT_NE(map.find(7), nullptr);
  EXPECT_EQ(*map.find(7), 71);
  EXPECT_EQ(map.find(8), nullptr);
  EXPECT_EQ(map.size(), 1u);

  int erased = -1;
  EXPECT_FALSE(map.erase(8, erased));
  EXPECT_EQ(erased, -1) << "untouched when nothing is erased";
  EXPECT_TRUE(map.erase(7, erased));
  EXPECT_EQ(erased, 71);
  EXPECT_EQ(map.find(7), nullptr);
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.begin(), map.end());
}

TEST(IdHashMap, ReserveKeepsEntriesAndAvoidsGrowth) {
  Map map;
  bool inserted;
  for (uint32_t key = 0; key < 10; ++key)
    map.findOrInsert(key * 1000, inserted) = int(key);
  map.reserve(5000);
  const std::size_t reserved = map.capacity();
  // Three quarters of the capacity must hold the reserved number: 8192 slots, for example, would
  // allow 8192 - 2048 = 6144 entries. The 4990 insertions that follow must then leave the capacity
  // alone.
  EXPECT_GE(reserved - reserved / 4, 5000u);
  for (uint32_t key = 10; key < 5000; ++key)
    map.findOrInsert(key * 1000, inserted) = int(key);
  EXPECT_EQ(map.capacity(), reserved);
  for (uint32_t key = 0; key < 5000; ++key)
    ASSERT_EQ(*map.find(key * 1000), int(key));
}

TEST(IdHashMap, ExtremeIdsAreKeys) {
  Map map;
  bool inserted;
  // Neither end of the 32-bit range may serve as an internal mark for an empty slot, as both are
  // valid keys.
  map.findOrInsert(0xFFFFFFFF, inserted) = 1;
  map.findOrInsert(0, inserted) = 2;
  EXPECT_EQ(*map.find(0xFFFFFFFF), 1);
  EXPECT_EQ(*map.find(0), 2);
  EXPECT_EQ(map.find(0xFFFFFFFE), nullptr);
  EXPECT_EQ(contents(map), (std::vector<std::pair<uint32_t, int>>{{0, 2}, {0xFFFFFFFF, 1}}));
  int erased = 0;
  EXPECT_TRUE(map.erase(0xFFFFFFFF, erased));
  EXPECT_EQ(erased, 1);
  EXPECT_EQ(contents(map), (std::vector<std::pair<uint32_t, int>>{{0, 2}}));
}

struct ChurnRow {
  const char* name;
  uint32_t keyRange; // keys drawn from [0, keyRange) times stride
  uint32_t stride;   // strided ids probe the hash's spreading
  unsigned maxSize;  // the run inserts while below, erases more above
  int steps;
};

// GoogleTest finds this by argument-dependent look-up and prints the row's name instead of its raw
// bytes.
void PrintTo(const ChurnRow& row, std::ostream* os) {
  *os << row.name;
}

class IdHashMapChurnTest : public testing::TestWithParam<ChurnRow> {};

// Random insertions and erasures against std::unordered_map; after every step
// the touched key agrees, and now and then every key of the range and the
// iteration do.
TEST_P(IdHashMapChurnTest, AgreesWithUnorderedMap) {
  const ChurnRow& row = GetParam();
  // The seed depends on the row alone, so a failing step comes back at the same place in the next
  // run.
  std::mt19937 random(row.keyRange * 31 + row.stride);
  Map map;
  std::unordered_map<uint32_t, int> model;
  for (int step = 0; step < row.steps; ++step) {
    const uint32_t key = (random() % row.keyRange) * row.stride;
    // Below maxSize two draws in three insert; from there on one in three does. This pulls the
    // size towards maxSize and keeps both operations frequent around it.
    const bool insert = model.size() < row.maxSize ? random() % 3 != 0 : random() % 3 == 0;
    if (insert) {
      bool inserted;
      map.findOrInsert(key, inserted) = step;
      // The model is asked before it is updated on the next line; the other way round, the key
      // would already be present.
      ASSERT_EQ(inserted, model.count(key) == 0) << "step " << step;
      model[key] = step;
    } else {
      int erased = -1;
      const auto found = model.find(key);
      ASSERT_EQ(map.erase(key, erased), found != model.end()) << "step " << step;
      if (found != model.end()) {
        ASSERT_EQ(erased, found->second);
        model.erase(found);
      }
    }
    ASSERT_EQ(map.size(), model.size());
    const int* held = map.find(key);
    ASSERT_EQ(held != nullptr, model.count(key) == 1) << "step " << step;
    // Every key of the range about once per hundred steps of the run.
    if (step % std::max<uint32_t>(97, row.keyRange / 10) == 0) {
      // The interval is at least 97 steps and otherwise a tenth of the range: 97 for 60 keys, 500
      // for 5000, 10000 for 100000. That keeps the cost of these full scans bounded.
      for (uint32_t k = 0; k < row.keyRange; ++k) {
        const int* value = map.find(k * row.stride);
        const auto expected = model.find(k * row.stride);
        ASSERT_EQ(value != nullptr, expected != model.end()) << "key " << k * row.stride;
        if (value != nullptr) {
          ASSERT_EQ(*value, expected->second);
        }
      }
      ASSERT_EQ(contents(map), contents(model));
    }
  }
}

const ChurnRow kChurnRows[] = {
    // Two groups kept almost full: insertions overflow into the other group,
    // wrapping around the end, and erasures leave overflow marks behind.
    {"FullTableChurns", 60, 1, 26, 200000},
    {"SmallTable", 40, 1, 12, 200000},
    {"GrowsAndShrinksThroughRehashes", 5000, 1, 3000, 300000},
    {"StridedIds", 3000, 1 << 12, 2000, 200000},
    {"SparseIds", 100000, 37, 20000, 200000},
};
INSTANTIATE_TEST_SUITE_P(Rows, IdHashMapChurnTest, testing::ValuesIn(kChurnRows),
                         [](const testing::TestParamInfo<ChurnRow>& info) {
                           // The name becomes part of the test's name, so rows need distinct names
                           // made of letters, digits and underscores.
                           return std::string(info.param.name);
                         });

} // namespace
