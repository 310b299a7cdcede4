// SPDX-License-Identifier: Apache-2.0
// PolygonGlyph::draw through a real offscreen context, with the module loaded
// with dlopen and reached through the plug-in registry: what the polygon
// entity is handed, what lands in the framebuffer, and what the draw leaves
// behind in the graph and in the model-view matrix.
#include <quorvel/CoordVectorProperty.h>
#include <quorvel/DoubleProperty.h>
#include <quorvel/GlComplexPolygon.h>
#include <quorvel/GlGraphInputData.h>
#include <quorvel/Glyph.h>
#include <quorvel/PluginLister.h>
#include <quorvel/StringProperty.h>

#include "support/AllocationTracker.h"
#include "support/OffscreenFixture.h"
#include "support/TableRows.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using qvl::Color;
using qvl::Coord;
using qvl::CoordList;

const Color kFill(200, 30, 40);
const Color kBorder(20, 40, 220);
const Color kClear(0, 0, 0, 0);
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

void* polygonModule() {
  // Opened once per process and never closed, so the glyph's code stays mapped for every test.
  // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a draw; RTLD_LOCAL
  // keeps the module's symbols out of the global scope.
  static void* const handle = dlopen(QVL_POLYGON_GLYPH_MODULE, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

// What one polygon entity was handed, seen at the start of its draw.
struct Handed {
  // The points are held as a copy, so a test can look at them after the draw, when the entity need
  // no longer exist.
  CoordList points;
  Color fill;
  Color outline;
  int edgesType;
  std::string texture;
  double outlineSize;
};

using Matrix = std::array<float, 16>;

Matrix modelView() {
  Matrix m;
  glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
  return m;
}

// Builds a graph of one node, the input data over it and a glyph from the registry, then records
// what each polygon entity holds as it starts to draw. The glyph's context points to the input
// data and the input data to the graph, so they are built in the order graph, input, glyph and
// released in reverse.
class PolygonGlyphDrawTest : public qvl::test::OffscreenFixture {
protected:
  void SetUp() override {
    OffscreenFixture::SetUp();
    // The module must be loaded before the registry is asked for the glyph. A fatal failure here
    // ends SetUp and skips the test's body, but TearDown still runs, which is why it must cope
    // with members that are still null.
    ASSERT_NE(polygonModule(), nullptr) << dlerror();
    graph.reset(qvl::newGraph());
    n = graph->addNode();
    input = std::make_unique<qvl::GlGraphInputData>(graph.get());
    input->getElementColor()->setNodeValue(n, kFill);
    input->getElementBorderColor()->setNodeValue(n, kBorder);
    context.glGraphInputData = input.get();
    qvl::Plugin* plugin = qvl::PluginLister::getPluginObject("2D - Polygon", &context);
    // The cast gives null both for an unknown name and for a plug-in that is not a Glyph, so the
    // assertion below covers the two.
    glyph.reset(dynamic_cast<qvl::Glyph*>(plugin));
    ASSERT_NE(glyph, nullptr) << "the registry makes no glyph named \"2D - Polygon\"";
    // The observer belongs to the class, not to one polygon, so it sees entities that any glyph
    // builds, also one made inside a test. It captures this fixture.
    qvl::GlComplexPolygon::setDrawObserver([this](const qvl::GlComplexPolygon& polygon) {
      handed.push_back(Handed{polygon.getPoints(), polygon.getFillColor(),
                              polygon.getOutlineColor(), polygon.getPolygonEdgesType(),
                              polygon.getTextureName(), polygon.getOutlineSize()});
    });
  }

  void TearDown() override {
    // Cleared first, because the observer holds a pointer to this fixture and would outlive it
    // into the next test.
    qvl::GlComplexPolygon::setDrawObserver({});
    glyph.reset();
    input.reset();
    graph.reset();
    OffscreenFixture::TearDown();
  }

  qvl::CoordVectorProperty& coords() {
    // The property is created on the first call, so a test that wants viewCoords absent, or of
    // another type, must call neither this nor setOutline beforehand.
    return *graph->getLocalProperty<qvl::CoordVectorProperty>("viewCoords");
  }
  void setOutline(const CoordList& points) { coords().setNodeValue(n, points); }

  // Draws node under the current model-view; checks that the matrix is the
  // same afterwards and returns what the entities built by the draw were
  // handed.
  std::vector<Handed> drawNode(qvl::node node, float lod = 10) {
    // Without this, entities of an earlier draw in the same test would be counted again.
    handed.clear();
    const Matrix before = modelView();
    glyph->draw(node, lod);
    const Matrix after = modelView();
    // The tolerance is absolute for entries up to 1 and relative above: an entry of 123.25 may
    // move by about 0.00012, which leaves room for single-precision rounding.
    for (unsigned int i = 0; i < 16; ++i)
      EXPECT_NEAR(after[i], before[i], 1e-6f * std::max(1.f, std::fabs(before[i])))
          << "model-view entry " << i;
    return handed;
  }
  std::vector<Handed> draw() { return drawNode(n); }

  // Draws the outline alone, with no border, into a cleared framebuffer and
  // returns the pixels.
  std::vector<uint8_t> pixelsOf(const CoordList& points) {
    clear();
    setOutline(points);
    // A border would paint its own colour along and outside the edge and upset the counts of
    // kFill. The property has to be set here because the draw would otherwise create it with its
    // default width.
    graph->getLocalProperty<qvl::DoubleProperty>("viewBorderWidth")->setNodeValue(n, 0);
    draw();
    return readBack();
  }

  qvl::GlyphContext context;
  std::unique_ptr<qvl::Graph> graph;
  qvl::node n;
  std::unique_ptr<qvl::GlGraphInputData> input;
  std::unique_ptr<qvl::Glyph> glyph;
  std::vector<Handed> handed;
};

void expectPoints(const CoordList& actual, const CoordList& expected) {
  // A fatal failure leaves only this function, but that is enough to keep the loop from indexing
  // past a shorter list.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_FLOAT_EQ(actual[i].x(), expected[i].x()) << "point " << i;
    EXPECT_FLOAT_EQ(actual[i].y(), expected[i].y()) << "point " << i;
    EXPECT_EQ(actual[i].z(), 0.f) << "point " << i;
  }
}

// ---- What the entity is handed ----

struct RescaleCase {
  const char* name;
  CoordList given;
  CoordList handed;
};

// On each axis the smallest value is subtracted and the result divided by the span. In the
// triangle x runs from 10 to 20 and y from 10 to 30, so (15, 30) becomes (5 / 10, 20 / 20) = (0.5,
// 1), and z becomes 0.
const RescaleCase kRescaleCases[] = {
    {"Rectangle",
     {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}},
     {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
    {"TriangleDropsZAndScalesEachAxis",
     {{10, 10, 5}, {20, 10, 7}, {15, 30, 9}},
     {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}}},
    {"ConcaveKeptPointForPoint",
     {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {2, 1, 0}, {0, 4, 0}},
     {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.5f, 0.25f, 0}, {0, 1, 0}}},
    {"SelfCrossingKeptPointForPoint",
     {{-1, -1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, 1, 0}},
     {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}}},
    {"DuplicatesAndNoClosingPointAdded",
     {{0, 0, 0}, {0, 0, 0}, {8, 0, 0}, {8, 2, 0}, {8, 2, 0}},
     {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}}},
    {"NegativeCoordinates",
     {{-30, -5, 1}, {-10, -5, 1}, {-20, -1, 1}},
     {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}}},
};

