// The two-room example: the map-format page's own file, docs/two-rooms.txt, which
// every test of a small two-sector map reads rather than keeping a copy. A 4 x 4
// room (slot 1, floor 0, ceiling 3) opens east through wall 1 into a raised 2 x 4
// alcove (slot 2, floor 0.5, ceiling 2.5) whose wall 7 is the other side of the
// opening: 3 sector slots (with the reserved slot 0) and 8 walls. Below two
// comment lines and its start line (line 3: the eye at (1.5, 3) looking east), its
// sector lines are lines 5 and 6 of the file and its walls lines 8 to 15.
//
// Needs SECTORWALK_SOURCE_DIR, the source tree, as a compile definition.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

constexpr const char* kTwoRoomMapPath = SECTORWALK_SOURCE_DIR "/docs/two-rooms.txt";

// The example's text; a test failure when it cannot be read.
inline std::string two_room_map_text()
{
    std::ifstream in(kTwoRoomMapPath, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    if (!in.good() && !in.eof())
        ADD_FAILURE() << "cannot read " << kTwoRoomMapPath;
    if (text.empty())
        ADD_FAILURE() << kTwoRoomMapPath << " is missing or empty";
    return text;
}

// The map text with its first line equal to line replaced by replacement; a test
// failure when it has no such line.
inline std::string with_line(std::string map, const std::string& line, const std::string& replacement)
{
    const std::size_t at = ("\n" + map).find("\n" + line + "\n");
    if (at == std::string::npos) {
        ADD_FAILURE() << "no line \"" << line << "\" in the map";
        return map;
    }
    return map.replace(at, line.size(), replacement);
}
