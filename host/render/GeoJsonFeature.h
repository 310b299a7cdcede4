// One GeoJSON feature as a polygon node: the node's outline is the largest
// outer ring of its Polygon or MultiPolygon geometry, without the closing
// position, and its layout and size are that ring's bounding box.
#ifndef QUORVEL_RENDER_GEOJSONFEATURE_H
#define QUORVEL_RENDER_GEOJSONFEATURE_H

#include "GraphDocument.h"
#include "JsonAttributes.h"

#include <cstddef>
#include <optional>

namespace qvl::render {

// The node of feature number index, or nothing for a feature without a
// polygon (null geometry, a point, a line). Colour from the "fill" property,
// else a palette colour chosen by index; border from "stroke" and
// "stroke-width". Throws AttributeError on a malformed feature or geometry.
std::optional<NodeRecord> readFeature(const Json& feature, std::size_t index);

// Twice the signed area of the closed ring (shoelace formula).
double doubleSignedArea(const CoordList& ring);

} // namespace qvl::render

#endif