class RescaleTest : public PolygonGlyphDrawTest, public testing::WithParamInterface<RescaleCase> {};

TEST_P(RescaleTest, EntityGetsTheOutlineRescaledIntoTheUnitSquare) {
  setOutline(GetParam().given);
  const std::vector<Handed> entities = draw();
  ASSERT_EQ(entities.size(), 1u);
  expectPoints(entities[0].points, GetParam().handed);
}

INSTANTIATE_TEST_SUITE_P(Outlines, RescaleTest, testing::ValuesIn(kRescaleCases),
                         qvl::test::RowName());

TEST_F(PolygonGlyphDrawTest, EntityGetsTheNodesColoursTextureAndEdgesTypeZero) {
  input->getElementTexture()->setNodeValue(n, "some/texture.png");
  setOutline({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  const std::vector<Handed> entities = draw();
  ASSERT_EQ(entities.size(), 1u);
  EXPECT_EQ(entities[0].fill, kFill);
  EXPECT_EQ(entities[0].outline, kBorder);
  EXPECT_EQ(entities[0].edgesType, 0);
  EXPECT_EQ(entities[0].texture, "some/texture.png");
}

// ---- Pixels ----

TEST_F(PolygonGlyphDrawTest, RectangleCoversTheGlyphsUnitSquare) {
  // The world is [-1, 1]²; the glyph's square [-0.5, 0.5]² is a quarter of it.
  pixelsOf({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}});
  // The entity is handed points from 0 to 1, yet the square appears from -0.5 to 0.5: the draw
  // centres it through the model-view matrix, which it then has to restore. The sides add up to
  // kWidth + kHeight pixels, so the tolerance absorbs rounding along the edge but not a wrong
  // size.
  EXPECT_NEAR(double(countPixels(kFill)), kWidth * kHeight / 4.0, 2.0 * kWidth);
  // These points lie in the middle and 0.05 inside the corners; the next loop probes 0.05 beyond
  // the edge, and farther out.
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {-0.45, -0.45}, {0.45, 0.45}, {-0.45, 0.45}})
    EXPECT_EQ(pixelAtWorld(x, y), kFill) << "inside at " << x << ", " << y;
  for (const auto& [x, y] : {std::pair{0.0, 0.55}, {0.55, 0.0}, {-0.55, -0.55}, {0.9, 0.9}})
    EXPECT_EQ(pixelAtWorld(x, y), kClear) << "outside at " << x << ", " << y;
}

