// SPDX-License-Identifier: Apache-2.0
// How close qvl-render's anti-aliased pictures come to an independent
// reference: the same scene of filled and textured polygons, outlined or
// not, and thin edges rasterised by cairo at 4 x 4 times the size and
// box-filtered down, 16 samples per pixel. The figures compared are mean absolute
// differences per colour channel (0 to 255), over the whole image and over
// the pixels within 2 pixels of any edge of the drawing, where stair-steps
// and blur show. With QVL_KEEP_QUALITY_IMAGES set to a folder, both pictures
// are written there to be looked at.
#include "support/PngFiles.h"
#include "support/RenderProcess.h"
#include "support/TableRows.h"
#include "support/TemporaryFolder.h"

#include <quorvel/PngImage.h>

#include "ViewFit.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using qvl::PngImage;
using qvl::render::Extent;
using qvl::render::fitView;
using qvl::render::PlaneBox;
using qvl::test::PrintTo;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kScale = 4; // supersampling of the reference along each axis

struct Rgb {
  double r, g, b;
};

struct Shape {
  double x, y;          // layout
  double width, height; // size
  double rotation;      // degrees
  std::vector<std::array<double, 2>> outline;
  Rgb fill;
  bool textured;
};

const Rgb kBorder = {0, 0, 0};
const Rgb kEdge = {150, 150, 150}; // the host's default edge colour

std::vector<std::array<double, 2>> regular(int corners, double inner) {
  std::vector<std::array<double, 2>> points;
  const int count = inner > 0 ? 2 * corners : corners;
  for (int i = 0; i < count; ++i) {
    const double angle = 0.3 + 2 * M_PI * i / count;
    const double radius = inner > 0 && i % 2 == 1 ? inner : 1;
    points.push_back({radius * std::cos(angle), radius * std::sin(angle)});
  }
  return points;
}

// Outlines of every kind the glyph draws, some overlapping, one textured,
// and edges at steep, shallow and diagonal slopes.
const std::vector<Shape>& shapes() {
  static const std::vector<Shape> all = {
      {0, 0, 3, 3, 0, regular(16, 0), {70, 130, 180}, false},
      {4.2, 1.2, 2.6, 2.4, 20, regular(5, 0.45), {220, 120, 40}, false},
      {-3.6, 1.6, 2.6, 2.0, 30, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {255, 255, 255}, true},
      {2.0, -2.4, 2.4, 1.6, -10, {{0, 0}, {2, 0}, {1, 1.5}}, {120, 200, 90}, false},
      {-4.4, -3.0, 0.6, 0.6, 0, regular(6, 0), {200, 60, 160}, false},
      {5.0, -3.2, 0.8, 0.8, 45, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {250, 220, 60}, false},
  };
  return all;
}

const std::vector<std::array<int, 2>> kLinks = {{0, 1}, {0, 2}, {1, 3}, {2, 3}, {0, 3},
                                                {4, 1}, {4, 5}, {2, 5}, {4, 0}};

// A 64 x 64 texture of four flat quadrants.
PngImage quadrants() {
  PngImage image(64, 64);
  for (unsigned int y = 0; y < 64; ++y)
    for (unsigned int x = 0; x < 64; ++x) {
      const uint8_t c[4] = {uint8_t(y < 32 ? 230 : 30), uint8_t(x < 32 ? 40 : 210), 120, 255};
      std::copy(c, c + 4, image.at(x, y));
    }
  return image;
}

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

// The scene with every node's border borderWidth pixels wide (0: none).
std::string sceneJson(double borderWidth) {
  std::string json = "{\"nodes\": [";
  for (size_t i = 0; i < shapes().size(); ++i) {
    const Shape& s = shapes()[i];
    json += i > 0 ? ", " : "";
    json +=
        "{\"id\": " + std::to_string(i) + ", \"viewLayout\": [" + number(s.x) + ", " + number(s.y) +
        ", 0], \"viewSize\": [" + number(s.width) + ", " + number(s.height) +
        ", 1], \"viewRotation\": " + number(s.rotation) + ", \"viewColor\": [" + number(s.fill.r) +
        ", " + number(s.fill.g) + ", " + number(s.fill.b) +
        ", 255], \"viewBorderColor\": [0, 0, 0, 255], \"viewBorderWidth\": " + number(borderWidth);
    if (s.textured)
      json += ", \"viewTexture\": \"quadrants.png\"";
    json += ", \"viewCoords\": [";
    for (size_t p = 0; p < s.outline.size(); ++p)
      json +=
          (p > 0 ? ", [" : "[") + number(s.outline[p][0]) + ", " + number(s.outline[p][1]) + ", 0]";
    json += "]}";
  }
  json += "], \"links\": [";
  for (size_t i = 0; i < kLinks.size(); ++i)
    json += (i > 0 ? ", {\"source\": " : "{\"source\": ") + std::to_string(kLinks[i][0]) +
            ", \"target\": " + std::to_string(kLinks[i][1]) + "}";
  return json + "]}";
}

