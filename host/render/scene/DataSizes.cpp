// SPDX-License-Identifier: Apache-2.0
#include "DataSizes.h"

#include "NearestNeighbours.h"
#include "Scene.h"
#include "ViewFit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qvl::render {

namespace {

// The smallest and largest of the numbers values holds; empty when none does.
struct NumberRange {
  double least = 0, most = 0;
  std::size_t count = 0;

  void include(double value) {
    least = count == 0 ? value : std::min(least, value);
    most = count == 0 ? value : std::max(most, value);
    ++count;
  }
};

// The range of the numbers that the records' member value holds.
template <class Record>
NumberRange numbersOf(const std::vector<Record>& records, std::optional<double> Record::*value) {
  NumberRange range;
  for (const Record& record : records)
    if (record.*value)
      range.include(*(record.*value));
  return range;
}

// A node's share of the base side: its area follows its number, the largest
// number giving SIZE_PROPERTY_LARGEST; 1 without a number.
double sizeShare(const std::optional<double>& value, const NumberRange& range) {
  if (!value || range.most <= 0)
    return 1;
  return std::max(SIZE_PROPERTY_SMALLEST, SIZE_PROPERTY_LARGEST * std::sqrt(*value / range.most));
}

// A link's share of the base width: proportional to its number, the largest
// giving WIDTH_PROPERTY_LARGEST.
double widthShare(double value, const NumberRange& range) {
  if (range.most <= 0)
    return 1;
  return std::max(WIDTH_PROPERTY_SMALLEST, WIDTH_PROPERTY_LARGEST * value / range.most);
}

std::vector<double> plannedShares(const GraphDocument& document) {
  const NumberRange range = numbersOf(document.nodes, &NodeRecord::sizeValue);
  std::vector<double> shares(document.nodes.size(), 0);
  for (std::size_t i = 0; i < document.nodes.size(); ++i)
    if (const NodeRecord& record = document.nodes[i]; !record.attributes.size)
      shares[i] = sizeShare(record.sizeValue, range);
  return shares;
}

void applyBase(GraphDocument& document, const std::vector<double>& shares, const Coord& base) {
  for (std::size_t i = 0; i < document.nodes.size(); ++i)
    if (shares[i] > 0)
      document.nodes[i].attributes.size = Coord(
          float(base.x() * shares[i]), float(base.y() * shares[i]), float(base.z() * shares[i]));
}

void applyWidths(GraphDocument& document) {
  const NumberRange range = numbersOf(document.links, &LinkRecord::widthValue);
  const double base = document.linkDefaults.width.value_or(DEFAULT_EDGE_WIDTH);
  for (LinkRecord& link : document.links)
    if (!link.width && link.widthValue)
      link.width = base * widthShare(*link.widthValue, range);
}

// A derived base: side wide and high, as deep as the host's default node.
Coord squareBase(double side) {
  return Coord(float(side), float(side), 1);
}

Coord layoutOf(const GraphDocument& document, const NodeRecord& record) {
  return record.attributes.layout.value_or(document.defaults.layout.value_or(Coord(0, 0, 0)));
}

// The extent of the nodes' centres.
Extent centreExtent(const GraphDocument& document) {
  Extent extent;
  for (const NodeRecord& record : document.nodes) {
    const Coord at = layoutOf(document, record);
    extent.include(at.x(), at.y());
  }
  return extent;
}

// Pixels across the picture that a node of share 1 and side `side` draws,
// with every planned node at its share of side.
double basePixels(GraphDocument& document, const std::vector<double>& shares, double side,
                  const SizeOptions& options) {
  applyBase(document, shares, squareBase(side));
  return side * pixelsPerUnit(document, options.width, options.height);
}

// The side at which the base draws pixels wide. The drawn width of the base
// grows with its side (the view widens by at most the side's own growth), so
// a bisection over the side's logarithm finds it.
double sideForPixels(GraphDocument& document, const std::vector<double>& shares, double pixels,
                     const SizeOptions& options) {
  const Extent centres = centreExtent(document);
  const double across = std::max(centres.maxX - centres.minX, centres.maxY - centres.minY);
  double low = std::log(across) - 30, high = std::log(across) + 30;
  for (int step = 0; step < 80; ++step) {
    const double middle = (low + high) / 2;
    (basePixels(document, shares, std::exp(middle), options) < pixels ? low : high) = middle;
  }
  return std::exp((low + high) / 2);
}

std::string shortNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

std::string quotedName(const std::string& name) {
  return "\"" + name + "\"";
}

std::string sizeReport(const GraphDocument& document, const SizePlan& plan,
                       const SizeOptions& options, const std::string& name) {
  const NumberRange range = numbersOf(document.nodes, &NodeRecord::sizeValue);
  const double perUnit = pixelsPerUnit(document, options.width, options.height);
  double least = 0, most = 0;
  bool any = false;
  for (std::size_t i = 0; i < document.nodes.size(); ++i) {
    if (plan.shares[i] <= 0 || !document.nodes[i].sizeValue)
      continue;
    const Coord& size = *document.nodes[i].attributes.size;
    const double side = std::max(std::fabs(size.x()), std::fabs(size.y())) * perUnit;
    least = any ? std::min(least, side) : side;
    most = any ? std::max(most, side) : side;
    any = true;
  }
  std::string line = "node sizes by " + quotedName(name) + ": " + shortNumber(range.least) +
                     " to " + shortNumber(range.most);
  if (any)
    line += ", sides " + shortNumber(least) + " to " + shortNumber(most) + " px";
  return line;
}

std::string widthReport(const GraphDocument& document, const std::string& name) {
  const NumberRange range = numbersOf(document.links, &LinkRecord::widthValue);
  NumberRange drawn;
  for (const LinkRecord& link : document.links)
    if (link.widthValue && link.width)
      drawn.include(*link.width);
  return "edge widths by " + quotedName(name) + ": " + shortNumber(range.least) + " to " +
         shortNumber(range.most) + ", widths " + shortNumber(drawn.least) + " to " +
         shortNumber(drawn.most) + " px";
}

} // namespace