struct Reshape {
  const char* name;
  float scaleX, scaleY, shiftX, shiftY;
};

// Positive scales and shifts cancel in the rescaling. In the last case x from 0 to 1 becomes -3 to
// -2.7, so the arrow's 0.6 becomes -2.82, and (-2.82 + 3) / 0.3 is 0.6 again. A negative scale
// would mirror the arrow and rightly change the pixels.
const Reshape kReshapes[] = {
    {"TranslatedOnX", 1, 1, 125.5f, 0},
    {"TranslatedOnY", 1, 1, 0, -40},
    {"ScaledOnX", 7, 1, 0, 0},
    {"ScaledOnY", 1, 0.125f, 0, 0},
    {"ScaledAndTranslated", 0.3f, 19, -3, 8},
};

class ReshapeTest : public PolygonGlyphDrawTest, public testing::WithParamInterface<Reshape> {};

TEST_P(ReshapeTest, DrawsTheSamePixels) {
  // A concave arrow: any change of the list's units must not show.
  const CoordList arrow = {{0, 0.3f, 0}, {0.6f, 0.3f, 0}, {0.6f, 0, 0}, {1, 0.5f, 0},
                           {0.6f, 1, 0}, {0.6f, 0.7f, 0}, {0, 0.7f, 0}};
  const std::vector<uint8_t> reference = pixelsOf(arrow);
  CoordList reshaped;
  const Reshape& r = GetParam();
  for (const Coord& p : arrow)
    reshaped.emplace_back(p.x() * r.scaleX + r.shiftX, p.y() * r.scaleY + r.shiftY, p.z());
  const std::vector<uint8_t> pixels = pixelsOf(reshaped);
  // Two blank images would also be equal. The arrow covers 0.24 + 0.2 = 0.44 of the glyph's
  // square, about 0.11 of the framebuffer, well above the sixteenth asked for.
  ASSERT_GT(countPixels(kFill), kWidth * kHeight / 16) << "the arrow is drawn";
  size_t differing = 0;
  // Steps by the four bytes of a pixel, so a pixel counts once however many of its channels
  // differ.
  for (size_t i = 0; i < pixels.size(); i += 4)
    differing += std::equal(&pixels[i], &pixels[i] + 4, &reference[i]) ? 0 : 1;
  // Single-precision rounding may move an edge pixel, no more.
  EXPECT_LE(differing, 8u);
}

