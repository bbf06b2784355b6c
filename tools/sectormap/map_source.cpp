// Loading a map file, or standard input, as a level and checking it.
#include "map_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/data_directory.h"
#include "core/map.h"
#include "core/reachability.h"

namespace {

const MapDiagnostic kUnreadable{0, Severity::error, "cannot open the file"};

}  // namespace

//
// load_map_source
// The file's bytes (standard input's for "-") made into a level, with the checks
// of check and, when asked, of the player's reach.
//
MapSource load_map_source(const std::string& path, bool player)
{
    const bool from_stdin = path == kStdinPath;
    const std::string name = from_stdin ? kStdinName : path;
    std::string bytes;
    errno = 0;
    const int read = from_stdin ? read_map_stream(stdin, bytes) : read_map_file(path.c_str(), bytes);
    const int read_errno = errno;
    if (read == MAP_OPEN_FAILED) {
        // Not the loader's message: it would go to standard output, where check's
        // diagnostics go.
        std::fprintf(stderr, "sectormap: %s: cannot open: %s\n", name.c_str(), std::strerror(read_errno));
        return {name, {kUnreadable}, Level{}};
    }
    Level level;
    if (read == MAP_LOADED) {
        const LevelTextures textures{from_stdin ? "" : path, default_data_directory()};
        level = make_level(bytes, name, &textures);
    } else {
        level.name = name;
        level.result = read;
        level.checks = check_map(level.tables(), read, level.lines);
    }
    std::vector<MapDiagnostic> diagnostics = level.checks;
    if (player && level.loaded())
        merge_diagnostics(diagnostics, check_player(level.tables(), level.lines));
    for (const MapDiagnostic& d : diagnostics) {
        if (d.line != 0)
            continue;
        if (level.result == MAP_READ_FAILED && read_errno != 0)
            std::fprintf(stderr, "sectormap: %s: %s: %s\n", name.c_str(), d.text.c_str(), std::strerror(read_errno));
        else
            std::fprintf(stderr, "sectormap: %s: %s\n", name.c_str(), d.text.c_str());
    }
    merge_diagnostics(diagnostics, level.surfaces.diagnostics);
    return {name, std::move(diagnostics), std::move(level)};
}

bool has_error(const std::vector<MapDiagnostic>& diagnostics, bool warnings_fail)
{
    for (const MapDiagnostic& d : diagnostics)
        if (d.severity == Severity::error || warnings_fail)
            return true;
    return false;
}

void print_diagnostics(std::FILE* stream, const MapSource& source)
{
    for (const MapDiagnostic& d : source.diagnostics)
        if (d.line != 0)
            std::fprintf(stream, "%s\n", format_diagnostic(source.name, d).c_str());
}
