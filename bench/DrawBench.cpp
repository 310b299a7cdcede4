// SPDX-License-Identifier: Apache-2.0
// PolygonGlyph::draw, the module loaded with dlopen, against OpenGL used
// directly on the same offscreen context in the same run: the cost of one
// node against tessellating and drawing the same outline with GLU, and the
// rate of a whole frame of 10^5 nodes at 2048 x 2048, through the batch,
// against one static vertex buffer holding the triangles the batch made for
// the same frame (fills, anti-aliased outlines, or without borders the
// fills' anti-aliased edges), drawn with the same program.
#define GL_GLEXT_PROTOTYPES
#include <quorvel/CoordVectorProperty.h>
#include <quorvel/DoubleProperty.h>
#include <quorvel/GlDrawBatch.h>
#include <quorvel/GlGraphInputData.h>
#include <quorvel/GlOffscreenContext.h>
#include <quorvel/Glyph.h>
#include <quorvel/PluginLister.h>

#include "PolygonTriangulation.h"
#include "support/GluPolygonDrawer.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <ctime>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using qvl::Color;
using qvl::Coord;
using qvl::CoordList;

const Color kFill(200, 80, 40);
const Color kBorder(20, 20, 20);

// A star of count / 2 spikes, turned by phase: concave and simple, in units
// the glyph rescales away.
CoordList star(int count, double phase) {
  CoordList points;
  for (int i = 0; i < count; ++i) {
    const double angle = phase + 2 * M_PI * i / count;
    const double radius = i % 2 == 1 ? 20 : 40;
    points.emplace_back(float(100 + radius * std::cos(angle)), float(50 + radius * std::sin(angle)),
                        0);
  }
  return points;
}

// The outline as the glyph hands it over, rescaled into the unit square and
// centred on the origin: what the baselines draw.
CoordList asDrawn(const CoordList& points) {
  float minX = points[0].x(), maxX = minX, minY = points[0].y(), maxY = minY;
  for (const Coord& p : points) {
    minX = std::min(minX, p.x());
    maxX = std::max(maxX, p.x());
    minY = std::min(minY, p.y());
    maxY = std::max(maxY, p.y());
  }
  CoordList drawn;
  for (const Coord& p : points)
    drawn.emplace_back((p.x() - minX) / (maxX - minX) - 0.5f, (p.y() - minY) / (maxY - minY) - 0.5f,
                       0);
  return drawn;
}

// A graph of count nodes, node i with outline(i), borders borderWidth
// pixels wide (0: none), and a polygon glyph made by the module through the
// plug-in registry.
struct GlyphScene {
  std::unique_ptr<qvl::Graph> graph{qvl::newGraph()};
  std::unique_ptr<qvl::GlGraphInputData> input;
  qvl::GlyphContext context;
  std::unique_ptr<qvl::Glyph> glyph;
  std::vector<qvl::node> nodes;

