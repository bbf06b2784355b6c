// sectormap: the level author's companion to the viewer.
//
//   sectormap check FILE...     every problem of each map, as FILE:LINE: error|warning: TEXT
//   sectormap svg FILE [-o OUT] a top-down picture of the map as SVG
//
// Both load a map with the viewer's own loader. Diagnostics are the output of check
// and go to standard output; misuse and I/O errors go to standard error. Exit
// status: 0 when no file has an error, 1 when one has (or a file cannot be read or
// the picture cannot be written), 2 on misuse.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "map/map.h"
#include "map_checks.h"
#include "map_svg.h"

namespace {

constexpr int kExitClean = 0;   // no file has an error
constexpr int kExitErrors = 1;  // some file has an error, or an I/O error
constexpr int kExitMisuse = 2;  // bad command line

std::string base_name(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

//
// load_and_check
// Load path with the viewer's loader and check it. An I/O failure is reported on
// standard error and given as an error without a line.
//
std::vector<MapDiagnostic> load_and_check(const std::string& path)
{
    // Open it here first: the loader would report a missing file on standard
    // output, which is where this tool's diagnostics go.
    std::FILE* probe = std::fopen(path.c_str(), "r");
    if (!probe) {
        std::fprintf(stderr, "sectormap: %s: cannot open: %s\n", path.c_str(), std::strerror(errno));
        return {{0, Severity::error, "cannot open the file"}};
    }
    std::fclose(probe);

    MapSourceLines lines{};
    errno = 0;
    const int result = load_sectors(path.c_str(), &lines);
    const int read_errno = errno;
    std::vector<MapDiagnostic> diagnostics = check_map(result, lines);
    for (const MapDiagnostic& d : diagnostics) {
        if (d.line != 0)
            continue;
        if (result == MAP_READ_FAILED && read_errno != 0)
            std::fprintf(stderr, "sectormap: %s: %s: %s\n", path.c_str(), d.text.c_str(), std::strerror(read_errno));
        else
            std::fprintf(stderr, "sectormap: %s: %s\n", path.c_str(), d.text.c_str());
    }
    return diagnostics;
}

bool has_error(const std::vector<MapDiagnostic>& diagnostics)
{
    for (const MapDiagnostic& d : diagnostics)
        if (d.severity == Severity::error)
            return true;
    return false;
}

void print_diagnostics(std::FILE* stream, const std::string& path, const std::vector<MapDiagnostic>& diagnostics)
{
    for (const MapDiagnostic& d : diagnostics)
        if (d.line != 0)
            std::fprintf(stream, "%s:%zu: %s: %s\n", path.c_str(), d.line, severity_name(d.severity), d.text.c_str());
}

int run_check(const std::vector<std::string>& files)
{
    bool errors = false;
    for (const std::string& path : files) {
        const std::vector<MapDiagnostic> diagnostics = load_and_check(path);
        print_diagnostics(stdout, path, diagnostics);
        errors = errors || has_error(diagnostics);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "sectormap: cannot write the diagnostics: %s\n", std::strerror(errno));
        return kExitErrors;
    }
    return errors ? kExitErrors : kExitClean;
}

int run_svg(const std::string& path, const std::string& output)
{
    const std::vector<MapDiagnostic> diagnostics = load_and_check(path);
    if (has_error(diagnostics)) {
        print_diagnostics(stderr, path, diagnostics);
        return kExitErrors;
    }
    const std::string svg = render_map_svg(base_name(path));
    if (output.empty()) {
        std::fwrite(svg.data(), 1, svg.size(), stdout);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::fprintf(stderr, "sectormap: cannot write the picture: %s\n", std::strerror(errno));
            return kExitErrors;
        }
        return kExitClean;
    }
    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    if (file)
        file.write(svg.data(), static_cast<std::streamsize>(svg.size()));
    file.close();
    if (!file) {
        std::fprintf(stderr, "sectormap: %s: cannot write: %s\n", output.c_str(), std::strerror(errno));
        return kExitErrors;
    }
    return kExitClean;
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Check sectorwalk map files and draw them as pictures.", "sectormap"};
    app.set_version_flag("--version", std::string("sectormap ") + SECTORMAP_VERSION);
    app.require_subcommand(1);
    app.footer(
        "Diagnostics are printed as FILE:LINE: error: TEXT or FILE:LINE: warning: TEXT.\n"
        "Exit status: 0 when no file has an error, 1 when one has, 2 on misuse.");

    std::vector<std::string> check_files;
    CLI::App* check = app.add_subcommand("check", "Report every problem of each map file, one line each");
    check->add_option("FILE", check_files, "Map files to check")->required();

    std::string svg_file, svg_output;
    CLI::App* svg = app.add_subcommand("svg", "Draw a top-down picture of a map as SVG (north up)");
    svg->add_option("FILE", svg_file, "Map file to draw")->required();
    svg->add_option("-o,--output", svg_output, "Write the SVG to OUT instead of standard output")
        ->option_text("OUT");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version are successes; every parse error is misuse.
        return app.exit(e) == 0 ? kExitClean : kExitMisuse;
    }

    if (check->parsed())
        return run_check(check_files);
    return run_svg(svg_file, svg_output);
}
