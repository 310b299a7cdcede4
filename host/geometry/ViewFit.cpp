// SPDX-License-Identifier: Apache-2.0
#include "ViewFit.h"

#include <algorithm>

namespace qvl::render {

// Grows a rectangle point by point, then turns it into a padded camera window of the image's
// aspect, centred on the rectangle.
void Extent::include(double x, double y) {
  if (empty) {
    minX = maxX = x;
    minY = maxY = y;
    empty = false;
    return;
  }
  minX = std::min(minX, x);
  maxX = std::max(maxX, x);
  minY = std::min(minY, y);
  maxY = std::max(maxY, y);
}

PlaneBox fitView(const Extent& extent, int width, int height, double margin) {
  double centreX = 0, centreY = 0, sceneWidth = 2, sceneHeight = 2;
  if (!extent.empty) {
    centreX = (extent.minX + extent.maxX) / 2;
    centreY = (extent.minY + extent.maxY) / 2;
    sceneWidth = extent.maxX - extent.minX;
    sceneHeight = extent.maxY - extent.minY;
    const double side =
        std::max(sceneWidth, sceneHeight) > 0 ? std::max(sceneWidth, sceneHeight) : 1;
    // A 4 x 0 extent becomes 4 x 4, which keeps the aspect division below from dividing by zero.
    sceneWidth = sceneWidth > 0 ? sceneWidth : side;
    sceneHeight = sceneHeight > 0 ? sceneHeight : side;
  }
  // One pad serves both axes: 10 x 4 at margin 0.05 gets 0.5 a side, so 11 x 5, and a square image
  // then raises the height to 11.
  const double pad = margin * std::max(sceneWidth, sceneHeight);
  double viewWidth = sceneWidth + 2 * pad, viewHeight = sceneHeight + 2 * pad;
  const double imageAspect = double(width) / double(height);
  // Widen whichever side is short for the image's aspect.
  if (viewWidth / viewHeight < imageAspect)
    viewWidth = viewHeight * imageAspect;
  else
    viewHeight = viewWidth / imageAspect;
  return {{centreX - viewWidth / 2, centreY - viewHeight / 2},
          {centreX + viewWidth / 2, centreY + viewHeight / 2}};
}

} // namespace qvl::render
