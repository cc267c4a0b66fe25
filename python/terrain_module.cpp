// The terrain part of the Python module tallorn: sections cut from a terrain model, extended
// over the ground beyond their ends, or taken from a 1-D model's geometry. A module of its own,
// the only one that links GDAL, imported by the package when one of these functions is called.
// The texts of the files are those the command writes; refusals become tallorn.RefusedInput.

#include "analysis/terrain/sections.hpp"
#include "io/terrain/line_file.hpp"
#include "util/error.hpp"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <vector>

namespace py = pybind11;

namespace {

using tallorn::SectionFiles;

// The files' texts as bytes, as they are written: a survey's header may be in any encoding.
py::tuple filesOf(const SectionFiles& files) {
    return py::make_tuple(py::bytes(files.survey), py::bytes(files.zones),
                          py::bytes(files.flowData), files.warnings, files.summary);
}

std::vector<tallorn::MapPoint> pointsOf(const std::vector<double>& xs,
                                        const std::vector<double>& ys) {
    std::vector<tallorn::MapPoint> points;
    for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i) {
        points.push_back({xs[i], ys[i]});
    }
    return points;
}

template <class Work> auto released(Work&& work) {
    py::gil_scoped_release release;
    return work();
}

} // namespace

PYBIND11_MODULE(_tallorn_terrain, m) {
    m.doc() = "Sections beyond the survey, through GDAL; use the package tallorn.";
    // The refusal type of the package's core, so that one except clause catches both.
    static PyObject* refused = py::module_::import("tallorn._tallorn").attr("RefusedInput").ptr();
    py::register_local_exception_translator(
        [](std::exception_ptr p) { // NOLINT(performance-unnecessary-value-param)
            try {
                if (p) {
                    std::rethrow_exception(p);
                }
            } catch (const tallorn::Failure& failure) {
                PyErr_SetString(refused, failure.message().c_str());
            }
        });

    m.def("read_line", [](const std::string& path) {
        const tallorn::CutLine line = released([&] { return tallorn::readLineFile(path); });
        std::vector<double> xs;
        std::vector<double> ys;
        for (const tallorn::MapPoint& p : line.vertices) {
            xs.push_back(p.x);
            ys.push_back(p.y);
        }
        return py::make_tuple(xs, ys, line.system);
    });
    m.def("cut", [](const std::string& dem, const std::vector<double>& xs,
                    const std::vector<double>& ys, const std::string& lineCrs,
                    std::optional<double> spacing, const std::string& lineName) {
        tallorn::CutRequest request;
        request.dem = dem;
        request.line = pointsOf(xs, ys);
        request.lineCrs = lineCrs;
        request.spacing = spacing;
        request.lineName = lineName;
        return filesOf(released([&] { return tallorn::cutSection(request); }));
    });
    m.def("extend",
          [](const std::string& directory, const std::string& dem, const std::vector<double>& left,
             const std::vector<double>& right, const std::string& lineCrs,
             std::optional<double> toElevation, std::optional<double> above,
             const std::string& flows, std::optional<double> spacing) {
              tallorn::ExtendRequest request;
              request.directory = directory;
              request.dem = dem;
              request.left = {left.at(0), left.at(1)};
              request.right = {right.at(0), right.at(1)};
              request.lineCrs = lineCrs;
              request.toElevation = toElevation;
              request.above = above;
              request.flows = flows;
              request.spacing = spacing;
              return filesOf(released([&] { return tallorn::extendSection(request); }));
          });
    m.def("import_section", [](const std::string& geometry, const std::string& station,
                               const std::string& units, const std::string& flowData) {
        tallorn::ImportRequest request;
        request.geometry = geometry;
        request.station = station;
        request.units = units;
        request.flowData = flowData;
        return filesOf(released([&] { return tallorn::importSection(request); }));
    });
    m.def("write", [](const std::string& survey, const std::string& zones,
                      const std::string& flowData, const std::string& directory) {
        SectionFiles files;
        files.survey = survey;
        files.zones = zones;
        files.flowData = flowData;
        return released([&] { return tallorn::writeSectionFiles(files, directory); });
    });
}