std::optional<double> automaticSide(const GraphDocument& document) {
  std::vector<PlanePoint> points;
  double farthest = 0; // of a coordinate from 0
  for (const NodeRecord& record : document.nodes)
    if (const std::optional<Coord>& at = record.attributes.layout) {
      points.push_back({at->x(), at->y()});
      farthest = std::max({farthest, std::fabs(double(at->x())), std::fabs(double(at->y()))});
    }
  // Past the drawn range the scene refuses the node itself; within it, the
  // side keeps every node's reach within it too.
  if (!(farthest <= MAX_DRAWN_COORDINATE))
    return std::nullopt;
  const double roomy = (MAX_DRAWN_COORDINATE - farthest) * std::sqrt(2.0);
  std::vector<double> distances = nearestNeighbourDistances(points);
  if (distances.empty())
    return std::nullopt;
  const auto middle = distances.begin() + std::ptrdiff_t(distances.size() / 2);
  std::nth_element(distances.begin(), middle, distances.end());
  const double median = *middle;
  if (!(median > 0))
    return std::nullopt;
  const double smallest = *std::min_element(distances.begin(), distances.end());
  return std::min(
      roomy, std::clamp(smallest, AUTOMATIC_SIDE_LEAST * median, AUTOMATIC_SIDE_MOST * median));
}

SizePlan planSizes(GraphDocument& document) {
  SizePlan plan;
  plan.shares = plannedShares(document);
  // Only nodes without a size of their own take the base: when every node
  // has one (a DOT file), the layout's scale is not looked for.
  const bool sharing =
      std::any_of(plan.shares.begin(), plan.shares.end(), [](double share) { return share > 0; });
  if (document.defaults.size) {
    plan.base = *document.defaults.size;
  } else if (sharing) {
    if (const std::optional<double> side = automaticSide(document))
      plan.base = squareBase(*side);
  }
  applyBase(document, plan.shares, plan.base.value_or(Coord(1, 1, 1)));
  applyWidths(document);
  return plan;
}

void sizeFromLayout(GraphDocument& document, SizePlan& plan) {
  if (!sizesFollowLayout(plan))
    return;
  if (const std::optional<double> side = automaticSide(document)) {
    plan.base = squareBase(*side);
    applyBase(document, plan.shares, *plan.base);
  }
}

bool sizesFollowLayout(const SizePlan& plan) {
  return !plan.base && !plan.shares.empty() &&
         std::all_of(plan.shares.begin(), plan.shares.end(),
                     [](double share) { return share > 0; });
}

std::vector<std::string> finishSizes(GraphDocument& document, const SizePlan& plan,
                                     const SizeOptions& options, const DocumentOptions& names) {
  const bool planned =
      std::any_of(plan.shares.begin(), plan.shares.end(), [](double share) { return share > 0; });
  if (options.nodePixels && planned) {
    const Extent centres = centreExtent(document);
    if (centres.maxX > centres.minX || centres.maxY > centres.minY) {
      const double side = sideForPixels(document, plan.shares, *options.nodePixels, options);
      applyBase(document, plan.shares, squareBase(side));
    }
  }
  std::vector<std::string> report;
  if (!names.sizeProperty.empty() && numbersOf(document.nodes, &NodeRecord::sizeValue).count > 0)
    report.push_back(sizeReport(document, plan, options, names.sizeProperty));
  if (!names.widthProperty.empty() && numbersOf(document.links, &LinkRecord::widthValue).count > 0)
    report.push_back(widthReport(document, names.widthProperty));
  return report;
}

double pixelsPerUnit(const GraphDocument& document, int width, int height) {
  Extent extent;
  const Coord defaultSize = document.defaults.size.value_or(Coord(1, 1, 1));
  for (const NodeRecord& record : document.nodes) {
    const Coord at = layoutOf(document, record);
    const Coord size = record.attributes.size.value_or(defaultSize);
    const double halfWidth = std::fabs(size.x()) / 2, halfHeight = std::fabs(size.y()) / 2;
    extent.include(at.x() - halfWidth, at.y() - halfHeight);
    extent.include(at.x() + halfWidth, at.y() + halfHeight);
  }
  const PlaneBox view = fitView(extent, width, height);
  return double(width) / (view.max.x - view.min.x);
}

} // namespace qvl::render
