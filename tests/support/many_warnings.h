// Maps that warn more than a map or a line reports, and the warnings they give.
//
// The room of many warnings: one sector, its south side split into walls of one
// unit, each wall line naming what warns once: an even wall a word that is no
// field ('x'), an odd one a texture that no folder holds ('nope'). Line 1 is the
// start, line 2 "[SECTOR]", line 3 the sector, line 4 "[WALL]", wall k line k + 5.
// Past the designed store's 128 walls, it is also warned of on line 1.
//
// The line of many bad words: the two-room example's first sector line given
// words words 'a', each a warning.
#pragma once

#include <cstddef>
#include <string>

#include "support/two_rooms.h"

// The room of many warnings, with walls walls (at least 4).
inline std::string many_warnings_map(std::size_t walls)
{
    const std::size_t east = walls - 3;  // the south side's unit walls, then east, north and west
    std::string text = "start 0.5 0.5 0\n[SECTOR]\n1 0 " + std::to_string(walls) + " 0 3\n[WALL]\n";
    for (std::size_t k = 0; k < walls; ++k) {
        std::string wall;
        if (k < east)
            wall = std::to_string(k) + " 0 " + std::to_string(k + 1) + " 0 0";
        else if (k == east)
            wall = std::to_string(east) + " 0 " + std::to_string(east) + " 1 0";
        else if (k == east + 1)
            wall = std::to_string(east) + " 1 0 1 0";
        else
            wall = "0 1 0 0 0";
        text += wall + (k % 2 == 0 ? " x\n" : " texture=nope\n");
    }
    return text;
}

// The file line of wall k of the room of many warnings.
inline std::size_t many_warnings_wall_line(std::size_t k) { return k + 5; }

// The first kept warnings of the room of many warnings, walls walls, as check and
// the viewer write them for the map named file whose textures were looked for in
// looked_in ("textures/, DATA/sources/textures/"): the store's warning on line 1,
// then one for each of walls 0 to kept - 2, then the count of the rest (none when
// kept is all of them, walls + 1).
inline std::string many_warnings_output(const std::string& file, std::size_t walls, const std::string& looked_in,
                                        std::size_t kept)
{
    std::string out = file + ":1: warning: " + std::to_string(walls) +
                      " walls: the viewer started without arguments reads at most 128\n";
    for (std::size_t k = 0; k + 1 < kept; ++k) {
        out += file + ":" + std::to_string(many_warnings_wall_line(k)) + ": warning: wall " + std::to_string(k) + ": " +
               (k % 2 == 0 ? std::string("'x' is not a key=value field")
                           : "texture 'nope' not found (looked in " + looked_in + ")") +
               "\n";
    }
    const std::size_t rest = walls + 1 - kept;
    if (rest == 0)
        return out;
    out += file + ":" + std::to_string(many_warnings_wall_line(kept - 1)) + ": warning: … and " +
           std::to_string(rest) + " more warnings\n";
    return out;
}

// The two-room example with words words 'a' after the numbers of its first sector line (line 5).
inline std::string many_words_map(std::size_t words)
{
    std::string text = two_room_map_text();
    const std::string sector = "\n1 0 4 0.0 3.0";
    const std::size_t at = text.find(sector);
    if (at == std::string::npos) {
        ADD_FAILURE() << "the two-room example has no line " << sector.substr(1);
        return text;
    }
    std::string added;
    for (std::size_t i = 0; i < words; ++i)
        added += " a";
    text.insert(at + sector.size(), added);
    return text;
}
