// SPDX-License-Identifier: Apache-2.0
// The polygon glyph module as a host sees it: loaded with dlopen, reached
// through the plug-in registry only.
#include <quorvel/Glyph.h>
#include <quorvel/PluginLister.h>

#include "support/TableRows.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace {

using qvl::Coord;

// The registry key for each look-up below and the expected result of name(). kIdentityCases spells
// the same text as a literal, so a new name has to be entered in both places.
const std::string kGlyphName = "2D - Polygon";

// The module, loaded once per process, and how many factories its loading
// registered.
struct LoadedModule {
  // Null when dlopen failed, which SetUp turns into a fatal failure. The handle stays open for the
  // rest of the process, so the code behind the created glyphs remains mapped.
  void* handle = nullptr;
  unsigned int registrations = 0;
};

// The function-local static runs the lambda on the first call and keeps its result, so the
// registration count comes from the first load, whichever test happens to run first.
const LoadedModule& polygonModule() {
  static const LoadedModule loaded = [] {
    LoadedModule module;
    // Static initialisers of the module run inside dlopen, so the counter has to be read before
    // it. The difference leaves out factories that were registered earlier.
    const unsigned int before = qvl::PluginLister::registrationCount();
    // RTLD_NOW resolves the symbols at once, so a missing one makes dlopen fail here and not in
    // the middle of a test. RTLD_LOCAL keeps the module's symbols out of the global scope.
    module.handle = dlopen(QVL_POLYGON_GLYPH_MODULE, RTLD_NOW | RTLD_LOCAL);
    module.registrations = qvl::PluginLister::registrationCount() - before;
    return module;
  }();
  return loaded;
}

// Creates a glyph by way of the registry and passes ownership to the caller. The result is null
// when the registry returns nothing or returns a plug-in that is no Glyph.
std::unique_ptr<qvl::Glyph> createGlyph(qvl::PluginContext* context) {
  qvl::Plugin* plugin = qvl::PluginLister::getPluginObject(kGlyphName, context);
  // A null plugin casts to null as well, so both failures take the branch below. There, deleting
  // null does nothing, while a plug-in of another type is freed.
  auto* glyph = dynamic_cast<qvl::Glyph*>(plugin);
  if (glyph == nullptr)
    delete plugin;
  return std::unique_ptr<qvl::Glyph>(glyph);
}

class PolygonGlyphTest : public testing::Test {
protected:
  void SetUp() override {
    // polygonModule() has to run before createGlyph, because loading the module is what registers
    // the factory. A fatal failure in SetUp keeps the test body from running with a null glyph.
    ASSERT_NE(polygonModule().handle, nullptr) << dlerror();
    glyph = createGlyph(&context);
    ASSERT_NE(glyph, nullptr) << "the registry makes no glyph named " << kGlyphName;
  }

  // Declared before glyph, so it is destroyed after it: the glyph was created with a pointer to
  // this context.
  qvl::GlyphContext context;
  std::unique_ptr<qvl::Glyph> glyph;
};

TEST_F(PolygonGlyphTest, LoadingRegistersExactlyOneFactory) {
  EXPECT_EQ(polygonModule().registrations, 1u);
  const std::vector<std::string> names = qvl::PluginLister::availablePlugins();
  EXPECT_EQ(std::count(names.begin(), names.end(), kGlyphName), 1);
}

