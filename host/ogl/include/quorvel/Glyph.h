// SPDX-License-Identifier: Apache-2.0
// qvl::Glyph: the base of every node shape, and qvl::GlyphContext, what a
// glyph factory is given.
//
// A glyph draws one node at a time in its own space, the unit cube centred on
// the origin, which the host's model-view matrix maps onto the node. It keeps
// the rendering input data of its context for its whole life; the input data
// stays the host's. The defaults below are inline so that every glyph module
// carries them; a glyph overrides what differs.
#ifndef QUORVEL_GLYPH_H
#define QUORVEL_GLYPH_H

#include <quorvel/BoundingBox.h>
#include <quorvel/Coord.h>
#include <quorvel/Export.h>
#include <quorvel/Node.h>
#include <quorvel/Plugin.h>

#include <string>

namespace qvl {

class GlGraphInputData;

// The category name of node shapes, "Node shape". Each module defines its own
// hidden copy, which its glyphs read; this library exports its copy for hosts.
// So the declaration carries no export.
extern const std::string GLYPH_CATEGORY;

struct QVL_OGL_API GlyphContext : public PluginContext {
  GlGraphInputData* glGraphInputData;

  explicit GlyphContext(GlGraphInputData* inputData = nullptr) : glGraphInputData(inputData) {}
};

class QVL_OGL_API Glyph : public Plugin {
public:
  // context is a GlyphContext or null (the registry's information object).
  explicit Glyph(const PluginContext* context);
  ~Glyph() override;

  // The icon every glyph shares, and the category: GLYPH_CATEGORY as the
  // module that builds the glyph defines it.
  std::string icon() const override { return ":/quorvel/gui/icons/32/plugin_glyph.png"; }
  std::string category() const override { return GLYPH_CATEGORY; }
  // A group name of its own, distinct from group(); empty by default.
  virtual std::string getGroup() const { return ""; }

  // The box the glyph's drawing stays in, in glyph space: the unit cube.
  virtual void getIncludeBoundingBox(BoundingBox& boundingBox, node) {
    boundingBox[0] = Coord(-0.5f, -0.5f, -0.5f);
    boundingBox[1] = Coord(0.5f, 0.5f, 0.5f);
  }
  // The box a label may use; the include box unless a glyph says otherwise.
  virtual void getTextBoundingBox(BoundingBox& boundingBox, node n) {
    getIncludeBoundingBox(boundingBox, n);
  }
  // Draws node n with level of detail lod; an OpenGL context is current and
  // the model-view matrix maps the unit cube onto the node.
  virtual void draw(node n, float lod) = 0;
  // Where the ray from nodeCenter towards from leaves the node drawn with
  // this glyph at size scale, rotated by zRotation degrees about z.
  virtual Coord getAnchor(const Coord& nodeCenter, const Coord& from, const Coord& scale,
                          const double zRotation) const;
  virtual bool renderLabel() { return false; }
  // Where the ray from the origin along vector leaves the shape, in glyph
  // space; the cube's boundary unless a glyph says otherwise.
  virtual Coord getAnchor(const Coord& vector) const;

protected:
  GlGraphInputData* glGraphInputData;
};

} // namespace qvl

#endif
