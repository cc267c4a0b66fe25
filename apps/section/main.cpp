// tallorn-section: sections beyond the survey. Cuts the ground along a line from a terrain model,
// extends a surveyed section over the ground beyond its ends, and takes a section from a 1-D
// model's geometry. `tallorn section ...` runs this program, the one that loads GDAL, so that
// the other subcommands start without it.

#include "analysis/terrain/sections.hpp"
#include "io/terrain/line_file.hpp"
#include "util/error.hpp"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

namespace {

// Status 2 marks a command line that cannot be run as given, including an --out that is the
// survey's own folder. Status 1 marks a run that stopped on an exception from the work itself.
constexpr int exitOk = 0;
constexpr int exitRefused = 1;
constexpr int exitCommandLine = 2;

// The shared last step of the three subcommands. Warnings go to standard error and the summary to
// standard output before writeSectionFiles runs, so both are already shown when the writing
// throws. The "Written:" line is built from the names the writer returns, so it appears only after
// the writing has succeeded.
void report(const tallorn::SectionFiles& files, const std::string& out) {
    for (const std::string& warning : files.warnings) {
        std::cerr << "warning: " << warning << "\n";
    }
    for (const std::string& line : files.summary) {
        std::cout << line << "\n";
    }
    const std::vector<std::string> written = tallorn::writeSectionFiles(files, out);
    std::cout << "Written:";
    for (std::size_t i = 0; i < written.size(); ++i) {
        std::cout << (i == 0 ? " " : ", ") << written[i];
    }
    std::cout << std::endl;
}

// Tells an option the user typed from one left at its initial value by asking how often it
// occurred, not by looking at the number. A typed "--to-elevation 0" therefore arrives as 0 m,
// while an absent option arrives as nullopt and leaves the default to the request's reader.
std::optional<double> given(const CLI::Option* option, double value) {
    return option->count() > 0 ? std::optional<double>(value) : std::nullopt;
}

// Compares what the two paths lead to on disk, so "survey", "./survey" and a symbolic link to it
// count as one folder. An empty name stands for the working folder. With the error_code overload,
// an output folder that does not exist yet yields false instead of an exception, and so counts as
// a different folder.
bool sameFolder(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a.empty() ? "." : a, b.empty() ? "." : b, error);
}