INSTANTIATE_TEST_SUITE_P(Lists, ReshapeTest, testing::ValuesIn(kReshapes), qvl::test::RowName());

// ---- What draws nothing ----

struct NothingCase {
  const char* name;
  CoordList given;
};

// In the last case both ends are finite, but their distance of 6e38 overflows a float to infinity.
// NaN is tried in the first and in a later point because comparisons with it are false, so a
// search for the extremes that starts from the first point would treat the two differently.
const NothingCase kNothingCases[] = {
    {"NoPoint", {}},
    {"OnePoint", {{1, 2, 0}}},
    {"TwoPoints", {{0, 0, 0}, {1, 1, 0}}},
    // Degenerate or damaged outlines: nothing that is not a number reaches OpenGL.
    {"ZeroWidth", {{3, 0, 0}, {3, 1, 0}, {3, 5, 0}}},
    {"ZeroHeight", {{0, 2, 0}, {1, 2, 0}, {5, 2, 0}}},
    {"AllOnePoint", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}},
    {"InfiniteX", {{0, 0, 0}, {kInfinity, 0, 0}, {1, 1, 0}}},
    {"InfiniteY", {{0, 0, 0}, {1, -kInfinity, 0}, {1, 1, 0}}},
    {"NaNInTheFirstPoint", {{kNaN, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
    {"NaNInALaterPoint", {{0, 0, 0}, {1, 0, 0}, {1, kNaN, 0}, {0, 1, 0}}},
    {"SpanBeyondTheFloatRange", {{-3e38f, 0, 0}, {3e38f, 0, 0}, {0, 1, 0}}},
};

class NothingTest : public PolygonGlyphDrawTest, public testing::WithParamInterface<NothingCase> {};

TEST_P(NothingTest, LeavesFramebufferMatrixAndGraphUntouched) {
  // An unusual background makes a stray clear show up as well as stray ink.
  clear(Color(10, 20, 30, 255));
  const std::vector<uint8_t> before = readBack();
  setOutline(GetParam().given);
  // With a matrix other than the identity, drawNode's check also catches a draw that resets the
  // matrix instead of restoring it.
  glTranslatef(0.25f, -0.125f, 0);
  glRotatef(30, 0, 0, 1);
  EXPECT_TRUE(draw().empty()) << "no polygon entity is built";
  EXPECT_EQ(readBack(), before);
  EXPECT_FALSE(graph->hasProperty("viewBorderWidth")) << "the draw ended before the border width";
}

INSTANTIATE_TEST_SUITE_P(Outlines, NothingTest, testing::ValuesIn(kNothingCases),
                         qvl::test::RowName());

TEST_F(PolygonGlyphDrawTest, ThreePointsDraw) {
  pixelsOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  // Half of the glyph's square.
  EXPECT_NEAR(double(countPixels(kFill)), kWidth * kHeight / 8.0, 2.0 * kWidth);
}

TEST_F(PolygonGlyphDrawTest, ZIsIgnoredEvenWhenNotANumber) {
  setOutline({{0, 0, kNaN}, {1, 0, kInfinity}, {0, 1, 0}});
  const std::vector<Handed> entities = draw();
  ASSERT_EQ(entities.size(), 1u);
  // expectPoints wants z to be exactly 0, so the NaN and the infinity were replaced, not rescaled.
  expectPoints(entities[0].points, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
}

// ---- Defaults and missing properties ----

TEST_F(PolygonGlyphDrawTest, NodesWithoutAListUseThePropertyDefault) {
  // A default change keeps every node's value: the nodes made after it read it.
  coords().setNodeDefaultValue({{0, 0, 0}, {4, 0, 0}, {2, 2, 0}});
  const qvl::node other = graph->addNode();
  setOutline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  std::vector<Handed> entities = drawNode(other);
  ASSERT_EQ(entities.size(), 1u);
  expectPoints(entities[0].points, {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}});
  entities = drawNode(n);
  ASSERT_EQ(entities.size(), 1u);
  EXPECT_EQ(entities[0].points.size(), 4u) << "a node's own list wins over the default";

  coords().setNodeDefaultValue({});
  // A new node is needed: the earlier ones keep their values when the default changes, so drawing
  // other would still give the triangle.
  EXPECT_TRUE(drawNode(graph->addNode()).empty()) << "an empty default draws nothing";
}

// An absent property differs from an empty list: here one entity is built with no points and the
// draw goes on to the border width, whereas NothingTest's empty list ends the draw before any
// entity exists.
TEST_F(PolygonGlyphDrawTest, WithoutViewCoordsEveryNodeDrawsAnEmptyPolygon) {
  input->getElementTexture()->setNodeValue(n, "t.png");
  clear();
  const std::vector<uint8_t> before = readBack();
  const std::vector<Handed> entities = draw();
  ASSERT_EQ(entities.size(), 1u);
  EXPECT_TRUE(entities[0].points.empty());
  EXPECT_EQ(entities[0].fill, kFill);
  EXPECT_EQ(entities[0].outline, kBorder);
  EXPECT_EQ(entities[0].texture, "t.png");
  EXPECT_TRUE(graph->hasProperty("viewBorderWidth"));
  EXPECT_EQ(readBack(), before) << "an empty polygon paints nothing";
}

TEST_F(PolygonGlyphDrawTest, ViewCoordsOfAnotherKindDrawsAsIfAbsent) {
  // Takes the name with a property of doubles before the draw looks it up.
  graph->getLocalProperty<qvl::DoubleProperty>("viewCoords")->setNodeValue(n, 3);
  const std::vector<Handed> entities = draw();
  ASSERT_EQ(entities.size(), 1u);
  EXPECT_TRUE(entities[0].points.empty());
  EXPECT_NE(dynamic_cast<qvl::DoubleProperty*>(graph->findProperty("viewCoords")), nullptr)
      << "the property is left as it was";
}

// ---- Border width ----

TEST_F(PolygonGlyphDrawTest, BorderWidthIsCreatedByTheFirstDrawThatGetsPastTheOutline) {
  // Two points are too few for a polygon, so this draw stops before it would create the border
  // width.
  setOutline({{0, 0, 0}, {1, 0, 0}});
  draw();
  EXPECT_FALSE(graph->hasProperty("viewBorderWidth"));

  setOutline({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  std::vector<Handed> entities = draw();
  ASSERT_TRUE(graph->hasLocalProperty("viewBorderWidth"));
  auto* width = dynamic_cast<qvl::DoubleProperty*>(graph->findProperty("viewBorderWidth"));
  ASSERT_NE(width, nullptr);
  ASSERT_EQ(entities.size(), 1u);
  // Compared with what the property itself returns, so the test does not depend on the value of
  // the default.
  EXPECT_EQ(entities[0].outlineSize, width->getNodeValue(n)) << "a new property's default";

  // Negative, zero and huge widths show that nothing is clamped on the way. The changes go into
  // the property the first draw made, so the same glyph must read it afresh at every draw.
  for (const double value : {3.5, -2.0, 0.0, 1e6}) {
    width->setNodeValue(n, value);
    entities = draw();
    ASSERT_EQ(entities.size(), 1u);
    EXPECT_EQ(entities[0].outlineSize, value) << "handed over unchanged";
  }
}

TEST_F(PolygonGlyphDrawTest, BorderWidthOfAnotherKindGivesWidthOne) {
  // The text would parse as a number, which shows that a string property is not converted: the
  // width falls back to 1, not 7.
  graph->getLocalProperty<qvl::StringProperty>("viewBorderWidth")->setNodeValue(n, "7");
  setOutline({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  const std::vector<Handed> entities = draw();
  ASSERT_EQ(entities.size(), 1u);
  EXPECT_EQ(entities[0].outlineSize, 1.0);
}

TEST_F(PolygonGlyphDrawTest, BorderWidthOfAnAncestorGraphIsUsed) {
  qvl::Graph* sub = graph->addSubGraph();
  sub->addNode(n);
  graph->getLocalProperty<qvl::DoubleProperty>("viewBorderWidth")->setNodeValue(n, 4);
  setOutline({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  // The glyph is declared after the input data and context it was given, so it is destroyed before
  // them.
  qvl::GlGraphInputData subInput(sub);
  qvl::GlyphContext subContext(&subInput);
  std::unique_ptr<qvl::Plugin> subGlyph(
      qvl::PluginLister::getPluginObject("2D - Polygon", &subContext));
  // drawNode uses the fixture's glyph, so this draw goes round it and the list is cleared by hand;
  // the class-wide observer still records the entity.
  handed.clear();
  static_cast<qvl::Glyph*>(subGlyph.get())->draw(n, 1);
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].outlineSize, 4.0);
  EXPECT_FALSE(sub->hasLocalProperty("viewBorderWidth")) << "the ancestor's is found, none made";
}

// ---- The model-view matrix ----

TEST_F(PolygonGlyphDrawTest, ModelViewIsTheSameAfterEveryDraw) {
  const CoordList outlines[] = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                {{5, 5, 0}, {9, 5, 0}, {9, 7, 0}, {7, 6, 0}, {5, 7, 0}},
                                {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}}};
  // A large shift, a rotation and very uneven scales make rounding show if the draw undid its
  // changes by inverse transforms. The matrix stays in force for a triangle, a concave outline and
  // one that crosses itself.
  glTranslatef(123.25f, -7.5f, 0.5f);
  glRotatef(33, 0, 0, 1);
  glScalef(40, 0.01f, 3);
  for (const CoordList& outline : outlines) {
    setOutline(outline);
    EXPECT_EQ(draw().size(), 1u); // drawNode checks the matrix
  }
}

// ---- Release on every path ----

TEST_F(PolygonGlyphDrawTest, AnExceptionFromTheEntityPropagatesAndFreesEverything) {
  // A thousand points make the rescaled list large enough to stand out in the byte count. The last
  // angle, 999 * 0.00628 = 6.27, stops just short of a full turn.
  coords().setNodeValue(n, [] {
    CoordList circle;
    for (int i = 0; i < 1000; ++i)
      circle.emplace_back(std::cos(i * 0.00628f), std::sin(i * 0.00628f), 0);
    return circle;
  }());
  // Created beforehand because the draw would otherwise add it to the graph, and its memory would
  // rightly remain after the exception and spoil the final comparison.
  graph->getLocalProperty<qvl::DoubleProperty>("viewBorderWidth");
  size_t heldDuringDraw = 0;
  // Replaces the fixture's recorder, whose growing list would add to the held bytes. It captures
  // locals by reference, so no draw may follow this test's body; TearDown removes it.
  qvl::GlComplexPolygon::setDrawObserver([&](const qvl::GlComplexPolygon&) {
    heldDuringDraw = qvl::test::heldBytes();
    throw std::runtime_error("entity failed");
  });
  // Measured after the outline, the property and the observer are in place, so that what remains
  // afterwards can only come from the draw.
  const size_t before = qvl::test::heldBytes();
  // Calls the glyph directly, since the exception would skip drawNode's matrix check anyway.
  EXPECT_THROW(glyph->draw(n, 1), std::runtime_error);
  EXPECT_GT(heldDuringDraw, before + 1000 * sizeof(Coord)) << "the rescaled list was held";
  // Exact equality is possible because EXPECT_THROW has already caught and released the exception.
  EXPECT_EQ(qvl::test::heldBytes(), before) << "the list and the entity are released";
}

} // namespace