// The reference: the scene as qvl-render frames it (the same fitted view),
// drawn by cairo at kScale times the size, then averaged over each kScale x
// kScale block. Edges are 1 pixel wide, under the nodes; each node is filled,
// textured over its outline's bounding box (top row at the largest y), then
// outlined borderWidth pixels wide (0: not at all), in order.
class Reference {
public:
  explicit Reference(double borderWidth) : borderWidth(borderWidth) {
    Extent extent;
    for (const Shape& s : shapes()) {
      extent.include(s.x - s.width / 2, s.y - s.height / 2);
      extent.include(s.x + s.width / 2, s.y + s.height / 2);
    }
    view = fitView(extent, kWidth, kHeight);
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth * kScale, kHeight * kScale);
    cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_BEST);
  }
  ~Reference() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }

  PngImage draw(const PngImage& texture) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_line_width(cr, kScale);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    setColor(kEdge);
    for (const auto& [from, to] : kLinks) {
      const auto [x0, y0] = device(shapes()[size_t(from)].x, shapes()[size_t(from)].y);
      const auto [x1, y1] = device(shapes()[size_t(to)].x, shapes()[size_t(to)].y);
      cairo_move_to(cr, x0, y0);
      cairo_line_to(cr, x1, y1);
      cairo_stroke(cr);
    }
    cairo_surface_t* image = textureSurface(texture);
    for (const Shape& s : shapes())
      drawShape(s, image);
    cairo_surface_destroy(image);
    return downsampled();
  }

  // Pixels whose kScale x kScale samples are not all alike: an edge of the
  // drawing crosses them.
  const std::vector<bool>& edgePixels() const { return edges; }

private:
  std::array<double, 2> device(double x, double y) const {
    return {(x - view.min.x) / (view.max.x - view.min.x) * kWidth * kScale,
            (view.max.y - y) / (view.max.y - view.min.y) * kHeight * kScale};
  }

  void setColor(const Rgb& c) { cairo_set_source_rgb(cr, c.r / 255, c.g / 255, c.b / 255); }

  // The node's outline in its own unit square, as the glyph rescales it,
  // under the node's placement.
  void placeOutline(const Shape& s) {
    double minX = s.outline[0][0], maxX = minX, minY = s.outline[0][1], maxY = minY;
    for (const auto& [x, y] : s.outline) {
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    const auto [cx, cy] = device(s.x, s.y);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, -s.rotation * M_PI / 180);
    cairo_scale(cr, s.width / (view.max.x - view.min.x) * kWidth * kScale,
                -s.height / (view.max.y - view.min.y) * kHeight * kScale);
    cairo_new_path(cr);
    for (const auto& [x, y] : s.outline)
      cairo_line_to(cr, (x - minX) / (maxX - minX) - 0.5, (y - minY) / (maxY - minY) - 0.5);
    cairo_close_path(cr);
  }

  void drawShape(const Shape& s, cairo_surface_t* texture) {
    cairo_save(cr);
    placeOutline(s);
    setColor(s.fill);
    cairo_fill_preserve(cr);
    if (s.textured) {
      cairo_save(cr);
      cairo_clip_preserve(cr);
      cairo_pattern_t* pattern = cairo_pattern_create_for_surface(texture);
      const double w = cairo_image_surface_get_width(texture);
      const double h = cairo_image_surface_get_height(texture);
      cairo_matrix_t m;
      cairo_matrix_init(&m, w, 0, 0, -h, w / 2, h / 2);
      cairo_pattern_set_matrix(pattern, &m);
      cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
      cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
      cairo_set_source(cr, pattern);
      cairo_paint(cr);
      cairo_pattern_destroy(pattern);
      cairo_restore(cr);
    }
    cairo_restore(cr); // the path stays, in device space
    if (borderWidth == 0) {
      cairo_new_path(cr);
      return;
    }
    cairo_set_line_width(cr, borderWidth * kScale);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    setColor(kBorder);
    cairo_stroke(cr);
  }

  static cairo_surface_t* textureSurface(const PngImage& image) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(image.width), int(image.height));
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (unsigned int y = 0; y < image.height; ++y)
      for (unsigned int x = 0; x < image.width; ++x) {
        const uint8_t* p = image.at(x, y);
        auto* out = reinterpret_cast<uint32_t*>(data + y * size_t(stride)) + x;
        *out = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      }
    cairo_surface_mark_dirty(surface);
    return surface;
  }

  PngImage downsampled() {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    PngImage result(kWidth, kHeight);
    edges.assign(size_t(kWidth) * kHeight, false);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        unsigned int sum[3] = {0, 0, 0};
        const auto sampleAt = [&](int sx, int sy) {
          return reinterpret_cast<const uint32_t*>(data + size_t(y * kScale + sy) *
                                                              size_t(stride))[x * kScale + sx] &
                 0xFFFFFF;
        };
        bool alike = true;
        for (int sy = 0; sy < kScale; ++sy)
          for (int sx = 0; sx < kScale; ++sx) {
            const uint32_t sample = sampleAt(sx, sy);
            alike = alike && sample == sampleAt(0, 0);
            sum[0] += sample >> 16 & 0xFF;
            sum[1] += sample >> 8 & 0xFF;
            sum[2] += sample & 0xFF;
          }
        uint8_t* p = result.at(unsigned(x), unsigned(y));
        for (int c = 0; c < 3; ++c)
          p[c] = uint8_t((sum[c] + kScale * kScale / 2) / (kScale * kScale));
        p[3] = 255;
        edges[size_t(y) * kWidth + size_t(x)] = !alike;
      }
    return result;
  }

  double borderWidth;
  PlaneBox view;
  cairo_surface_t* surface;
  cairo_t* cr;
  std::vector<bool> edges;
};

