// Loading the map a command of sectormap works on, from a file or from standard input.
//
// load_map_source reads the map's bytes (read_map_file) and makes its level with the
// viewer's own loader (level.h), with no cap but the file's: the checks of sectormap
// check (map_checks.h), and, when it loads, its surfaces (map_surfaces.h) and their
// warnings. A path of "-" stands for standard input, read as bytes, and the map is
// named "<stdin>" in every message. Reports failures to open
// or read the map on standard error as "sectormap: NAME: ...", never on standard
// output. Plain C++; no GL.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/level.h"
#include "core/map_checks.h"
#include "core/map_surfaces.h"

// The path that stands for standard input, and the name it goes by in messages.
constexpr const char* kStdinPath = "-";
constexpr const char* kStdinName = "<stdin>";

struct MapSource {
    std::string name;                       // as messages name it: the path as given, or "<stdin>"
    std::vector<MapDiagnostic> diagnostics; // check_map's and the surfaces', plus an error of line 0 when unreadable
    Level level;                            // its surfaces' textures looked for as the viewer does
};

// Load path (or standard input for "-") as a level and check it; with player, an
// accepted map also gets the warnings of check_player (reachability.h), all in
// line order. A file that cannot be opened or read has an error of line 0 and its
// reason already printed.
MapSource load_map_source(const std::string& path, bool player = false);

// Whether any diagnostic is an error, or, with warnings_fail, any diagnostic at all.
bool has_error(const std::vector<MapDiagnostic>& diagnostics, bool warnings_fail = false);

// Print the diagnostics that have a line to stream as NAME:LINE: SEVERITY: TEXT.
void print_diagnostics(std::FILE* stream, const MapSource& source);
