# SPDX-License-Identifier: Apache-2.0
# The independent judge of poles of inaccessibility: shapely's polylabel.
# Reads a JSON list of polygons, each a list of open rings (the outer ring
# first, then its holes, each a list of [x, y]), and a tolerance; writes one
# line "x y distance" per polygon: its pole and the pole's distance from the
# polygon's boundary. A polygon whose rings touch themselves is taken as
# shapely's buffer(0) mends it, which encloses the same area.
import json
import sys

from shapely.geometry import Point, Polygon
from shapely.ops import polylabel

request = json.load(sys.stdin)
for rings in request["polygons"]:
    polygon = Polygon(rings[0], rings[1:])
    if not polygon.is_valid:
        # Rings that touch themselves (real coastlines do), mended without
        # changing what they enclose.
        mended = polygon.buffer(0)
        if mended.geom_type != "Polygon" or abs(mended.area - polygon.area) > 1e-6 * polygon.area:
            sys.exit(f"polygon {len(rings)} rings: invalid and not mended by buffer(0)")
        polygon = mended
    pole = polylabel(polygon, tolerance=request["tolerance"])
    print(f"{pole.x!r} {pole.y!r} {polygon.boundary.distance(Point(pole.x, pole.y))!r}")