// dlopen on a module that is already loaded returns the same handle, raises its reference count
// and does not run the static initialisers again. The dlclose at the end gives back that one
// reference, and the first handle keeps the module loaded.
TEST_F(PolygonGlyphTest, LoadingAgainRegistersNothing) {
  const unsigned int before = qvl::PluginLister::registrationCount();
  void* again = dlopen(QVL_POLYGON_GLYPH_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_EQ(again, polygonModule().handle);
  EXPECT_EQ(qvl::PluginLister::registrationCount(), before);
  dlclose(again);
}

// Whether address lies in the file loaded as handle.
bool definedIn(void* handle, const void* address) {
  link_map* module = nullptr;
  Dl_info where;
  // The two calls report failure in opposite ways: dlinfo returns 0 on success, dladdr returns 0
  // when no loaded object contains the address.
  if (dlinfo(handle, RTLD_DI_LINKMAP, &module) != 0 || dladdr(address, &where) == 0)
    return false;
  return where.dli_fbase == reinterpret_cast<void*>(module->l_addr);
}

TEST_F(PolygonGlyphTest, ModuleExportsNoSymbolOfItsOwn) {
  void* handle = polygonModule().handle;
  // dlsym on a handle searches the module and then its dependencies, so null means that none of
  // them exports the name.
  EXPECT_EQ(dlsym(handle, "PolygonGlyphFactoryInitializer"), nullptr);
  // The module's category names are its own: a look-up finds the rendering
  // library's copy instead.
  void* category = dlsym(handle, "_ZN3qvl14GLYPH_CATEGORYB5cxx11E");
  ASSERT_NE(category, nullptr);
  // Because dlsym also searches the dependencies, finding the symbol does not tell who defines it.
  // The address has to be traced back to its file.
  EXPECT_FALSE(definedIn(handle, category));
  EXPECT_EQ(dlsym(handle, "_ZN3qvl18ALGORITHM_CATEGORYB5cxx11E"), nullptr);
  // The glyph's code, on the other hand, is the module's.
  const void* glyphTable = *reinterpret_cast<void* const*>(glyph.get());
  // The first word of a polymorphic object is its virtual table pointer under the Itanium C++ ABI,
  // and that table lies in the file that defines the class.
  EXPECT_TRUE(definedIn(handle, glyphTable));
}

TEST_F(PolygonGlyphTest, EachCreationGivesADistinctGlyph) {
  std::unique_ptr<qvl::Glyph> other = createGlyph(&context);
  ASSERT_NE(other, nullptr);
  // Both glyphs are alive at this point, so equal addresses could not come from reused memory.
  EXPECT_NE(other.get(), glyph.get());
  // Handing out the registry's own information object would let the unique_ptr delete it. The cast
  // brings both sides to the same base pointer type.
  EXPECT_NE(static_cast<const qvl::Plugin*>(other.get()),
            qvl::PluginLister::pluginInformation(kGlyphName));
}

TEST_F(PolygonGlyphTest, DeletingOneGlyphLeavesAnotherUsable) {
  std::unique_ptr<qvl::Glyph> other = createGlyph(&context);
  ASSERT_NE(other, nullptr);
  // The fixture's glyph goes first. Anything the two instances shared and the first one freed
  // would show in the calls that follow.
  glyph.reset();
  EXPECT_EQ(other->name(), kGlyphName);
  EXPECT_EQ(other->id(), 29);
  qvl::BoundingBox box;
  other->getIncludeBoundingBox(box, qvl::node(0));
  EXPECT_EQ(box[1], Coord(0.5f, 0.5f, 0.5f));
  // The anchor is the vector times 0.5 / 2, its largest component being 2, which gives (0.5, 0,
  // 0).
  EXPECT_EQ(other->getAnchor(Coord(2, 0, 0)), Coord(0.5f, 0, 0));
}

TEST_F(PolygonGlyphTest, NullContextIsAccepted) {
  std::unique_ptr<qvl::Glyph> bare = createGlyph(nullptr);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->name(), kGlyphName);
}

TEST_F(PolygonGlyphTest, IdentifiesItselfAsGlyph29) {
  EXPECT_EQ(glyph->id(), 29);
}

TEST_F(PolygonGlyphTest, RendersNoLabel) {
  EXPECT_FALSE(glyph->renderLabel());
}

// Rows print as their names.
using qvl::test::PrintTo;

// Every text the host reads from a polygon glyph, through the registry's own
// information object and through a glyph it created.
struct IdentityCase {
  const char* name;
  // Takes a const reference, so one row can read both a created glyph and the registry's const
  // information object.
  std::function<std::string(const qvl::Glyph&)> read;
  std::string expected;
};