// Declares the three subcommands and lets app.parse do the work: each callback runs inside parse
// and fills a request from the variables the options write to. The callbacks capture these locals
// by reference, so they must be declared here and outlive the parse. The cut and extend
// subcommands share dem, lineCrs, spacing and out; require_subcommand(1) lets just one subcommand
// run.
int run(int argc, char** argv) {
    CLI::App app("Sections beyond the survey: cut from a terrain model (any raster GDAL reads), "
                 "extended over the floodplains, or taken from a 1-D model's geometry.",
                 "tallorn section");
    app.require_subcommand(1);
    int status = exitOk;

    std::string dem;
    std::string line;
    std::string lineCrs;
    double spacing = 0.0;
    std::string out;
    CLI::App* cut = app.add_subcommand(
        "cut", "The ground along a line of the map: crosssection1.dat and crosssection2.dat");
    cut->add_option("DEM", dem, "The terrain model (GeoTIFF or any raster GDAL opens)")->required();
    cut->add_option("--line", line,
                    "X1,Y1,X2,Y2[,...] (easting, northing or longitude, latitude), or a file: a "
                    "GeoJSON LineString or two columns x y")
        ->required();
    cut->add_option("--line-crs", lineCrs,
                    "The line's coordinate system (EPSG:4326, a WKT or PROJ text); default the "
                    "raster's, or a GeoJSON's own");
    CLI::Option* cutSpacing =
        cut->add_option("--spacing", spacing, "m between sampled points; default the cell size");
    cut->add_option("--out", out, "Folder of the files written; default the working folder");
    cut->callback([&] {
        tallorn::CutRequest request;
        request.dem = dem;
        request.spacing = given(cutSpacing, spacing);
        request.lineCrs = lineCrs;
        // An existing file wins over reading the text as coordinates. A text that merely names a
        // line file also goes to the file reader, so a mistyped file name is not parsed as a list
        // of numbers.
        if (std::filesystem::exists(line) || tallorn::namesLineFile(line)) {
            const tallorn::CutLine read = tallorn::readLineFile(line);
            request.line = read.vertices;
            request.lineName = line;
            // A typed --line-crs takes precedence over the system the file states; the file's own
            // system is used only when the option is empty.
            if (lineCrs.empty()) {
                request.lineCrs = read.system;
            }
        } else {
            request.line = tallorn::parseLineList(line, "--line");
        }
        report(tallorn::cutSection(request), out);
    });

    std::string directory;
    std::string left;
    std::string right;
    double toElevation = 0.0;
    double above = 0.0;
    std::string flows;
    CLI::App* extend = app.add_subcommand(
        "extend", "A surveyed section continued over the ground beyond its two ends");
    extend
        ->add_option("DIR", directory,
                     "The survey's folder (flowData.dat, crosssection1.dat, "
                     "crosssection2.dat)")
        ->required();
    extend->add_option("--dem", dem, "The terrain model")->required();
    extend->add_option("--left", left, "X,Y of the survey's left end point on the map")->required();
    extend->add_option("--right", right, "X,Y of its right end point")->required();
    extend->add_option("--line-crs", lineCrs,
                       "The system of --left and --right; default the "
                       "raster's");
    CLI::Option* to = extend->add_option("--to-elevation", toElevation,
                                         "m (survey datum): extend until the ground reaches it");
    CLI::Option* over = extend->add_option(
        "--above", above, "m over the highest surveyed point to extend to (default 3)");
    to->excludes(over);
    extend->add_option("--flows", flows,
                       "A flow record: extend to 1 m over its largest discharge's water surface");
    CLI::Option* extendSpacing =
        extend->add_option("--spacing", spacing, "m between new points; default the cell size");
    extend->add_option("--out", out,
                       "Folder of the files written (not DIR); default the "
                       "working folder");
    extend->callback([&] {
        // Checked before anything is read or computed. With no --out and DIR given as ".", both
        // lead to the working folder and the run is refused. The return leaves only the callback,
        // so the refusal travels through status to the end of run.
        if (sameFolder(out, directory)) {
            std::cerr << "tallorn section extend: --out must name another folder than " +
                             (directory.empty() ? std::string(".") : directory) +
                             ": the survey is never written over\n";
            status = exitCommandLine;
            return;
        }
        tallorn::ExtendRequest request;
        request.directory = directory;
        request.dem = dem;
        request.left = tallorn::parsePoint(left, "--left");
        request.right = tallorn::parsePoint(right, "--right");
        request.lineCrs = lineCrs;
        // At most one of these two holds a value, because --to-elevation excludes --above; both
        // are nullopt when neither was typed.
        request.toElevation = given(to, toElevation);
        request.above = given(over, above);
        request.flows = flows;
        request.spacing = given(extendSpacing, spacing);
        report(tallorn::extendSection(request), out);
    });

    std::string geometry;
    std::string station;
    std::string units;
    std::string flowData;
    CLI::App* import =
        app.add_subcommand("import", "One cross-section of a 1-D model's plain-text geometry file");
    import->add_option("GEOMETRY", geometry, "The geometry file")->required();
    import->add_option("--station", station, "The river station of the section, as written")
        ->required();
    import->add_option("--units", units, "ft or m, where the file has no unit line")
        ->check(CLI::IsMember({"ft", "m"}));
    import->add_option("--flow-data", flowData,
                       "A flowData.dat to write with the overbanks' kLeft and kRight");
    import->add_option("--out", out, "Folder of the files written; default the working folder");
    import->callback([&] {
        tallorn::ImportRequest request;
    request.geometry = geometry;
    request.station = station;
    request.units = units;
    request.flowData = flowData;
    report(tallorn::importSection(request), out);
});

try {
    // CLI::Success, which --help raises, derives from CLI::ParseError, so it must be caught first
    // or a help request would end with status 2. For real parse errors app.exit prints the
    // message, and its own code is replaced by 2. Exceptions of other types thrown in a callback
    // pass through to main.
    app.parse(argc, argv);
} catch (const CLI::Success& e) {
    return app.exit(e);
} catch (const CLI::ParseError& e) {
    app.exit(e);
    return exitCommandLine;
}
return status;
} // namespace

} // namespace

// Turns what the work throws into one line on standard error and status 1. Failure has its own
// handler because its text comes from message().
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const tallorn::Failure& failure) {
        std::cerr << "tallorn section: " << failure.message() << std::endl;
        return exitRefused;
    } catch (const std::exception& error) {
        std::cerr << "tallorn section: " << error.what() << std::endl;
        return exitRefused;
    }
}
