// SPDX-License-Identifier: Apache-2.0
// PolygonGlyph: the node shape "2D - Polygon" (glyph id 29), which draws each
// node as the polygon given by its own list of points, and its factory.
//
// A glyph holds nothing of its own beyond the rendering input data the Glyph
// base takes from its context, so every operation but draw is a pure function
// of its arguments. The module registers its one factory,
// PolygonGlyphFactoryInitializer, with the plug-in registry while it loads;
// the host owns every glyph the factory makes.
#ifndef POLYGONGLYPH_POLYGONGLYPH_H
#define POLYGONGLYPH_POLYGONGLYPH_H

#include <quorvel/Glyph.h>
#include <quorvel/Plugin.h>

#include <string>

class PolygonGlyph : public qvl::Glyph {
public:
  // context is a qvl::GlyphContext or null; it is handed to the Glyph base.
  explicit PolygonGlyph(const qvl::PluginContext* context);
  ~PolygonGlyph() override;

  std::string name() const override;
  std::string group() const override;
  std::string author() const override;
  std::string date() const override;
  std::string info() const override;
  std::string release() const override;
  std::string quorvelRelease() const override;
  int id() const override;

  // Draws node n as its "viewCoords" outline rescaled into the unit square.
  void draw(qvl::node n, float lod) override;

  using qvl::Glyph::getAnchor;
  // The point where the ray from the origin along vector leaves the unit cube
  // centred on the origin; the zero vector (or a NaN x) is returned as is.
  qvl::Coord getAnchor(const qvl::Coord& vector) const override;
};

// Makes polygon glyphs; its one instance registers itself while the module
// loads and lives until the module is unloaded.
class PolygonGlyphFactory final : public qvl::FactoryInterface {
public:
  // Registers this factory with qvl::PluginLister.
  PolygonGlyphFactory();
  // A new PolygonGlyph built from context; the caller owns it.
  qvl::Plugin* createPluginObject(qvl::PluginContext* context) override;
};

extern PolygonGlyphFactory PolygonGlyphFactoryInitializer;

#endif
