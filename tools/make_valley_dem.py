#!/usr/bin/env python3
"""Writes a terrain model of a trapezoid channel in a V-shaped valley as a GeoTIFF, with GDAL
(Debian python3-gdal): the raster the tests and docs/terrain.md cut sections from.

    tools/make_valley_dem.py OUT.tif [--datum Z]

1 m cells, 200 columns by 100 rows, in WGS 84 / UTM zone 11N (EPSG:32611), the raster's top-left
corner at (600000, 4800100). The valley runs north; across it (x) a channel 4 m wide at its bed
(100 m), banks of 1 on 1 up to 102 m, then valley sides rising 0.2 m per m; the whole valley falls
1 m per km northwards. The channel's axis lies on a cell centre (x = 600100.5) and so do the breaks
of slope: bilinear interpolation between cell centres gives the closed form exactly. --datum Z
lowers every elevation by Z m.
"""
import argparse

import numpy as np
from osgeo import gdal, osr

LEFT, TOP = 600000.0, 4800100.0
COLUMNS, ROWS = 200, 100


def valley(x, y):
    """The ground elevation (m) at x, y of EPSG:32611."""
    across = np.abs(np.asarray(x) - (LEFT + 100.5))
    z = np.where(across > 4, 102 + 0.2 * (across - 4),
                 np.where(across > 2, 100 + (across - 2), 100.0))
    return z - 0.001 * (np.asarray(y) - 4800000.0)


def write(path, datum=0.0):
    gdal.UseExceptions()
    d = gdal.GetDriverByName("GTiff").Create(path, COLUMNS, ROWS, 1, gdal.GDT_Float64)
    d.SetGeoTransform((LEFT, 1.0, 0.0, TOP, 0.0, -1.0))
    system = osr.SpatialReference()
    system.ImportFromEPSG(32611)
    d.SetProjection(system.ExportToWkt())
    x, y = np.meshgrid(LEFT + np.arange(COLUMNS) + 0.5, TOP - np.arange(ROWS) - 0.5)
    d.GetRasterBand(1).WriteArray(valley(x, y) - datum)
    d.GetRasterBand(1).SetUnitType("m")
    d = None
    return path


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--datum", type=float, default=0.0)
    arguments = parser.parse_args()
    write(arguments.out, arguments.datum)
    print(f"Written: {arguments.out}")