struct Difference {
  double image; // mean over every pixel
  double edges; // mean over the pixels within 2 pixels of an edge
};

Difference compare(const PngImage& drawn, const PngImage& reference,
                   const std::vector<bool>& edgePixels) {
  double all = 0, near = 0;
  size_t nearCount = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      bool isNear = false;
      for (int dy = -2; dy <= 2 && !isNear; ++dy)
        for (int dx = -2; dx <= 2 && !isNear; ++dx) {
          const int nx = x + dx, ny = y + dy;
          isNear = nx >= 0 && ny >= 0 && nx < kWidth && ny < kHeight &&
                   edgePixels[size_t(ny) * kWidth + size_t(nx)];
        }
      double sum = 0;
      for (int c = 0; c < 3; ++c)
        sum += std::abs(int(drawn.at(unsigned(x), unsigned(y))[c]) -
                        int(reference.at(unsigned(x), unsigned(y))[c]));
      all += sum / 3;
      if (isNear) {
        near += sum / 3;
        ++nearCount;
      }
    }
  return {all / (double(kWidth) * kHeight), nearCount > 0 ? near / double(nearCount) : 0};
}

// The figures of the renderer these bounds were measured on: every pixel
// multisampled 4 times, lines and outlines included.
// Measured on llvmpipe with the scene and reference below.
constexpr Difference kMultisampledFigures = {0.8031, 4.3711};
// The scene without borders, drawn with single-sampled fills whose edges
// were not smoothed (stair-steps along every one), on llvmpipe.
constexpr Difference kAliasedFillFigures = {0.4730, 2.7644};

struct QualityCase {
  const char* name;
  double borderWidth;     // of every node, in pixels
  Difference bound;       // no worse than the multisampled figures
  const char* edgeRaster; // --edge-raster: auto (OpenGL here), or the CPU's lines
};

const QualityCase kQualityCases[] = {
    {"Outlined", 1, kMultisampledFigures, "auto"},
    // Smoothed, the fills' edges come clearly closer than stair-steps.
    {"FillOnly", 0, {kAliasedFillFigures.image * 2 / 3, kAliasedFillFigures.edges * 2 / 3}, "auto"},
    // The edges drawn by the CPU, as pictures full of lines draw them.
    {"OutlinedCpuLines", 1, kMultisampledFigures, "cpu"},
    {"FillOnlyCpuLines",
     0,
     {kAliasedFillFigures.image * 2 / 3, kAliasedFillFigures.edges * 2 / 3},
     "cpu"},
};

class RenderQualityTest : public testing::TestWithParam<QualityCase> {
protected:
  // The scene drawn by qvl-render, against the reference.
  Difference measure() {
    const double borderWidth = GetParam().borderWidth;
    TemporaryFolder folder;
    const PngImage texture = quadrants();
    qvl::test::savePng(texture, (folder.path / "quadrants.png").string());
    writeText(folder.path / "scene.json", sceneJson(borderWidth));
    const RunResult run = runRender({"scene.json", "-o", "scene.png", "--size",
                                     std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                     "--edge-raster", GetParam().edgeRaster},
                                    folder.path);
    EXPECT_EQ(run.status, 0) << run.err;
    const PngImage drawn = PngImage::load((folder.path / "scene.png").string());
    EXPECT_EQ(drawn.width, unsigned(kWidth));
    EXPECT_EQ(drawn.height, unsigned(kHeight));
    if (drawn.width != unsigned(kWidth) || drawn.height != unsigned(kHeight))
      return {255, 255};
    Reference reference(borderWidth);
    const PngImage expected = reference.draw(texture);
    if (const char* keep = std::getenv("QVL_KEEP_QUALITY_IMAGES")) {
      const std::string prefix = std::string(keep) + "/" + GetParam().name;
      qvl::test::savePng(drawn, prefix + "-drawn.png");
      qvl::test::savePng(expected, prefix + "-reference.png");
    }
    return compare(drawn, expected, reference.edgePixels());
  }
};

TEST_P(RenderQualityTest, StaysCloseToTheReference) {
  const Difference d = measure();
  const Difference& bound = GetParam().bound;
  RecordProperty("image", std::to_string(d.image));
  RecordProperty("edges", std::to_string(d.edges));
  EXPECT_LE(d.image, std::min(bound.image, kMultisampledFigures.image)) << "over the image";
  EXPECT_LE(d.edges, std::min(bound.edges, kMultisampledFigures.edges)) << "near the edges";
}

INSTANTIATE_TEST_SUITE_P(Scenes, RenderQualityTest, testing::ValuesIn(kQualityCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
