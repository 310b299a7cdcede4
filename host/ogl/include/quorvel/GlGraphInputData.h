// SPDX-License-Identifier: Apache-2.0
// qvl::GlGraphInputData: what a glyph draws from, the graph and its visual
// properties, one per PropertyName, indexed by the enumerator's value.
//
// Every slot holds a property of the kind its accessor names, found in the
// graph under its standard name ("viewColor", "viewBorderColor", ...) or
// created there as a local property when the graph had none. The input data
// does not own the graph or its properties; the graph must outlive it.
#ifndef QUORVEL_GLGRAPHINPUTDATA_H
#define QUORVEL_GLGRAPHINPUTDATA_H

#include <quorvel/ColorProperty.h>
#include <quorvel/DoubleProperty.h>
#include <quorvel/Export.h>
#include <quorvel/Graph.h>
#include <quorvel/LayoutProperty.h>
#include <quorvel/SizeProperty.h>
#include <quorvel/StringProperty.h>

#include <cassert>
#include <stdexcept>
#include <string>

namespace qvl {

class QVL_OGL_API GlGraphInputData {
public:
  enum PropertyName {
    VIEW_COLOR = 0,
    VIEW_LABELCOLOR = 1,
    VIEW_LABELBORDERCOLOR = 2,
    VIEW_LABELBORDERWIDTH = 3,
    VIEW_SIZE = 4,
    VIEW_LABEL = 5,
    VIEW_LAYOUT = 6,
    VIEW_ROTATION = 7,
    VIEW_FONT = 8,
    VIEW_FONTSIZE = 9,
    VIEW_ICON = 10,
    VIEW_SRCANCHORSIZE = 11,
    VIEW_TGTANCHORSIZE = 12,
    VIEW_TEXTURE = 13,
    VIEW_BORDERCOLOR = 14,
    NB_PROPERTIES = 15
  };

  // Takes from graph the property of every standard name, creating the
  // missing ones as local properties; throws std::invalid_argument when a
  // standard name holds a property of another kind.
  explicit GlGraphInputData(Graph* graph) : graph(graph) {
    take<ColorProperty>(VIEW_COLOR, "viewColor");
    take<ColorProperty>(VIEW_LABELCOLOR, "viewLabelColor");
    take<ColorProperty>(VIEW_LABELBORDERCOLOR, "viewLabelBorderColor");
    take<DoubleProperty>(VIEW_LABELBORDERWIDTH, "viewLabelBorderWidth");
    take<SizeProperty>(VIEW_SIZE, "viewSize");
    take<StringProperty>(VIEW_LABEL, "viewLabel");
    take<LayoutProperty>(VIEW_LAYOUT, "viewLayout");
    take<DoubleProperty>(VIEW_ROTATION, "viewRotation");
    take<StringProperty>(VIEW_FONT, "viewFont");
    take<DoubleProperty>(VIEW_FONTSIZE, "viewFontSize");
    take<StringProperty>(VIEW_ICON, "viewIcon");
    take<SizeProperty>(VIEW_SRCANCHORSIZE, "viewSrcAnchorSize");
    take<SizeProperty>(VIEW_TGTANCHORSIZE, "viewTgtAnchorSize");
    take<StringProperty>(VIEW_TEXTURE, "viewTexture");
    take<ColorProperty>(VIEW_BORDERCOLOR, "viewBorderColor");
  }
  GlGraphInputData(const GlGraphInputData&) = delete;
  GlGraphInputData& operator=(const GlGraphInputData&) = delete;

  // The graph being drawn.
  Graph* getGraph() const { return graph; }
  // The property in slot name, never null.
  PropertyInterface* getProperty(PropertyName name) const { return elementProperties[name]; }

  ColorProperty* getElementColor() const { return as<ColorProperty>(VIEW_COLOR); }
  ColorProperty* getElementLabelColor() const { return as<ColorProperty>(VIEW_LABELCOLOR); }
  ColorProperty* getElementLabelBorderColor() const {
    return as<ColorProperty>(VIEW_LABELBORDERCOLOR);
  }
  DoubleProperty* getElementLabelBorderWidth() const {
    return as<DoubleProperty>(VIEW_LABELBORDERWIDTH);
  }
  SizeProperty* getElementSize() const { return as<SizeProperty>(VIEW_SIZE); }
  StringProperty* getElementLabel() const { return as<StringProperty>(VIEW_LABEL); }
  LayoutProperty* getElementLayout() const { return as<LayoutProperty>(VIEW_LAYOUT); }
  DoubleProperty* getElementRotation() const { return as<DoubleProperty>(VIEW_ROTATION); }
  StringProperty* getElementFont() const { return as<StringProperty>(VIEW_FONT); }
  DoubleProperty* getElementFontSize() const { return as<DoubleProperty>(VIEW_FONTSIZE); }
  StringProperty* getElementIcon() const { return as<StringProperty>(VIEW_ICON); }
  SizeProperty* getElementSrcAnchorSize() const { return as<SizeProperty>(VIEW_SRCANCHORSIZE); }
  SizeProperty* getElementTgtAnchorSize() const { return as<SizeProperty>(VIEW_TGTANCHORSIZE); }
  StringProperty* getElementTexture() const { return as<StringProperty>(VIEW_TEXTURE); }
  ColorProperty* getElementBorderColor() const { return as<ColorProperty>(VIEW_BORDERCOLOR); }

private:
  template <typename T>
  void take(PropertyName slot, const std::string& name) {
    T* property = graph->getProperty<T>(name);
    if (property == nullptr)
      throw std::invalid_argument(
          "qvl::GlGraphInputData::GlGraphInputData(): the graph's property \"" + name +
          "\" is of another kind");
    elementProperties[slot] = property;
  }
  // The slot's property as the kind the constructor checked it to be.
  template <typename T>
  T* as(PropertyName slot) const {
    assert(elementProperties[slot] != nullptr && "every slot is filled at construction");
    return static_cast<T*>(elementProperties[slot]);
  }

  Graph* graph;
  PropertyInterface* elementProperties[NB_PROPERTIES] = {};
};

} // namespace qvl

#endif
