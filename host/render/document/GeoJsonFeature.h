// SPDX-License-Identifier: Apache-2.0
// One GeoJSON feature as polygon nodes: every Polygon of its geometry, and
// every polygon of a MultiPolygon, alone or as a member of a
// GeometryCollection, becomes one node whose outline is the
// polygon's outer ring and whose holes are its inner rings, each without its
// closing position, in the document's own coordinates. The node's layout and
// size are the outer ring's bounding box. All parts of a feature share its
// group name and its style.
//
// Rings follow RFC 7946: a ring that is not closed, or has fewer than 4
// positions, is an error; a closed ring with fewer than 3 distinct points
// encloses nothing and is skipped (a degenerate outer ring skips its whole
// polygon); an empty polygon, or an empty Polygon or MultiPolygon, gives no
// node.
#ifndef QUORVEL_RENDER_GEOJSONFEATURE_H
#define QUORVEL_RENDER_GEOJSONFEATURE_H

#include "GraphDocument.h"
#include "JsonAttributes.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qvl::render {

// Appends to nodes the polygons of feature number index; nothing for a
// feature without a polygon (null geometry, a point, a line). Colour from the
// "fill" property (with "fill-opacity"); with --color-property none, else a
// palette colour chosen by index (a category colours the rest); border from "stroke" (with
// "stroke-opacity") and "stroke-width". Throws AttributeError on a malformed feature or geometry.
// The feature is read whole before any fault is thrown.
// Returns which of the properties the options name the feature has.
// keys: what links name the feature by: its "id" and its property
// options.linkKey, each as ids compare (ScalarText::key).
struct FeatureKeys {
  std::optional<std::string> id, property;
};
NamedMembers readFeature(JsonValue& feature, std::size_t index, const DocumentOptions& options,
                         std::vector<NodeRecord>& nodes, FeatureKeys& keys);

// Twice the signed area of the closed ring (shoelace formula).
double doubleSignedArea(const CoordList& ring);

} // namespace qvl::render

#endif