// The release texts and their parts are separate rows: "1.0" goes with Major "1" and Minor "0",
// "5.0.0" with QuorvelMajor "5" and QuorvelMinor "0". A new release number has to be entered in
// each row it touches.
const IdentityCase kIdentityCases[] = {
    {"Name", [](const qvl::Glyph& g) { return g.name(); }, "2D - Polygon"},
    {"Category", [](const qvl::Glyph& g) { return g.category(); }, "Node shape"},
    {"Icon", [](const qvl::Glyph& g) { return g.icon(); },
     ":/quorvel/gui/icons/32/plugin_glyph.png"},
    {"Group", [](const qvl::Glyph& g) { return g.group(); }, ""},
    {"GetGroup", [](const qvl::Glyph& g) { return g.getGroup(); }, ""},
    {"Date", [](const qvl::Glyph& g) { return g.date(); }, "01/07/09"},
    {"Info", [](const qvl::Glyph& g) { return g.info(); }, "Polygon"},
    {"Release", [](const qvl::Glyph& g) { return g.release(); }, "1.0"},
    {"QuorvelRelease", [](const qvl::Glyph& g) { return g.quorvelRelease(); }, "5.0.0"},
    {"Major", [](const qvl::Glyph& g) { return g.major(); }, "1"},
    {"Minor", [](const qvl::Glyph& g) { return g.minor(); }, "0"},
    {"QuorvelMajor", [](const qvl::Glyph& g) { return g.quorvelMajor(); }, "5"},
    {"QuorvelMinor", [](const qvl::Glyph& g) { return g.quorvelMinor(); }, "0"},
    {"ProgrammingLanguage", [](const qvl::Glyph& g) { return g.programmingLanguage(); }, "C++"},
};

class PolygonGlyphIdentityTest : public PolygonGlyphTest,
                                 public testing::WithParamInterface<IdentityCase> {};

TEST_P(PolygonGlyphIdentityTest, CreatedGlyph) {
  EXPECT_EQ(GetParam().read(*glyph), GetParam().expected);
}

