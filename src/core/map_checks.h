// The checks of a map file, for level authors and their tools.
//
// check_map turns the result of a load and the tables it filled (the designed
// store's or a level's) into a list of diagnostics, each tied to the file line of the sector or wall concerned:
// errors for what makes the viewer refuse the file, warnings for what it loads but
// shows or walks wrongly (open or badly shaped outlines, one-sided openings,
// overlapping sectors, unused walls, a start line the loader ignores, a start point
// in no sector, coordinates too far out, ...).
//
// Reads the tables it is given, start included; changes nothing and never reads
// past their counts. Plain C++; no GL.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/map.h"
#include "core/number_text.h"  // format_number, which the diagnostics write numbers with

enum class Severity { error, warning };

struct MapDiagnostic {
    std::size_t line;   // file line, from 1; 0 when it concerns the file as a whole (cannot open or read, too large)
    Severity severity;
    std::string text;   // what is wrong and where, without the file name or line
    // Nonzero for the one line after a map's first kMaxMapDiagnostics: how many it
    // stands for ("… and N more warnings"), its line the first of theirs.
    std::size_t more = 0;
};

// The most diagnostics one map reports; the rest are counted on one line after them.
constexpr std::size_t kMaxMapDiagnostics = 1000;

// Keep the first kMaxMapDiagnostics of diagnostics (in order of line, a count of
// others already left out last, if any), and put one line after them that counts
// the rest: "… and N more warnings", or "… and N more errors" when an error is
// among them (a refused map's diagnostics are its errors). The count's line is
// the line of the first left out.
void cap_diagnostics(std::vector<MapDiagnostic>& diagnostics);

// The line that stands for count diagnostics left out past the cap, the first of
// them on line; "errors" when error, else "warnings".
MapDiagnostic left_out_diagnostic(std::size_t line, std::size_t count, bool error);

// Add more to diagnostics, keeping them in order of line (those of one line in the
// order they came), and within the cap: the counts of those either left out are
// added up, with those the cap leaves out of the two together.
void merge_diagnostics(std::vector<MapDiagnostic>& diagnostics, const std::vector<MapDiagnostic>& more);

// World units: a height, wall end or start point farther out than this either way
// cannot be drawn or walked sensibly: a float there holds positions 1/16 unit apart
// or more, as coarse as a frame's walk (1/12 unit at 60 frames a second).
constexpr float kFarCoordinate = 1e6f;

// Said after what is wrong with a number, or a line of numbers, whose text holds a
// comma between two digits ("0,5"), as a decimal comma would.
constexpr const char* kDecimalCommaHint = "; numbers use a decimal point (0.5), not a comma";

// The line of diagnostics that concern no line of the file (the default start point
// of a map without a start line): the first line of the file.
constexpr std::size_t kWholeMapLine = 1;

// The diagnostics of the map that a load (load_sectors_into, load_map_tables, ...)
// just put into map with result load_result and lines, in order of line
// (diagnostics of one line in the order they were found), within the cap
// (cap_diagnostics).
//
// A refused file (nonzero result) gets its errors: the one behind the refusal,
// on lines.error_line, and, for a bad wall run or portal, every other bad run and
// portal of the file; and, as every file, a warning on each "[" line read that is
// no section header (lines.bracket_lines), which may be why the lines after it were
// read wrongly. An accepted file gets its warnings, or nothing when it is clean;
// one that holds more sectors or walls than the designed store (MAX_SECTORS - 1,
// MAX_WALLS), which the viewer started without arguments refuses, is warned of on
// kWholeMapLine first.
std::vector<MapDiagnostic> check_map(const MapTables& map, int load_result, const MapSourceLines& lines);

// check_map's diagnostics of map brought up to date in place from those of the same
// map before the heights of the sectors in slots changed (in increasing order;
// before[n] is slots[n] as it was), nothing else of the map or its lines changed:
// what check_map(map, MAP_LOADED, lines) gives, for the cost of those sectors
// alone. False when it cannot tell (the diagnostics were capped, or would be, or
// are not those of the map before), diagnostics then left in a state to be thrown
// away: check the map whole instead.
bool recheck_heights(const MapTables& map, const MapSourceLines& lines, const std::vector<std::size_t>& slots,
                     const std::vector<Sector>& before, std::vector<MapDiagnostic>& diagnostics);

// "error" or "warning".
const char* severity_name(Severity severity);

// One diagnostic as the tools print it, without a line end: "FILE:LINE: error: TEXT",
// or "FILE: error: TEXT" for one about the whole file (line 0).
std::string format_diagnostic(const std::string& file, const MapDiagnostic& d);

// Which way a yaw (degrees, as the start line's) looks on the map: a compass point
// ("north", "south-east") when it is a multiple of 45, else "along yaw 30".
std::string yaw_direction(float yaw);
