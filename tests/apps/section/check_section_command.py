#!/usr/bin/env python3
"""tallorn section end to end, with rasters written by python3-gdal into a temporary folder.

    check_section_command.py TALLORN TALLORN_V3 TALLORN_V2 TALLORN_SECTION [MODULE ...]

- Only tallorn-section links GDAL: ldd of tallorn, Tallorn-V3, Tallorn-V2 (and the Python
  module's core) names no libgdal, ldd of tallorn-section does.
- `tallorn section cut` across a plane written in EPSG:32611, given the line in EPSG:4326 as a
  GeoJSON file, writes the profile of the plane's closed form (1e-6 m: the line's vertices pass
  through PROJ twice); a line partly outside the raster is refused with status 1; a wrong option
  gives status 2.
"""
import json
import math
import os
import subprocess
import sys
import tempfile

from osgeo import gdal, osr

gdal.UseExceptions()


def links_gdal(program):
    out = subprocess.run(["ldd", program], capture_output=True, text=True, check=True).stdout
    return "libgdal" in out


def main():
    tallorn, v3, v2, section = sys.argv[1:5]
    modules = sys.argv[5:]
    failures = []
    for program in [tallorn, v3, v2] + modules:
        if links_gdal(program):
            failures.append(f"{program} links GDAL")
    if not links_gdal(section):
        failures.append(f"{section} does not link GDAL: the check of the others cannot fail")

    with tempfile.TemporaryDirectory() as folder:
        left, top = 500000.0, 4800200.0

        def plane(x, y):
            return 1500.0 + 0.02 * (x - left) + 0.01 * (y - 4800000.0)

        dem = os.path.join(folder, "plane.tif")
        d = gdal.GetDriverByName("GTiff").Create(dem, 200, 200, 1, gdal.GDT_Float64)
        d.SetGeoTransform((left, 1.0, 0.0, top, 0.0, -1.0))
        utm = osr.SpatialReference()
        utm.ImportFromEPSG(32611)
        d.SetProjection(utm.ExportToWkt())
        rows = [[plane(left + c + 0.5, top - r - 0.5) for c in range(200)] for r in range(200)]
        import numpy
        d.GetRasterBand(1).WriteArray(numpy.array(rows))
        d = None

        geographic = osr.SpatialReference()
        geographic.ImportFromEPSG(4326)
        for s in (utm, geographic):
            s.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
        to_lonlat = osr.CoordinateTransformation(utm, geographic)
        vertices = [(left + 20.25, 4800050.5), (left + 150.75, 4800120.25)]
        lonlat = [to_lonlat.TransformPoint(x, y)[:2] for x, y in vertices]
        line = os.path.join(folder, "line.geojson")
        with open(line, "w") as f:
            json.dump({"type": "LineString", "coordinates": [list(p) for p in lonlat]}, f)

        out = os.path.join(folder, "cut")
        run = subprocess.run([tallorn, "section", "cut", dem, "--line", line, "--spacing", "2",
                              "--out", out], capture_output=True, text=True)
        if run.returncode != 0:
            failures.append(f"cut: status {run.returncode}: {run.stderr}")
        else:
            length = math.hypot(vertices[1][0] - vertices[0][0], vertices[1][1] - vertices[0][1])
            with open(os.path.join(out, "crosssection1.dat")) as f:
                points = [line.split() for line in f.read().splitlines()[1:]]
            if len(points) != int(length // 2) + 2:
                failures.append(f"cut: {len(points)} points for {length} m every 2 m")
            for label, station, elevation, remark in points:
                t = float(station) / length
                x = vertices[0][0] + t * (vertices[1][0] - vertices[0][0])
                y = vertices[0][1] + t * (vertices[1][1] - vertices[0][1])
                if abs(float(elevation) - plane(x, y)) > 1e-6 or remark != "terrain":
                    failures.append(f"cut: {label} at {station} m: {elevation} against "
                                    f"{plane(x, y)}")
                    break

        outside = subprocess.run([tallorn, "section", "cut", dem, "--line",
                                  f"{left + 150},{top - 100},{left + 260},{top - 100}",
                                  "--out", out], capture_output=True, text=True)
        if outside.returncode != 1 or "leaves the raster" not in outside.stderr:
            failures.append(f"outside: status {outside.returncode}: {outside.stderr}")
        wrong = subprocess.run([tallorn, "section", "cut", dem, "--lines", "1,2,3,4"],
                               capture_output=True, text=True)
        if wrong.returncode != 2:
            failures.append(f"wrong option: status {wrong.returncode}")

    for failure in failures:
        print(failure)
    print("check_section_command:", "ok" if not failures else f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
