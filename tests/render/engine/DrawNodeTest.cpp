// SPDX-License-Identifier: Apache-2.0
// How the renderer places a glyph, in a real offscreen context: the
// model-view that drawNode hands the glyph maps the glyph's square where
// NodePlacement::toScene puts it (which edges, labels and culling rely on),
// for turned nodes, sizes that are not square or are mirrored, and depth;
// and the level of detail is the node's larger side in pixels.
#include "Renderer.h"

#include "support/TableRows.h"

#include <quorvel/GlGraphInputData.h>
#include <quorvel/GlOffscreenContext.h>
#include <quorvel/Glyph.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

namespace {

using qvl::Coord;
using qvl::render::NodePlacement;
using qvl::render::PlanePoint;
using qvl::test::PrintTo; // rows print as their names

using Matrix = std::array<float, 16>; // column-major, as OpenGL gives it

// A glyph that draws nothing and keeps the model-view and level of detail it
// was drawn with.
class RecordingGlyph : public qvl::Glyph {
public:
  RecordingGlyph() : Glyph(nullptr) {}
  std::string name() const override { return "recording"; }
  std::string group() const override { return ""; }
  std::string author() const override { return ""; }
  std::string date() const override { return ""; }
  std::string info() const override { return ""; }
  std::string release() const override { return "1.0"; }
  std::string quorvelRelease() const override { return "5.0.0"; }
  void draw(qvl::node, float lod) override {
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView.data());
    drawnLod = lod;
  }

  Matrix modelView{};
  float drawnLod = 0;
};

// The point the matrix takes (x, y, z, 1) to.
std::array<double, 3> apply(const Matrix& m, double x, double y, double z) {
  std::array<double, 3> out;
  for (int row = 0; row < 3; ++row)
    out[row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row];
  return out;
}

struct PlacementCase {
  std::string name;
  Coord centre, size;
  double rotation; // degrees
};

const PlacementCase kPlacements[] = {
    {"Unturned", Coord(3, -2, 0), Coord(2, 1, 1), 0},
    {"QuarterTurnOfAWideNode", Coord(0, 0, 0), Coord(4, 1, 1), 90},
    {"OddTurnOfAWideNode", Coord(10.5f, 7.25f, 0), Coord(3, 0.5f, 1), 37.5},
    {"NegativeTurnPastAWholeOne", Coord(-1, 1, 0), Coord(1, 2, 1), -400},
    {"MirroredSize", Coord(2, 2, 0), Coord(-2, 1, 1), 30},
    {"Depth", Coord(0, 0, 5), Coord(1, 1, 3), 0},
};

class DrawNodeTest : public testing::TestWithParam<PlacementCase> {};

TEST_P(DrawNodeTest, TheGlyphsModelViewIsTheNodesPlacement) {
  const PlacementCase& c = GetParam();
  qvl::GlOffscreenContext context(16, 16);
  std::unique_ptr<qvl::Graph> graph(qvl::newGraph());
  const qvl::node n = graph->addNode();
  qvl::GlGraphInputData input(graph.get());
  input.getElementLayout()->setNodeValue(n, c.centre);
  input.getElementSize()->setNodeValue(n, c.size);
  input.getElementRotation()->setNodeValue(n, c.rotation);
  RecordingGlyph glyph;
  glMatrixMode(GL_MODELVIEW);
  glTranslatef(100, 100, 100); // drawNode starts from the identity, whatever was loaded
  const double pixelsPerUnit = 8;
  qvl::render::drawNode(input, glyph, n, pixelsPerUnit);

  const NodePlacement placement(c.centre, c.size, c.rotation);
  const double reach = std::hypot(c.centre.x(), c.centre.y()) + std::hypot(c.size.x(), c.size.y());
  for (const PlanePoint p : {PlanePoint{-0.5, -0.5}, PlanePoint{0.5, -0.5}, PlanePoint{0.5, 0.5},
                             PlanePoint{-0.5, 0.5}, PlanePoint{0.3, -0.2}}) {
    const PlanePoint expected = placement.toScene(p);
    const std::array<double, 3> drawn = apply(glyph.modelView, p.x, p.y, 0);
    EXPECT_NEAR(drawn[0], expected.x, 1e-5 * reach) << "glyph point " << p.x << ", " << p.y;
    EXPECT_NEAR(drawn[1], expected.y, 1e-5 * reach) << "glyph point " << p.x << ", " << p.y;
    EXPECT_NEAR(drawn[2], c.centre.z(), 1e-5 * reach) << "glyph point " << p.x << ", " << p.y;
  }
  EXPECT_NEAR(apply(glyph.modelView, 0, 0, 0.5)[2], c.centre.z() + 0.5 * c.size.z(), 1e-5 * reach)
      << "the glyph's depth is scaled by the node's";
  EXPECT_FLOAT_EQ(glyph.drawnLod,
                  float(std::max(std::fabs(c.size.x()), std::fabs(c.size.y())) * pixelsPerUnit));
}

INSTANTIATE_TEST_SUITE_P(Placements, DrawNodeTest, testing::ValuesIn(kPlacements),
                         qvl::test::RowName());

} // namespace
