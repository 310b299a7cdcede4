// SPDX-License-Identifier: Apache-2.0
// The framework's plug-in category names.
//
// Every plug-in module defines its own set of these constants (the rendering
// library defines GLYPH_CATEGORY for the glyph base); they are built with
// hidden visibility, so each module reads its own copy and the declarations
// carry no export.
#ifndef QUORVEL_PLUGINCATEGORIES_H
#define QUORVEL_PLUGINCATEGORIES_H

#include <string>

namespace qvl {

extern const std::string ALGORITHM_CATEGORY;          // "Algorithm"
extern const std::string PROPERTY_ALGORITHM_CATEGORY; // "Property"
extern const std::string BOOLEAN_ALGORITHM_CATEGORY;  // "Selection"
extern const std::string COLOR_ALGORITHM_CATEGORY;    // "Coloring"
extern const std::string DOUBLE_ALGORITHM_CATEGORY;   // "Measure"
extern const std::string INTEGER_ALGORITHM_CATEGORY;  // "Measure"
extern const std::string LAYOUT_ALGORITHM_CATEGORY;   // "Layout"
extern const std::string SIZE_ALGORITHM_CATEGORY;     // "Resizing"
extern const std::string STRING_ALGORITHM_CATEGORY;   // "Labeling"
extern const std::string GLYPH_CATEGORY;              // "Node shape"

} // namespace qvl

#endif
