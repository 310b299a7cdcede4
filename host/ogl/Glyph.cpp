// SPDX-License-Identifier: Apache-2.0
#include <quorvel/Glyph.h>

#include <cmath>

namespace qvl {

// The library's own copy, for the base class's virtual table and for hosts,
// whose calls of category() the compiler may resolve to the inline default:
// so this one is exported. Every glyph module defines its own hidden set of
// category names, which its glyphs read.
QVL_OGL_API extern const std::string GLYPH_CATEGORY;
const std::string GLYPH_CATEGORY = "Node shape";

Glyph::Glyph(const PluginContext* context) : glGraphInputData(nullptr) {
  if (const auto* glyphContext = dynamic_cast<const GlyphContext*>(context))
    glGraphInputData = glyphContext->glGraphInputData;
}

Glyph::~Glyph() = default;

Coord Glyph::getAnchor(const Coord& vector) const {
  const float x = std::fabs(vector.x()), y = std::fabs(vector.y()), z = std::fabs(vector.z());
  const float largest = std::max(std::max(x, y), z);
  return largest > 0 ? vector * (0.5f / largest) : vector;
}

Coord Glyph::getAnchor(const Coord& nodeCenter, const Coord& from, const Coord& scale,
                       const double zRotation) const {
  Coord direction = from - nodeCenter;
  if (direction.x() == 0 && direction.y() == 0 && direction.z() == 0)
    return nodeCenter;
  // Into glyph space: undo the rotation, then the scale.
  const double angle = -zRotation * M_PI / 180.0;
  const double c = std::cos(angle), s = std::sin(angle);
  Coord local(static_cast<float>(direction.x() * c - direction.y() * s),
              static_cast<float>(direction.x() * s + direction.y() * c), direction.z());
  for (unsigned int i = 0; i < 3; ++i)
    local[i] = scale[i] != 0 ? local[i] / scale[i] : 0;
  Coord anchor = getAnchor(local);
  // Back into the host's space.
  for (unsigned int i = 0; i < 3; ++i)
    anchor[i] *= scale[i];
  return nodeCenter + Coord(static_cast<float>(anchor.x() * c + anchor.y() * s),
                            static_cast<float>(-anchor.x() * s + anchor.y() * c), anchor.z());
}

} // namespace qvl
