// What a player reaches from the start, in small map files whose warnings were
// worked out by hand: steps a jump clears and those it does not, falls that go one
// way only, lintels, narrow openings, sectors with no way in, and the nearest way
// named among several.
#include "core/reachability.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/map.h"
#include "support/scratch_dir.h"

namespace {

// Line 1 is the start line, line 2 "[SECTOR]", so sector n is on line n + 2.
//
// Rooms used below, each a box whose walls run south, east, north, west:
//   A = [0,4] x [0,4]  walls 0-3 (east wall 1)
//   B = [4,8] x [0,4]  walls 4-7 (west wall 7, east wall 5)
//   C = [8,12] x [0,4] walls 8-11 (west wall 11)
std::string boxWalls(float x0, float x1, int south, int east, int north, int west)
{
    const std::string a = std::to_string(x0), b = std::to_string(x1);
    return a + " 0 " + b + " 0 " + std::to_string(south) + "\n" + b + " 0 " + b + " 4 " + std::to_string(east) + "\n" +
           b + " 4 " + a + " 4 " + std::to_string(north) + "\n" + a + " 4 " + a + " 0 " + std::to_string(west) + "\n";
}

struct Case {
    const char* name;
    std::string map;
    std::vector<std::string> expected;  // "LINE: TEXT" of each warning
};

std::vector<Case> cases()
{
    const std::string start = "start 2 2\n[SECTOR]\n";
    const std::string twoRooms = "[WALL]\n" + boxWalls(0, 4, 0, 2, 0, 0) + boxWalls(4, 8, 0, 0, 0, 1);
    const std::string threeRooms =
        "[WALL]\n" + boxWalls(0, 4, 0, 2, 0, 0) + boxWalls(4, 8, 0, 3, 0, 1) + boxWalls(8, 12, 0, 0, 0, 2);
    const std::string splitDoorway =
        "[WALL]\n0 0 4 0 0\n4 0 4 1.8 0\n4 1.8 4 2.1 2\n4 2.1 4 2.4 3\n4 2.4 4 4 0\n4 4 0 4 0\n0 4 0 0 0\n"
        "4 1.8 8 1.8 0\n8 1.8 8 2.1 0\n8 2.1 4 2.1 3\n4 2.1 4 1.8 1\n"
        "4 2.1 8 2.1 2\n8 2.1 8 2.4 0\n8 2.4 4 2.4 0\n4 2.4 4 2.1 1\n";
    return {
        {"a step a walk takes", start + "1 0 4 0 4\n2 4 4 0.5 4.5\n" + twoRooms, {}},
        {"a step only a jump clears", start + "1 0 4 0 4\n2 4 4 1.6 5.6\n" + twoRooms, {}},
        {"a step too high for a jump", start + "1 0 4 0 4\n2 4 4 2.25 6\n" + twoRooms,
         {"4: sector 2: cannot be reached from the start: the way in through wall 1 from sector 1 is a step of "
          "2.25 (a jump clears 1.6)"}},
        // Down is a fall; back up from below is the step of 2.25 again.
        {"a fall goes one way", "start 6 2\n[SECTOR]\n1 0 4 2.25 6\n2 4 4 0 4\n" + twoRooms,
         {"3: sector 1: cannot be reached from the start: the way in through wall 7 from sector 2 is a step of "
          "2.25 (a jump clears 1.6)"}},
        // The eye beyond stands at 1; the lintel is the lower ceiling, B's.
        {"a lintel 0.15 above the eye", start + "1 0 4 0 4\n2 4 4 0 1.15\n" + twoRooms,
         {"4: sector 2: cannot be reached from the start: the way in through wall 1 from sector 1 has its "
          "ceiling 0.15 above the eye (need 0.2)"}},
        {"a lintel 0.2 above the eye", start + "1 0 4 0 4\n2 4 4 0 1.2\n" + twoRooms, {}},
        // Stepping down, the eye passes at the upper floor's height, 2 above A's floor.
        {"a lintel below the eye over a step down", start + "1 0 4 1 4\n2 4 4 0 1.9\n" + twoRooms,
         {"4: sector 2: cannot be reached from the start: the way in through wall 1 from sector 1 has its "
          "ceiling 0.1 below the eye (need 0.2 above)"}},
        // A's east wall: solid to z 1.8, the opening 1.8 to 2.2 (wall 2), solid on.
        {"an opening narrower than the body",
         start + "1 0 6 0 4\n2 6 4 0 4\n[WALL]\n0 0 4 0 0\n4 0 4 1.8 0\n4 1.8 4 2.2 2\n4 2.2 4 4 0\n4 4 0 4 0\n"
                 "0 4 0 0 0\n4 1.8 8 1.8 0\n8 1.8 8 2.2 0\n8 2.2 4 2.2 0\n4 2.2 4 1.8 1\n",
         {"4: sector 2: cannot be reached from the start: the way in through wall 2 from sector 1 is 0.4 wide "
          "(need 0.5)"}},
        // A's doorway, 1.8 to 2.4, cut in two at 2.1 (walls 2 and 3) into the strips B1
        // and B2 (slots 2 and 3, [4,8] by 0.3 each, open to each other): of one floor
        // they are one gap of 0.6, where each alone is 0.3.
        {"a doorway cut into two pieces of one floor",
         start + "1 0 7 0 4\n2 7 4 0 4\n3 11 4 0 4\n" + splitDoorway, {}},
        // B2 a step too high: the way into B1 is its own 0.3; the way into B2 has B1's
        // floor, the start's, beside it, and only the step stops it.
        {"a doorway cut into pieces of two floors",
         start + "1 0 7 0 4\n2 7 4 0 4\n3 11 4 2.25 6\n" + splitDoorway,
         {"4: sector 2: cannot be reached from the start: the way in through wall 2 from sector 1 is 0.3 wide "
          "(need 0.5)",
          "5: sector 3: cannot be reached from the start: the way in through wall 3 from sector 1 is a step of "
          "2.25 (a jump clears 1.6)"}},
        {"everything that blocks a way is said",
         start + "1 0 6 0 4\n2 6 4 2.25 6\n[WALL]\n0 0 4 0 0\n4 0 4 1.8 0\n4 1.8 4 2.2 2\n4 2.2 4 4 0\n"
                 "4 4 0 4 0\n0 4 0 0 0\n4 1.8 8 1.8 0\n8 1.8 8 2.2 0\n8 2.2 4 2.2 0\n4 2.2 4 1.8 1\n",
         {"4: sector 2: cannot be reached from the start: the way in through wall 2 from sector 1 is a step of "
          "2.25 (a jump clears 1.6) and is 0.4 wide (need 0.5)"}},
        // From C back through B into A, against the order of the slots.
        {"a walk through two rooms", "start 10 2\n[SECTOR]\n1 0 4 0 4\n2 4 4 0 4\n3 8 4 0 4\n" + threeRooms, {}},
        // C's only way in is from B, which cannot be reached itself.
        {"behind a sector that cannot be reached", start + "1 0 4 0 8\n2 4 4 3 7\n3 8 4 3 7\n" + threeRooms,
         {"4: sector 2: cannot be reached from the start: the way in through wall 1 from sector 1 is a step of 3 "
          "(a jump clears 1.6)",
          "5: sector 3: cannot be reached from the start: no opening leads in from a reachable sector"}},
        // Only A's run holds the opening (B's west side is left open): it leads
        // from B into A as well.
        {"an opening that only the far side's run holds",
         "start 6 2\n[SECTOR]\n1 0 4 0 4\n2 4 3 0 4\n[WALL]\n" + boxWalls(0, 4, 0, 2, 0, 0) +
             "4 0 8 0 0\n8 0 8 4 0\n8 4 4 4 0\n",
         {}},
        // B's side of the opening is a solid wall, which stops the body.
        {"a one-sided opening whose other side is solid",
         start + "1 0 4 0 4\n2 4 4 0 4\n[WALL]\n" + boxWalls(0, 4, 0, 2, 0, 0) + boxWalls(4, 8, 0, 0, 0, 0),
         {"4: sector 2: cannot be reached from the start: the way in through wall 1 from sector 1 is closed by solid "
          "wall 7"}},
        {"a sector with no opening at all",
         start + "1 0 4 0 4\n2 4 4 0 4\n[WALL]\n" + boxWalls(0, 4, 0, 0, 0, 0) + boxWalls(20, 24, 0, 0, 0, 0),
         {"4: sector 2: cannot be reached from the start: no opening leads in from a reachable sector"}},
        // A (floor 0, the start) opens east into C (floor 2.8) and north into B
        // (floor 1, a jump up); B opens east into C too. From A the step is 2.8,
        // 1.2 more than a jump; from B 1.8, only 0.2 more: B's wall 5 is named.
        {"the nearest of two ways in is named",
         start + "1 0 4 0 5\n2 4 4 1 5\n3 8 5 2.8 7\n[WALL]\n"
                 "0 0 4 0 0\n4 0 4 4 3\n4 4 0 4 2\n0 4 0 0 0\n"            // A = [0,4] x [0,4]: walls 0-3
                 "0 4 4 4 1\n4 4 4 8 3\n4 8 0 8 0\n0 8 0 4 0\n"            // B = [0,4] x [4,8]: walls 4-7
                 "4 0 8 0 0\n8 0 8 8 0\n8 8 4 8 0\n4 8 4 4 2\n4 4 4 0 1\n",  // C = [4,8] x [0,8]: walls 8-12
         {"5: sector 3: cannot be reached from the start: the way in through wall 5 from sector 2 is a step of "
          "1.8 (a jump clears 1.6)"}},
    };
}

TEST(Reachability, WarnsOfEachSectorAPlayerCannotReach)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        MapSourceLines lines{};
        ASSERT_EQ(load_sectors(scratch.write("map.txt", c.map).c_str(), &lines), MAP_LOADED);
        std::vector<std::string> got;
        for (const MapDiagnostic& d : check_player(tables_of(state), lines)) {
            EXPECT_EQ(d.severity, Severity::warning);
            got.push_back(std::to_string(d.line) + ": " + d.text);
        }
        EXPECT_EQ(got, c.expected);
    }
}

// The plan marks the sectors each case's warnings name, and none when the start is
// in no sector.
TEST(Reachability, ListsTheSectorsItWarnsOf)
{
    std::vector<Case> all = cases();
    all.push_back({"a start in no sector",
                   "start 30 30\n[SECTOR]\n1 0 4 0 4\n2 4 4 3 7\n[WALL]\n" + boxWalls(0, 4, 0, 2, 0, 0) +
                       boxWalls(4, 8, 0, 0, 0, 1),
                   {}});
    for (const Case& c : all) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        MapSourceLines lines{};
        ASSERT_EQ(load_sectors(scratch.write("map.txt", c.map).c_str(), &lines), MAP_LOADED);
        std::vector<std::size_t> named;
        for (const std::string& warning : c.expected) {
            const std::size_t at = warning.find("sector ") + std::string("sector ").size();
            named.push_back(std::stoul(warning.substr(at)));
        }
        EXPECT_EQ(unreachable_sectors(tables_of(state)), named);
    }
}

}  // namespace
