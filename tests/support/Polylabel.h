// SPDX-License-Identifier: Apache-2.0
// Poles of inaccessibility as shapely's polylabel finds them (Debian's
// python3-shapely, run by the system's python3): the independent judge of
// the poles of polygons with holes. The script and the interpreter reach the
// test through the macros QVL_POLYLABEL_SCRIPT and QVL_SYSTEM_PYTHON.
#ifndef QUORVEL_TESTS_POLYLABEL_H
#define QUORVEL_TESTS_POLYLABEL_H

#include "ProgramRun.h"
#include "TemporaryFolder.h"

#include <array>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvl::test {

using ShapelyRing = std::vector<std::array<double, 2>>; // open: the last point joins the first
using ShapelyPolygon = std::vector<ShapelyRing>;        // the outer ring, then its holes

struct ShapelyPole {
  double x = 0, y = 0;
  double distance = 0; // from the polygon's boundary: its rings, no bridge
};

// The pole of each polygon, found to within tolerance. Throws when shapely
// cannot be run.
inline std::vector<ShapelyPole> shapelyPoles(const std::vector<ShapelyPolygon>& polygons,
                                             double tolerance) {
  std::ostringstream request;
  request.precision(17);
  request << "{\"tolerance\": " << tolerance << ", \"polygons\": [";
  for (std::size_t p = 0; p < polygons.size(); ++p) {
    request << (p > 0 ? ", [" : "[");
    for (std::size_t r = 0; r < polygons[p].size(); ++r) {
      request << (r > 0 ? ", [" : "[");
      for (std::size_t i = 0; i < polygons[p][r].size(); ++i)
        request << (i > 0 ? ", [" : "[") << polygons[p][r][i][0] << ", " << polygons[p][r][i][1]
                << "]";
      request << "]";
    }
    request << "]";
  }
  request << "]}";
  TemporaryFolder folder;
  writeText(folder.path / "request.json", request.str());
  const RunResult run = runProgram(
      "/bin/sh",
      {"-c", std::string(QVL_SYSTEM_PYTHON) + " " + QVL_POLYLABEL_SCRIPT + " < request.json"},
      folder.path);
  if (run.status != 0)
    throw std::runtime_error("shapely's polylabel did not run (./dev installs python3-shapely): " +
                             run.err);
  std::vector<ShapelyPole> poles;
  std::istringstream lines(run.out);
  for (ShapelyPole pole; lines >> pole.x >> pole.y >> pole.distance;)
    poles.push_back(pole);
  if (poles.size() != polygons.size())
    throw std::runtime_error("shapely gave " + std::to_string(poles.size()) + " poles for " +
                             std::to_string(polygons.size()) + " polygons: " + run.out);
  return poles;
}

} // namespace qvl::test

#endif