  GlyphScene(size_t count, const std::function<CoordList(size_t)>& outline,
             double borderWidth = 1) {
    static void* const module = dlopen(QVL_POLYGON_GLYPH_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
      throw std::runtime_error(dlerror());
    auto* coords = graph->getLocalProperty<qvl::CoordVectorProperty>("viewCoords");
    graph->getLocalProperty<qvl::DoubleProperty>("viewBorderWidth")
        ->setNodeDefaultValue(borderWidth);
    input = std::make_unique<qvl::GlGraphInputData>(graph.get());
    input->getElementColor()->setNodeDefaultValue(kFill);
    input->getElementBorderColor()->setNodeDefaultValue(kBorder);
    for (size_t i = 0; i < count; ++i) {
      nodes.push_back(graph->addNode());
      coords->setNodeValue(nodes.back(), outline(i));
    }
    context.glGraphInputData = input.get();
    glyph.reset(
        dynamic_cast<qvl::Glyph*>(qvl::PluginLister::getPluginObject("2D - Polygon", &context)));
    if (glyph == nullptr)
      throw std::runtime_error("the module registers no \"2D - Polygon\" glyph");
  }
};

// ---- One node ----

// Small, so that the time goes to the calls rather than to filling pixels:
// a node is ten pixels across.
qvl::GlOffscreenContext& smallContext() {
  static qvl::GlOffscreenContext shared(64, 64);
  return shared;
}

void setSmallView() {
  smallContext().makeCurrent();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-3.2, 3.2, -3.2, 3.2, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// Draws are timed in blocks of one draw per node of the scene, the pipeline
// drained (the batch flushed) at the end of each so that deferred drawing is counted.
constexpr size_t kBlock = 256;

double secondsOf(const std::function<void()>& block) {
  const auto start = std::chrono::steady_clock::now();
  block();
  qvl::GlDrawBatch::current().flush();
  glFinish();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A phase: one block to warm up, then kTimedBlocks timed ones.
constexpr int kTimedBlocks = 7;

double timedPhase(const std::function<void()>& block) {
  secondsOf(block);
  double seconds = 0;
  for (int i = 0; i < kTimedBlocks; ++i)
    seconds += secondsOf(block);
  return seconds;
}

void BM_PolygonGlyphDraw(benchmark::State& state) {
  setSmallView();
  const int count = int(state.range(0));
  const auto outline = [count](size_t i) { return star(count, 0.01 * double(i)); };
  GlyphScene scene(kBlock, outline);
  std::vector<CoordList> drawn;
  for (size_t i = 0; i < kBlock; ++i)
    drawn.push_back(asDrawn(outline(i)));
  GluPolygonDrawer glu(kFill, kBorder);
  const auto glyphBlock = [&] {
    for (const qvl::node n : scene.nodes)
      scene.glyph->draw(n, 10);
  };
  const auto baselineBlock = [&] {
    for (const CoordList& points : drawn)
      glu.draw(points);
  };
  // Phases of the glyph and of the baseline alternate, so that both see the
  // same machine load; the ratio is of the two sums. Mesa's immediate mode
  // keeps the vertex layout the last drawer used for a while, which slows
  // the other one's first draws (by up to twice, both ways), so the first
  // block of each phase only warms up and is not counted.
  double own = 0, base = 0;
  for (auto _ : state) {
    const double glyphPhase = timedPhase(glyphBlock);
    own += glyphPhase;
    base += timedPhase(baselineBlock);
    state.SetIterationTime(glyphPhase / kTimedBlocks);
  }
  state.counters["ratio"] = own / base;
  state.counters["target"] = 1.3;
  state.SetItemsProcessed(int64_t(state.iterations() * kBlock));
  state.SetLabel("baseline=BM_GluOutlineDraw target<=1.3 concave, 256 nodes per iteration");
}

void BM_GluOutlineDraw(benchmark::State& state) {
  setSmallView();
  const int count = int(state.range(0));
  std::vector<CoordList> drawn;
  for (size_t i = 0; i < kBlock; ++i)
    drawn.push_back(asDrawn(star(count, 0.01 * double(i))));
  GluPolygonDrawer glu(kFill, kBorder);
  for (auto _ : state)
    state.SetIterationTime(secondsOf([&] {
      for (const CoordList& points : drawn)
        glu.draw(points);
    }));
  state.SetItemsProcessed(int64_t(state.iterations() * kBlock));
  state.SetLabel("256 outlines per iteration");
}

// ---- A whole frame ----

constexpr size_t kFrameNodes = 100000;
constexpr int kFrameSide = 2048;
// Nodes on a square grid of this many columns, one unit apart, 0.8 wide.
constexpr size_t kColumns = 317;
constexpr float kNodeSize = 0.8f;

qvl::GlOffscreenContext& frameContext() {
  static qvl::GlOffscreenContext shared(kFrameSide, kFrameSide);
  return shared;
}

void setFrameView() {
  frameContext().makeCurrent();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1, double(kColumns), -1, double(kColumns), -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(1, 1, 1, 1);
}

Coord gridPosition(size_t i) {
  return Coord(float(i % kColumns), float(i / kColumns), 0);
}
CoordList frameOutline(size_t i) {
  return star(16, 0.001 * double(i % 97));
}

// The model-view of node i.
void placeFrameNode(size_t i) {
  const Coord at = gridPosition(i);
  glLoadIdentity();
  glTranslatef(at.x(), at.y(), 0);
  glScalef(kNodeSize, kNodeSize, 1);
}

// The frame's argument is the nodes' border width in pixels: 1, or 0 for
// fills alone, whose edges the batch smooths with bands of their own.
std::string frameKind(const benchmark::State& state) {
  return state.range(0) != 0 ? "bordered" : "fills only";
}

void BM_RenderFrameWithGlyph(benchmark::State& state) {
  setFrameView();
  GlyphScene scene(kFrameNodes, frameOutline, double(state.range(0)));
  for (auto _ : state) {
    state.SetIterationTime(secondsOf([&] {
      glClear(GL_COLOR_BUFFER_BIT);
      for (size_t i = 0; i < scene.nodes.size(); ++i) {
        placeFrameNode(i);
        scene.glyph->draw(scene.nodes[i], 20);
      }
    }));
  }
  state.SetItemsProcessed(int64_t(state.iterations() * kFrameNodes));
  state.SetLabel("baseline=BM_RenderFrameStaticVbo target<=1.3 nodes per second, " +
                 frameKind(state));
}

// The triangles the batch makes for a frame of scene's nodes, gathered
// into one vertex and index list.
struct FrameTriangles {
  std::vector<qvl::GlDrawBatch::Vertex> vertices;
  std::vector<uint32_t> indices;

  explicit FrameTriangles(GlyphScene& scene) {
    qvl::GlDrawBatch& batch = qvl::GlDrawBatch::current();
    const auto gather = [&] {
      const auto base = uint32_t(vertices.size());
      vertices.insert(vertices.end(), batch.heldVertices().begin(), batch.heldVertices().end());
      for (const uint32_t index : batch.heldIndices())
        indices.push_back(base + index);
      batch.discard();
    };
    for (size_t i = 0; i < scene.nodes.size(); ++i) {
      placeFrameNode(i);
      scene.glyph->draw(scene.nodes[i], 20);
      if (batch.heldVertices().size() > qvl::GlDrawBatch::CAPACITY / 2)
        gather();
    }
    gather();
  }
};

// A static vertex buffer of a frame's triangles, bound with the batch's own
// program and state while it lives.
class StaticFrame {
public:
  explicit StaticFrame(const FrameTriangles& frame) : count(GLsizei(frame.indices.size())) {
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(frame.vertices.size() * sizeof(frame.vertices[0])),
                 frame.vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(frame.indices.size() * sizeof(uint32_t)),
                 frame.indices.data(), GL_STATIC_DRAW);
    qvl::GlDrawBatch::setVertexArrays(true);
    const GLuint program = qvl::GlDrawBatch::program();
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "textured"), 0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  StaticFrame(const StaticFrame&) = delete;
  StaticFrame& operator=(const StaticFrame&) = delete;
  ~StaticFrame() {
    glUseProgram(0);
    glDisable(GL_BLEND);
    qvl::GlDrawBatch::setVertexArrays(false);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDeleteBuffers(2, buffers);
  }

  void draw() const { glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr); }

private:
  GLuint buffers[2];
  GLsizei count;
};

// The same frame's triangles, as the batch makes them (fills and
// anti-aliased outlines or fill edges), gathered once into one static vertex
// buffer and drawn with one call, through the batch's own program and
// state: the renderer's limit.
void BM_RenderFrameStaticVbo(benchmark::State& state) {
  setFrameView();
  GlyphScene scene(kFrameNodes, frameOutline, double(state.range(0)));
  const FrameTriangles frame(scene);
  const StaticFrame buffer(frame);
  for (auto _ : state) {
    state.SetIterationTime(secondsOf([&] {
      glClear(GL_COLOR_BUFFER_BIT);
      buffer.draw();
    }));
  }
  state.SetItemsProcessed(int64_t(state.iterations() * kFrameNodes));
  state.SetLabel("nodes per second, " + frameKind(state));
}

// ---- The drawing thread's own work ----
//
// With the rasteriser on cores of its own, the thread that draws is the
// critical path: its CPU time per frame, from the first node to the end of
// the last flush, the rasterising threads' time not counted. The argument
// chooses the outlines: 0, every node the same regular 16-gon (a property
// default, as in the graphs bench_Graphviz draws), bordered, so that the
// batch takes each as one convex polygon; 1, each node a 16-gon of its own
// (turned), bordered; 2, each node a star of its own, bordered; 3, the same
// stars without borders. The baseline draws the same
// triangles from a static vertex buffer: the driver's own work on them (the
// vertex stage and binning, on the drawing thread), which no way of
// submitting avoids.

// A regular 16-gon turned by phase radians.
CoordList regular16(double phase) {
  CoordList points;
  for (int i = 0; i < 16; ++i) {
    const double angle = phase + 2 * M_PI * i / 16;
    points.emplace_back(float(std::cos(angle)), float(std::sin(angle)), 0);
  }
  return points;
}

struct SubmitKind {
  std::function<CoordList(size_t)> outline;
  double borderWidth;
  const char* name;
};

SubmitKind submitKind(const benchmark::State& state) {
  switch (state.range(0)) {
  case 0:
    return {[](size_t) { return regular16(0); }, 1, "one shared 16-gon, bordered"};
  case 1:
    return {[](size_t i) { return regular16(0.001 * double(i % 97)); }, 1,
            "a 16-gon each, bordered"};
  case 2:
    return {frameOutline, 1, "a star each, bordered"};
  default:
    return {frameOutline, 0, "a star each, fills only"};
  }
}

double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

void BM_SubmitFrameWithGlyph(benchmark::State& state) {
  setFrameView();
  const SubmitKind kind = submitKind(state);
  GlyphScene scene(kFrameNodes, kind.outline, kind.borderWidth);
  double seconds = 0;
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT);
    const double start = threadSeconds();
    for (size_t i = 0; i < scene.nodes.size(); ++i) {
      placeFrameNode(i);
      scene.glyph->draw(scene.nodes[i], 20);
    }
    qvl::GlDrawBatch::current().flush();
    glFlush();
    const double frame = threadSeconds() - start;
    seconds += frame;
    state.SetIterationTime(frame);
    glFinish();
  }
  state.counters["ns_per_node"] = 1e9 * seconds / double(state.iterations() * kFrameNodes);
  state.SetItemsProcessed(int64_t(state.iterations() * kFrameNodes));
  state.SetLabel(std::string("baseline=BM_SubmitFrameStaticVbo nodes per second of the drawing "
                             "thread's time, ") +
                 kind.name);
}

void BM_SubmitFrameStaticVbo(benchmark::State& state) {
  setFrameView();
  const SubmitKind kind = submitKind(state);
  GlyphScene scene(kFrameNodes, kind.outline, kind.borderWidth);
  const FrameTriangles frame(scene);
  const StaticFrame buffer(frame);
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT);
    const double start = threadSeconds();
    buffer.draw();
    glFlush();
    state.SetIterationTime(threadSeconds() - start);
    glFinish();
  }
  state.SetItemsProcessed(int64_t(state.iterations() * kFrameNodes));
  state.SetLabel(std::string("nodes per second of the drawing thread's time, ") + kind.name);
}

// Manual time: the draws' own time, without the interleaved baseline's.
BENCHMARK(BM_PolygonGlyphDraw)->Arg(16)->Arg(8)->Arg(64)->UseManualTime();
BENCHMARK(BM_GluOutlineDraw)->Arg(16)->Arg(8)->Arg(64)->UseManualTime();
BENCHMARK(BM_RenderFrameWithGlyph)
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_RenderFrameStaticVbo)
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_SubmitFrameWithGlyph)
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_SubmitFrameStaticVbo)
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