// The information object is read in place and not deleted, unlike the glyphs from createGlyph,
// which belong to the test.
TEST_P(PolygonGlyphIdentityTest, RegistryInformation) {
  const auto* information =
      dynamic_cast<const qvl::Glyph*>(qvl::PluginLister::pluginInformation(kGlyphName));
  ASSERT_NE(information, nullptr);
  EXPECT_EQ(GetParam().read(*information), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(PolygonGlyph, PolygonGlyphIdentityTest, testing::ValuesIn(kIdentityCases),
                         qvl::test::RowName());

// Compares the texts of two glyphs, one made with a context and one without, so the text may not
// depend on the instance or its context.
TEST_F(PolygonGlyphTest, AuthorIsAFixedText) {
  const std::string author = glyph->author();
  EXPECT_FALSE(author.empty());
  EXPECT_EQ(createGlyph(nullptr)->author(), author);
}

// The include and the text box are the unit cube for every node, valid or
// not, held by a graph or not; whatever the box held before is overwritten.
class PolygonGlyphBoxTest : public PolygonGlyphTest,
                            public testing::WithParamInterface<unsigned int> {};

TEST_P(PolygonGlyphBoxTest, IncludeAndTextBoxesAreTheUnitCube) {
  const qvl::node n(GetParam());
  const Coord minimum(-0.5f, -0.5f, -0.5f), maximum(0.5f, 0.5f, 0.5f);
  // Both methods have the same signature, so a pointer to member lets one body check the two of
  // them.
  for (auto fill : {&qvl::Glyph::getIncludeBoundingBox, &qvl::Glyph::getTextBoundingBox}) {
    // The starting box lies wholly outside the unit cube. A method that merely grew it to include
    // the cube would leave the maximum at 9.
    qvl::BoundingBox box(Coord(7, 7, 7), Coord(9, 9, 9));
    ((*glyph).*fill)(box, n);
    for (unsigned int i = 0; i < 3; ++i) {
      EXPECT_EQ(box[0][i], minimum[i]);
      EXPECT_EQ(box[1][i], maximum[i]);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PolygonGlyph, PolygonGlyphBoxTest,
                         testing::Values(0u, 1u, 12345u, UINT_MAX - 1, UINT_MAX),
                         [](const testing::TestParamInfo<unsigned int>& info) {
                           // UINT_MAX gets a name of its own; the other ids are spelled out, so
                           // 12345 becomes Node12345. The names have to be unique within the
                           // suite.
                           return info.param == UINT_MAX ? std::string("InvalidNode")
                                                         : "Node" + std::to_string(info.param);
                         });

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Doubling this value overflows to infinity in float arithmetic, so an anchor computed as vector /
// (2 * largest) would return zeros for the Huge row.
constexpr float kHuge = std::numeric_limits<float>::max();

struct AnchorCase {
  const char* name;
  Coord vector;
  Coord expected;
};

// Expected values are the vector times 0.5 / m, where m is the largest magnitude among its
// components. For (-4, 2, 1), m is 4 and the factor 0.125, giving (-0.5, 0.25, 0.125). The zero
// vector has no such factor and comes back unchanged. A NaN in y is passed over when m is chosen:
// (1, NaN, 2) uses m = 2.
const AnchorCase kAnchorCases[] = {
    {"Zero", {0, 0, 0}, {0, 0, 0}},
    {"AlongX", {2, 1, 0}, {0.5f, 0.25f, 0}},
    {"NegativeX", {-4, 2, 1}, {-0.5f, 0.25f, 0.125f}},
    {"NegativeY", {0, -3, 0}, {0, -0.5f, 0}},
    {"Diagonal", {1, 1, 1}, {0.5f, 0.5f, 0.5f}},
    {"LargestIsZ", {1, -2, -8}, {0.0625f, -0.125f, -0.5f}},
    {"OnTheBoundary", {0.5f, 0.1f, 0}, {0.5f, 0.1f, 0}},
    {"Tiny", {1e-30f, -5e-31f, 0}, {0.5f, -0.25f, 0}},
    {"Huge", {kHuge, -kHuge / 2, 0}, {0.5f, -0.25f, 0}},
    {"NegativeZero", {-0.0f, 0, 0}, {-0.0f, 0, 0}},
    {"NaNXIsReturnedAsIs", {kNaN, 4, 2}, {kNaN, 4, 2}},
    {"NaNYScalesByTheOthers", {1, kNaN, 2}, {0.25f, kNaN, 0.5f}},
};

class PolygonGlyphAnchorTest : public PolygonGlyphTest,
                               public testing::WithParamInterface<AnchorCase> {};

TEST_P(PolygonGlyphAnchorTest, RayLeavesTheUnitCube) {
  const Coord anchor = glyph->getAnchor(GetParam().vector);
  for (unsigned int i = 0; i < 3; ++i) {
    const float expected = GetParam().expected[i];
    // NaN compares unequal even to itself, so an expected NaN needs its own check.
    if (std::isnan(expected))
      EXPECT_TRUE(std::isnan(anchor[i])) << "component " << i;
    else
      EXPECT_FLOAT_EQ(anchor[i], expected) << "component " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(PolygonGlyph, PolygonGlyphAnchorTest, testing::ValuesIn(kAnchorCases),
                         qvl::test::RowName());

// The host's anchor body takes node centre, size and rotation into glyph space
// and asks the glyph's own anchor.
TEST_F(PolygonGlyphTest, HostAnchorUsesTheGlyphAnchor) {
  // The offset (10, 2, 0) divided by the size (4, 2, 1) is (2.5, 1, 0) in glyph space. The glyph's
  // anchor scales it by 0.5 / 2.5 to (0.5, 0.2, 0). Multiplied by the size and moved back to the
  // centre, that is (12, 10.4, 0).
  const Coord anchor = glyph->getAnchor(Coord(10, 10, 0), Coord(20, 12, 0), Coord(4, 2, 1), 0.0);
  EXPECT_FLOAT_EQ(anchor.x(), 12.0f);
  EXPECT_FLOAT_EQ(anchor.y(), 10.4f);
  EXPECT_FLOAT_EQ(anchor.z(), 0.0f);
}

} // namespace
