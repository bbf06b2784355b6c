// The edit model: each edit on small hand-made maps against the text worked out by
// hand, the map's invariants after it, undo and redo to the exact bytes; refused
// edits; a load and save of every map of the repository; saving.
#include "core/map_document.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/file_size_limit.h"
#include "support/scratch_dir.h"

namespace {

// Two 4 x 4 rooms, west (slot 1) and east (slot 2), opening through x = 4; written
// with a comment after a sector line, two spaces in another, "0.0" heights.
const std::string kRooms =
    "# two rooms side by side\n"
    "start 1 1 0\n"
    "[SECTOR]\n"
    "1 0 4 0.0 3.0   # west room\n"
    "2 4 4 0.5  2.5\n"
    "[WALL]\n"
    "0 0 4 0 0\n"
    "4 0 4 4 2\n"
    "4 4 0 4 0\n"
    "0 4 0 0 0\n"
    "4 0 8 0 0\n"
    "8 0 8 4 0\n"
    "8 4 4 4 0\n"
    "4 4 4 0 1\n";

// Two 4 x 4 rooms side by side, without a start line; the one the new sector goes
// beside.
const std::string kPair =
    "[SECTOR]\n"
    "1 0 4 0 3\n"
    "2 4 4 0 3\n"
    "[WALL]\n"
    "0 0 4 0 0\n"
    "4 0 4 4 2\n"
    "4 4 0 4 0\n"
    "0 4 0 0 0\n"
    "4 0 8 0 0\n"
    "8 0 8 4 0\n"
    "8 4 4 4 0\n"
    "4 4 4 0 1\n";

// kPair with a 4 x 2 sector (slot 3) north of both rooms, from x 2 to 6: the rooms'
// north walls are split at x 2 and x 6, the new sector's south side at x 4, and
// each shared half is an opening from both sides.
const std::string kPairAndNorth =
    "[SECTOR]\n"
    "1 0 5 0 3\n"
    "2 5 5 0 3\n"
    "3 10 5 0.5 2.5\n"
    "[WALL]\n"
    "0 0 2 0 0\n"
    "2 0 4 0 3\n"
    "4 0 4 4 2\n"
    "4 4 0 4 0\n"
    "0 4 0 0 0\n"
    "4 0 6 0 3\n"
    "6 0 8 0 0\n"
    "8 0 8 4 0\n"
    "8 4 4 4 0\n"
    "4 4 4 0 1\n"
    "2 -2 6 -2 0\n"
    "6 -2 6 0 0\n"
    "6 0 4 0 2\n"
    "4 0 2 0 1\n"
    "2 0 2 -2 0\n";

// A triangle written with CRLF line ends and no line end after the last line.
const std::string kCrlfTriangle =
    "[SECTOR]\r\n"
    "1 0 3 0 2\r\n"
    "[WALL]\r\n"
    "0 0 4 0 0\r\n"
    "4 0 0 4 0\r\n"
    "0 4 0 0 0";

// A square whose wall lines are indented by tabs and carry a field and a comment.
const std::string kStyledSquare =
    "start 1 1\n"
    "[SECTOR]\n"
    "  1  0  4  0  3\n"
    "[WALL]\n"
    "\t0\t0   4 0 0  texture=brick # north\n"
    "\t4\t0   4 4 0\n"
    "\t4\t4   0 4 0\n"
    "\t0\t4   0 0 0\n";

using Edit = std::function<EditResult(MapDocument&)>;

// One edit of one map with its whole expected outcome. The map in before must load and keep the
// table invariants, and the edit must really change the text, since the test expects the document
// to be modified and a single undo to bring before back. The report is compared as a full list, so
// a row that leaves it empty says that the edited map draws no diagnostic.
struct EditCase {
    const char* name;
    std::string before;
    Edit edit;
    std::string after;
    std::vector<std::string> report;  // "LINE: TEXT" of each diagnostic, in order
};

// Builds an expected text by changing the first match of from and leaving each other byte alone,
// so from has to be long enough to hit the intended line. The case tables call it while they are
// being initialized, before main runs; the map strings it is given must therefore stand above
// those tables in this file, because that is the order they are constructed in.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    // A pattern that is absent is reported here and the text comes back unchanged. A pattern gone
    // stale after someone edits a map constant thus shows up by name, and not just as a puzzling
    // mismatch of texts later on.
    EXPECT_NE(at, std::string::npos) << "no \"" << from << "\" in the map";
    // Calling replace at npos would throw std::out_of_range, and an exception during the
    // initialization of the tables ends the program before a test has run.
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// A triangle whose lines carry surface fields, two spaces between a sector's fields,
// and a comment.
const std::string kFields =
    "[SECTOR]\n"
    "1 0 3 0 2 floor=stone  light=0.6 # cave\n"
    "[WALL]\n"
    "0 0 4 0 0 texture=brick offset=0.5,0\n"
    "4 0 0 4 0\n"
    "0 4 0 0 0 upper=a lower=b\n";

const EditCase kEditCases[] = {
    {"a field added before a comment, after the numbers' own space", kRooms,
     [](MapDocument& d) { return d.set_field(FieldLine::sector, 1, "floor", "stone"); },
     replaced(kRooms, "1 0 4 0.0 3.0   # west room", "1 0 4 0.0 3.0 floor=stone   # west room"), {}},
    {"a field added to a line with none, with its two spaces", kRooms,
     [](MapDocument& d) { return d.set_field(FieldLine::sector, 2, "light", "0.5"); },
     replaced(kRooms, "2 4 4 0.5  2.5\n", "2 4 4 0.5  2.5  light=0.5\n"), {}},
    {"a field replaced in place", kFields,
     [](MapDocument& d) { return d.set_field(FieldLine::sector, 1, "light", "0.25"); },
     replaced(kFields, "light=0.6 #", "light=0.25 #"), {}},
    {"a wall's offset replaced", kFields,
     [](MapDocument& d) { return d.set_field(FieldLine::wall, 0, "offset", "-1,2"); },
     replaced(kFields, "offset=0.5,0", "offset=-1,2"), {}},
    {"a field added after two, with the space between them", kFields,
     [](MapDocument& d) { return d.set_field(FieldLine::sector, 1, "ceiling", "wood"); },
     replaced(kFields, "light=0.6 # cave", "light=0.6  ceiling=wood # cave"), {}},
    {"a field removed with the space before it", kFields,
     [](MapDocument& d) { return d.remove_field(FieldLine::sector, 1, "floor"); },
     replaced(kFields, "1 0 3 0 2 floor=stone  light=0.6", "1 0 3 0 2  light=0.6"), {}},
    {"a wall's last field removed", kFields, [](MapDocument& d) { return d.remove_field(FieldLine::wall, 2, "lower"); },
     replaced(kFields, "0 4 0 0 0 upper=a lower=b\n", "0 4 0 0 0 upper=a\n"), {}},
    {"of a key given twice, the last replaced: the one the map reads",
     replaced(kFields, "floor=stone", "floor=stone floor=sand"),
     [](MapDocument& d) { return d.set_field(FieldLine::sector, 1, "floor", "moss"); },
     replaced(kFields, "floor=stone", "floor=stone floor=moss"), {}},
    {"a field added before a CRLF line end", kCrlfTriangle,
     [](MapDocument& d) { return d.set_field(FieldLine::wall, 0, "texture", "rock"); },
     replaced(kCrlfTriangle, "0 0 4 0 0\r\n", "0 0 4 0 0 texture=rock\r\n"), {}},
    {"a field added to the last line, which has no line end", kCrlfTriangle,
     [](MapDocument& d) { return d.set_field(FieldLine::wall, 2, "upper", "trim"); },
     kCrlfTriangle + " upper=trim", {}},
    {"raise a floor by the small step", kRooms,
     [](MapDocument& d) { return d.change_height(2, Flat::floor, kHeightStep); },
     replaced(kRooms, "2 4 4 0.5  2.5\n", "2 4 4 0.625  2.5\n"), {}},
    {"raise a floor written 0.0", kRooms,
     [](MapDocument& d) { return d.change_height(1, Flat::floor, kHeightStep); },
     replaced(kRooms, "1 0 4 0.0 3.0   # west room", "1 0 4 0.125 3.0   # west room"), {}},
    {"lower a ceiling by the large step", kRooms,
     [](MapDocument& d) { return d.change_height(1, Flat::ceiling, -kHeightBigStep); },
     replaced(kRooms, "1 0 4 0.0 3.0   # west room", "1 0 4 0.0 2   # west room"), {}},
    {"raise a floor above its ceiling, and the report says so", kRooms,
     [](MapDocument& d) { return d.change_height(2, Flat::floor, 2.25f); },
     replaced(kRooms, "2 4 4 0.5  2.5\n", "2 4 4 2.75  2.5\n"),
     {"5: sector 2: floor 2.75 is above ceiling 2.5"}},
    {"raise a floor of a CRLF file without a last line end", kCrlfTriangle,
     [](MapDocument& d) { return d.change_height(1, Flat::floor, kHeightBigStep); },
     replaced(kCrlfTriangle, "1 0 3 0 2\r\n", "1 0 3 1 2\r\n"), {}},
    {"set the start", kRooms, [](MapDocument& d) { return d.set_start({2.5f, 1.5f}, 90.0f); },
     replaced(kRooms, "start 1 1 0\n", "start 2.5 1.5 90\n"), {}},
    {"set a start whose line has no yaw", kStyledSquare,
     [](MapDocument& d) { return d.set_start({1.0f, 2.0f}, 0.0f); },
     replaced(kStyledSquare, "start 1 1\n", "start 1 2 0\n"), {}},
    {"set the start of a map without a start line", kPair,
     [](MapDocument& d) { return d.set_start({6.0f, 2.0f}, -45.0f); }, "start 6 2 -45\n" + kPair, {}},
    {"move a corner that four wall ends share", kRooms,
     [](MapDocument& d) { return d.move_corner({4.0f, 4.0f}, {4.4f, 4.3f}, 0.25f); },
     replaced(replaced(replaced(replaced(kRooms, "4 0 4 4 2", "4 0 4.5 4.25 2"), "4 4 0 4 0", "4.5 4.25 0 4 0"),
                       "8 4 4 4 0", "8 4 4.5 4.25 0"),
              "4 4 4 0 1", "4.5 4.25 4 0 1"),
     {}},
    {"move a corner on the coarse grid", kRooms,
     [](MapDocument& d) { return d.move_corner({0.0f, 0.0f}, {-0.6f, 0.2f}, 1.0f); },
     replaced(replaced(kRooms, "0 0 4 0 0", "-1 0 4 0 0"), "0 4 0 0 0", "0 4 -1 0 0"), {}},
    {"split a solid wall", kRooms, [](MapDocument& d) { return d.split_wall(0, {2.0f, 0.0f}); },
     replaced(replaced(replaced(kRooms, "0 0 4 0 0\n", "0 0 2 0 0\n2 0 4 0 0\n"), "1 0 4 0.0", "1 0 5 0.0"),
              "2 4 4 0.5", "2 5 4 0.5"),
     {}},
    {"split an opening, and its other side", kRooms, [](MapDocument& d) { return d.split_wall(1, {4.0f, 2.0f}); },
     replaced(replaced(replaced(replaced(kRooms, "4 0 4 4 2\n", "4 0 4 2 2\n4 2 4 4 2\n"), "4 4 4 0 1\n",
                                "4 4 4 2 1\n4 2 4 0 1\n"),
                       "1 0 4 0.0", "1 0 5 0.0"),
              "2 4 4 0.5", "2 5 5 0.5"),
     {}},
    {"split the other side of an opening, and the opening", kRooms,
     [](MapDocument& d) { return d.split_wall(7, {4.0f, 1.0f}); },
     replaced(replaced(replaced(replaced(kRooms, "4 0 4 4 2\n", "4 0 4 1 2\n4 1 4 4 2\n"), "4 4 4 0 1\n",
                                "4 4 4 1 1\n4 1 4 0 1\n"),
                       "1 0 4 0.0", "1 0 5 0.0"),
              "2 4 4 0.5", "2 5 5 0.5"),
     {}},
    {"split the last line of a CRLF file without a last line end", kCrlfTriangle,
     [](MapDocument& d) { return d.split_wall(2, {0.0f, 2.0f}); },
     replaced(replaced(kCrlfTriangle, "0 4 0 0 0", "0 4 0 2 0\r\n0 2 0 0 0"), "1 0 3 0 2", "1 0 4 0 2"), {}},
    {"split a wall written with tabs, a field and a comment", kStyledSquare,
     [](MapDocument& d) { return d.split_wall(0, {2.0f, 0.0f}); },
     replaced(replaced(kStyledSquare, "\t0\t0   4 0 0  texture=brick # north\n",
                       "\t0\t0   2 0 0  texture=brick # north\n\t2\t0   4 0 0  texture=brick\n"),
              "  1  0  4  0  3", "  1  0  5  0  3"),
     {}},
    {"a new sector beside two others", kPair,
     [](MapDocument& d) { return d.add_sector({{2, -2}, {6, -2}, {6, 0}, {2, 0}}, 0.5f, 2.5f); }, kPairAndNorth,
     {}},
    {"a new sector beside two others, drawn the other way round", kPair,
     [](MapDocument& d) { return d.add_sector({{2, 0}, {6, 0}, {6, -2}, {2, -2}}, 0.5f, 2.5f); }, kPairAndNorth,
     {}},
    {"a new sector with a corner at -0 writes 0", "# empty\n",
     [](MapDocument& d) { return d.add_sector({{-0.0f, 0}, {2, 0}, {2, 2}, {0, 2}}, -0.0f, 3.0f); },
     "# empty\n[SECTOR]\n1 0 4 0 3\n[WALL]\n0 0 2 0 0\n2 0 2 2 0\n2 2 0 2 0\n0 2 0 0 0\n", {}},
    {"a new sector in a map without sections", "# empty\n",
     [](MapDocument& d) { return d.add_sector({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, 0.0f, 3.0f); },
     "# empty\n[SECTOR]\n1 0 4 0 3\n[WALL]\n0 0 2 0 0\n2 0 2 2 0\n2 2 0 2 0\n0 2 0 0 0\n", {}},
    {"delete a sector: later runs and portals move down", kPairAndNorth,
     [](MapDocument& d) { return d.delete_sector(1); },
     "[SECTOR]\n"
     "2 0 5 0 3\n"
     "3 5 5 0.5 2.5\n"
     "[WALL]\n"
     "4 0 6 0 2\n"
     "6 0 8 0 0\n"
     "8 0 8 4 0\n"
     "8 4 4 4 0\n"
     "4 4 4 0 0\n"
     "2 -2 6 -2 0\n"
     "6 -2 6 0 0\n"
     "6 0 4 0 1\n"
     "4 0 2 0 0\n"
     "2 0 2 -2 0\n",
     {"1: the map has no start line, and the default start point (1, 1) is in no sector: the eye follows no "
      "floor there"}},
    {"delete the last sector: openings into it become solid", kRooms,
     [](MapDocument& d) { return d.delete_sector(2); },
     "# two rooms side by side\n"
     "start 1 1 0\n"
     "[SECTOR]\n"
     "1 0 4 0.0 3.0   # west room\n"
     "[WALL]\n"
     "0 0 4 0 0\n"
     "4 0 4 4 0\n"
     "4 4 0 4 0\n"
     "0 4 0 0 0\n",
     {}},
    {"delete the sector whose wall ends the file without a line end", kCrlfTriangle,
     [](MapDocument& d) { return d.delete_sector(1); }, "[SECTOR]\r\n[WALL]",
     {"1: the map has no sectors: there is nothing to draw and no floor to walk on"}},
};

// Flattens diagnostics to "LINE: TEXT" so that a table row can give them as plain strings and a
// mismatch prints readably. The severity and the further text of a diagnostic are left out, so a
// change in those goes unnoticed by the callers.
std::vector<std::string> report_lines(const std::vector<MapDiagnostic>& report)
{
    std::vector<std::string> lines;
    for (const MapDiagnostic& d : report)
        lines.push_back(std::to_string(d.line) + ": " + d.text);
    return lines;
}

// The rules every reader of the tables needs, checked on their own: the reserved
// slot, runs within the walls and closed, every wall in exactly one run, every
// opening matched by the reversed wall in its neighbour's run, naming back.
void expect_invariants(const MapTables& m)
{
    // Slot 0 is reserved and counted, so a map without sectors still has one entry. A failed
    // ASSERT leaves this function alone; the calling test carries on with its next line.
    ASSERT_GE(m.num_sectors, 1u);
    // Both vectors are indexed by wall and filled from the sectors' runs in the first loop. The
    // second loop then reads them: the count tells whether a wall is in one run, the owner is the
    // sector a matching wall has to name. An owner of 0 means that no run holds the wall.
    std::vector<int> runs_holding(m.num_walls, 0);
    std::vector<std::size_t> owner(m.num_walls, 0);
    for (std::size_t i = 1; i < m.num_sectors; ++i) {
        const Sector& s = m.sectors[i];
        // This has to be an ASSERT: the loop below indexes the walls through the run, and would
        // read past the table if the run ended beyond it.
        ASSERT_LE(s.wall_start + s.wall_count, m.num_walls) << "sector " << i;
        for (std::size_t j = 0; j < s.wall_count; ++j) {
            const Wall& w = m.walls[s.wall_start + j];
            // The remainder wraps the last wall of a run to its first, which is what makes the run
            // a closed outline. For a run of 4 walls from wall 4, j = 3 gives (3 + 1) % 4 = 0, so
            // wall 7 must end where wall 4 begins. The points are compared exactly, so ends that
            // differ by a rounding error count as open.
            const Wall& next = m.walls[s.wall_start + (j + 1) % s.wall_count];
            EXPECT_TRUE(w.p2 == next.p1) << "sector " << i << ": wall " << s.wall_start + j << " ends short";
            // Counting, where a flag would do for a wall left out, also tells two overlapping
            // runs: a wall in no run stays at 0 and one in two runs reaches 2. A map padded with
            // unused walls, as rooms_with_walls makes, fails this rule on purpose and is not
            // passed here.
            ++runs_holding[s.wall_start + j];
            owner[s.wall_start + j] = i;
        }
    }
    for (std::size_t k = 0; k < m.num_walls; ++k) {
        EXPECT_EQ(runs_holding[k], 1) << "wall " << k;
        const Wall& w = m.walls[k];
        // A portal of 0 marks a solid wall, which has no other side to match.
        if (w.portal == 0)
            continue;
        // The sign is checked first because the next line casts to an unsigned type, where a
        // negative portal would turn into a huge number and be reported as something else. Both
        // checks must hold before the portal is used as an index below.
        ASSERT_GT(w.portal, 0);
        ASSERT_LT(static_cast<std::size_t>(w.portal), m.num_sectors) << "wall " << k;
        EXPECT_NE(static_cast<std::size_t>(w.portal), owner[k]) << "wall " << k;
        const Sector& n = m.sectors[w.portal];
        // The other side of an opening runs the opposite way and names this wall's sector. In
        // kRooms wall 1 goes from (4, 0) to (4, 4) into sector 2; the match is wall 7 in sector
        // 2's run, from (4, 4) to (4, 0) into sector 1. An edit that split or moved one side and
        // forgot the other leaves no such wall.
        bool matched = false;
        for (std::size_t j = n.wall_start; j < n.wall_start + n.wall_count; ++j) {
            const Wall& o = m.walls[j];
            matched = matched || (o.p1 == w.p2 && o.p2 == w.p1 && static_cast<std::size_t>(o.portal) == owner[k]);
        }
        EXPECT_TRUE(matched) << "wall " << k << " opens into sector " << w.portal << " from one side only";
    }
}

// Each row gets a document of its own. The edited text is compared as bytes, the tables are
// checked for their invariants, and the same text is loaded a second time through the designed
// loader, so the expected text itself is shown to be a map that loads and not just a string that
// matches.
TEST(MapDocument, EachEditWritesTheTextWorkedOutByHandAndUndoesToTheBytes)
{
    for (const EditCase& c : kEditCases) {
        SCOPED_TRACE(c.name);
        MapDocument doc;
        ASSERT_EQ(doc.open_text(c.before), MAP_LOADED);
        // Checking the map before the edit makes sure that a broken rule found afterwards comes
        // from the edit and not from a mistake in the row's own map.
        expect_invariants(doc.map());
        EXPECT_FALSE(doc.modified());

        const EditResult result = c.edit(doc);
        ASSERT_TRUE(result.made) << result.reason;
        EXPECT_EQ(result.reason, "");
        EXPECT_EQ(doc.text(), c.after);
        EXPECT_TRUE(doc.modified());
        expect_invariants(doc.map());
        EXPECT_EQ(report_lines(result.report), c.report);
        // The document's map is what the designed loader makes of its text.
        MapSourceLines lines;
        // This load writes into the shared global state, not into the document, and gives
        // independent counts to hold the document's tables against. It also demands that each
        // expected text loads, including the one left with two empty sections after its last
        // sector is deleted.
        ASSERT_EQ(load_sectors_from_text(state, c.after.data(), c.after.size(), &lines), MAP_LOADED);
        EXPECT_EQ(doc.map().num_walls, state.num_walls);
        EXPECT_EQ(doc.map().num_sectors, state.num_sectors);

        // Undo, redo and undo again visit both texts from both directions. That nothing is left to
        // undo afterwards proves that the edit was recorded as one step, even where it changed
        // several lines, such as an opening split on both sides with two sector lines renumbered.
        ASSERT_TRUE(doc.undo().made);
        EXPECT_EQ(doc.text(), c.before);
        // Returning to the opened text clears the mark: the document is modified when its text
        // differs from the one it was opened from, not because edits have taken place.
        EXPECT_FALSE(doc.modified());
        ASSERT_TRUE(doc.redo().made);
        EXPECT_EQ(doc.text(), c.after);
        ASSERT_TRUE(doc.undo().made);
        EXPECT_EQ(doc.text(), c.before);
        EXPECT_FALSE(doc.can_undo());
    }
}

// Splitting a wall is the telling edit here, as it shifts wall indices, the runs of later sectors
// and the line numbers together. A table kept from before the edit would be wrong in at least one
// of these.
TEST(MapDocument, AfterAnEditTheDocumentsLevelIsTheNewTexts)
{
    MapDocument doc;
    ASSERT_EQ(doc.open_text(kRooms), MAP_LOADED);
    ASSERT_TRUE(doc.split_wall(0, {1.0f, 0.0f}).made);
    EXPECT_EQ(doc.map().num_walls, 9u);
    EXPECT_EQ(doc.map().walls[1].p1, glm::vec2(1.0f, 0.0f));
    // Sector 2's run began at wall 4. The first sector now owns one wall more, so the run begins
    // at wall 5, and the undo below has to bring it back to 4.
    EXPECT_EQ(doc.map().sectors[2].wall_start, 5u);
    EXPECT_EQ(doc.source_lines().wall_line[8], 15u);  // the last wall line moved down by one
    ASSERT_TRUE(doc.undo().made);
    EXPECT_EQ(doc.map().num_walls, 8u);
    EXPECT_EQ(doc.map().sectors[2].wall_start, 4u);
}

TEST(MapDocument, EditsUndoInTurnToEachTextBefore)
{
    MapDocument doc;
    ASSERT_EQ(doc.open_text(kPair), MAP_LOADED);
    std::vector<std::string> texts{doc.text()};
    // The order matters, since later edits work on what earlier ones made. The first adds sector
    // 3, whose ceiling the second raises. Wall 13 is the new sector's side from (4, 0) to (2, 0),
    // an opening into sector 1, so splitting it changes the other side too. The last edit adds a
    // start line at the top of a map that had none, which moves all lines below it.
    const Edit edits[] = {
        [](MapDocument& d) { return d.add_sector({{2, -2}, {6, -2}, {6, 0}, {2, 0}}, 0.5f, 2.5f); },
        [](MapDocument& d) { return d.change_height(3, Flat::ceiling, kHeightStep); },
        [](MapDocument& d) { return d.split_wall(13, {3.0f, 0.0f}); },
        [](MapDocument& d) { return d.move_corner({6.0f, -2.0f}, {6.5f, -2.5f}, 0.5f); },
        [](MapDocument& d) { return d.delete_sector(2); },
        [](MapDocument& d) { return d.set_start({3.0f, -1.0f}, 180.0f); },
    };
    // The text is stored after each edit, so texts[n] is the document after n edits and texts[0]
    // is the opened text. The two loops below rely on that numbering.
    for (const Edit& edit : edits) {
        const EditResult result = edit(doc);
        ASSERT_TRUE(result.made) << result.reason;
        expect_invariants(doc.map());
        texts.push_back(doc.text());
    }
    // The decrement sits in the condition because an unsigned index cannot go below 0 to end the
    // loop. With six edits there are seven texts: n starts at 6 and the body sees 5 down to 0,
    // each the text that stood before edit n + 1.
    for (std::size_t n = texts.size() - 1; n-- > 0;) {
        ASSERT_TRUE(doc.undo().made);
        EXPECT_EQ(doc.text(), texts[n]) << "after undoing edit " << n + 1;
    }
    EXPECT_FALSE(doc.undo().made);
    for (std::size_t n = 1; n < texts.size(); ++n) {
        ASSERT_TRUE(doc.redo().made);
        EXPECT_EQ(doc.text(), texts[n]) << "after redoing edit " << n;
    }
    // A new edit after an undo drops what could have been redone.
    ASSERT_TRUE(doc.undo().made);
    // The undo just above puts a step on the redo side first; without it there would be nothing to
    // forget, and the check after this edit would pass whatever the edit did.
    ASSERT_TRUE(doc.change_height(1, Flat::floor, kHeightStep).made);
    EXPECT_FALSE(doc.can_redo());
}

// Edits, undos and redos in turn, on texts with and without a last line end and
// with carriage returns: after each step the next edit is made also on a document
// opened from the text as it stands, and both must give the same bytes, so that
// what an edit keeps of the text from the edits before it (where its lines are)
// is never out of date. Each edit moves bytes after it (a number grows or a field
// comes), or lines (a wall split, a sector deleted).
TEST(MapDocument, EditsAfterEditsUndosAndRedosWriteWhatAFreshDocumentWrites)
{
    // Each step a letter: an edit, or U (undo) and R (redo).
    const std::map<char, Edit> edits = {
        {'r', [](MapDocument& d) { return d.change_height(1, Flat::floor, 0.0625f); }},
        {'l', [](MapDocument& d) { return d.change_height(2, Flat::ceiling, -kHeightStep); }},
        {'f', [](MapDocument& d) { return d.set_field(FieldLine::sector, 1, "floor", "stone"); }},
        {'g', [](MapDocument& d) { return d.remove_field(FieldLine::sector, 1, "floor"); }},
        {'o', [](MapDocument& d) { return d.set_field(FieldLine::wall, 3, "offset", "0.5,0.25"); }},
        {'s', [](MapDocument& d) { return d.split_wall(0, {2.0f, 0.0f}); }},
        {'t', [](MapDocument& d) { return d.set_start({1.5f, 1.5f}, 90.0f); }},
        {'a', [](MapDocument& d) { return d.add_sector({{0, 4}, {4, 4}, {4, 8}, {0, 8}}, 0.25f, 2.0f); }},
        {'d', [](MapDocument& d) { return d.delete_sector(2); }},
    };
    // Dropping the last line feed makes the last wall line the end of the text, where an edit that
    // adds a line or a field finds no line end to work before.
    std::string no_last_end = kRooms;
    no_last_end.pop_back();
    std::string crlf;
    // Each line feed becomes a carriage return and a line feed, so line n starts n - 1 bytes later
    // than in kRooms. An edit that assumed line ends of one byte would miss its line by more the
    // further down it is.
    for (const char c : kRooms)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The step strings are chosen so that an edit follows an undo or a redo as well as another
    // edit. In the first, "rr" takes the floor of sector 1 from 0.0 to 0.0625 and then 0.125,
    // moving the start of sector 2's line forward by three bytes and then back by one; after the
    // "U" the "l" has to find that line at its place for 0.0625 again. An undo needs a step before
    // it, and a redo needs an undo with no edit in between.
    const struct {
        const char* name;
        std::string text;
        const char* steps;
    } cases[] = {
        {"heights, undone and redone", kRooms, "rrUlURrUUr"},
        {"a field that comes and goes, then heights after it", kRooms, "frgrUURlor"},
        {"lines that come and go", kRooms, "rslUUarUdrUUlar"},
        {"the start, then heights", kRooms, "trURl"},
        {"no line end after the last line", no_last_end, "oralUrsr"},
        {"carriage returns", crlf, "rflsrUUoar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MapDocument doc;
        ASSERT_EQ(doc.open_text(c.text), MAP_LOADED);
        for (const char* step = c.steps; *step; ++step) {
            SCOPED_TRACE(std::string("step ") + std::to_string(step - c.steps + 1) + " (" + *step + ")");
            // Undo and redo are taken on the long-lived document alone, because a freshly opened
            // one has no history to step through. Their result is checked through the next edit
            // and by the loop that undoes the rest.
            if (*step == 'U' || *step == 'R') {
                ASSERT_TRUE((*step == 'U' ? doc.undo() : doc.redo()).made);
                continue;
            }
            // The fresh document must be opened before the edit, from the text the edit is about
            // to change. Having seen no earlier step, it holds nothing that could be out of date.
            MapDocument fresh;
            ASSERT_EQ(fresh.open_text(doc.text()), MAP_LOADED);
            // A letter that is missing from the map makes at() throw, so a mistyped step string
            // fails the test and is not passed over.
            const EditResult made = edits.at(*step)(doc);
            ASSERT_TRUE(made.made) << made.reason;
            ASSERT_TRUE(edits.at(*step)(fresh).made);
            EXPECT_EQ(doc.text(), fresh.text());
        }
        // And every step undoes to the bytes it was made on.
        while (doc.can_undo())
            ASSERT_TRUE(doc.undo().made);
        EXPECT_EQ(doc.text(), c.text);
    }
}

// A shell keeps what it made of the text (the sectors a player cannot reach, the
// surfaces) until the revision changes: every step that takes or changes the text
// gives a revision not seen before, in this document or another; a refused edit, a
// save and a label leave it.
TEST(MapDocument, ItsRevisionChangesWithItsTextAndOnlyWithIt)
{
    // Two documents are opened from the same bytes and both revisions go into one set. A counter
    // kept by each document, or a hash of the text, would give them the same value and leave the
    // set with one member, which is checked before the steps start.
    MapDocument doc;
    ASSERT_EQ(doc.open_text(kRooms), MAP_LOADED);
    MapDocument other;
    ASSERT_EQ(other.open_text(kRooms), MAP_LOADED);
    std::set<std::uint64_t> seen{doc.revision(), other.revision()};
    EXPECT_EQ(seen.size(), 2u) << "two documents opened from the same bytes";
    // The steps run in turn on one document, so undo takes back the field and redo brings it
    // again. Both must give new revisions although the text they lead to has been there before: a
    // revision names a moment and not a content. A refused edit, a label and a save change no text
    // and have to leave the number alone.
    const struct {
        const char* name;
        Edit step;
        bool changes;
    } steps[] = {
        {"a height", [](MapDocument& d) { return d.change_height(1, Flat::floor, kHeightStep); }, true},
        {"a refused height", [](MapDocument& d) { return d.change_height(9, Flat::floor, kHeightStep); }, false},
        {"a field", [](MapDocument& d) { return d.set_field(FieldLine::wall, 0, "offset", "1,0"); }, true},
        {"undo", [](MapDocument& d) { return d.undo(); }, true},
        {"redo", [](MapDocument& d) { return d.redo(); }, true},
        {"a label", [](MapDocument& d) { d.label_last_step("offset"); return EditResult{}; }, false},
        {"a save elsewhere", [](MapDocument& d) { d.saved_elsewhere(); return EditResult{}; }, false},
        {"a text given", [](MapDocument& d) { return d.apply_text(kPair); }, true},
        {"a history restored",
         [](MapDocument& d) {
             // The document is restored from its own text and history, so not a byte changes, and
             // still a new revision is due: taking a text counts, whether or not it differs from
             // the one before.
             d.restore(d.text(), d.history());
             return EditResult{};
         },
         true},
        {"opened again", [](MapDocument& d) { d.open_text(kRooms); return EditResult{}; }, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const std::uint64_t before = doc.revision();
        step.step(doc);
        // The insertion tells by its second member whether the value was new. Holding it against
        // the full set, and not just the revision before, also catches a number that is handed out
        // again several steps later.
        if (step.changes)
            EXPECT_TRUE(seen.insert(doc.revision()).second) << "a revision seen before";
        else
            EXPECT_EQ(doc.revision(), before);
    }
    // A copy holds the same text, so what was worked out for the original still applies and the
    // copy carries the same revision. This is unlike a second document opened from equal bytes.
    const MapDocument copy = doc;
    EXPECT_EQ(copy.revision(), doc.revision());
}

// A map of n unit squares in a row, each with its four walls.
std::string row_of_squares(int n)
{
    // Square i covers x from i to i + 1 and y from 0 to 1; it is sector i + 1 with its walls from
    // 4 * i. The third square's line is thus "3 8 4 0 3". Each wall is written solid, also where
    // two squares touch, so the invariants hold without pairs of openings. The two sections are
    // gathered apart because all sector lines come before the wall lines.
    std::string sectors = "[SECTOR]\n", walls = "[WALL]\n";
    for (int i = 0; i < n; ++i) {
        sectors += std::to_string(i + 1) + " " + std::to_string(4 * i) + " 4 0 3\n";
        const std::string x0 = std::to_string(i), x1 = std::to_string(i + 1);
        walls += x0 + " 0 " + x1 + " 0 0\n" + x1 + " 0 " + x1 + " 1 0\n" + x1 + " 1 " + x0 + " 1 0\n" + x0 +
                 " 1 " + x0 + " 0 0\n";
    }
    return sectors + walls;
}

// kRooms with unused walls added to reach count walls.
std::string rooms_with_walls(std::size_t count)
{
    // The added lines lie in no sector's run; they fill the table without changing the rooms. This
    // works because kRooms ends with its wall section and a line feed, so text put after it is
    // read as more walls. The count starts at the 8 walls kRooms has, and a smaller request gives
    // kRooms as it is.
    std::string text = kRooms;
    for (std::size_t k = 8; k < count; ++k)
        text += "20 20 21 20 0\n";
    return text;
}

// An edit that must not take place, with the full wording of the refusal. The map itself may be
// one that does not load, as the refusal to edit such a map is tested here as well.
struct RefusedCase {
    const char* name;
    std::string map;
    Edit edit;
    std::string reason;
};

// Some rows turn on numbers. Raising a floor of 3e38 by 1e38 passes the largest float, about
// 3.4e38, and becomes infinite. The corner dragged to (4.2, 3.9) on a grid of 0.5 rounds to (4,
// 4), where it was. The point (2, 1) is one unit off wall 0, while (4, 0) is on it but at its end,
// where a split would make a wall of no length. Rows that give several changes at once hold a good
// one beside a bad one.
const RefusedCase kRefusedCases[] = {
    {"a texture name with a slash", kFields,
     [](MapDocument& d) { return d.set_field(FieldLine::sector, 1, "floor", "a/b"); },
     "sector 1: bad floor texture name 'a/b': a name is letters, digits, '_' and '-'"},
    {"a texture name of two words", kFields,
     [](MapDocument& d) { return d.set_field(FieldLine::wall, 1, "texture", "red brick"); },
     "wall 1: the value of texture is one word"},
    {"a light past full", kFields, [](MapDocument& d) { return d.set_field(FieldLine::sector, 1, "light", "2"); },
     "sector 1: a light is a number from 0 to 1, not '2'"},
    {"an offset of one number", kFields,
     [](MapDocument& d) { return d.set_field(FieldLine::wall, 0, "offset", "1"); },
     "wall 0: bad offset '1': an offset is two numbers, offset=U,V"},
    {"a sector's key on a wall", kFields, [](MapDocument& d) { return d.set_field(FieldLine::wall, 0, "floor", "x"); },
     "wall 0: unknown key 'floor'"},
    {"a field the line does not have, removed", kFields,
     [](MapDocument& d) { return d.remove_field(FieldLine::sector, 1, "ceiling"); }, "sector 1 has no ceiling"},
    {"the value a field has already", kFields,
     [](MapDocument& d) { return d.set_field(FieldLine::sector, 1, "floor", "stone"); }, "the edit changes nothing"},
    {"a field of a wall that does not exist", kFields,
     [](MapDocument& d) { return d.set_field(FieldLine::wall, 3, "texture", "x"); },
     "wall 3 does not exist (the map has 3 walls)"},
    {"a sector that does not exist", kRooms, [](MapDocument& d) { return d.change_height(3, Flat::floor, 1.0f); },
     "sector 3 does not exist (the map has sectors 1 to 2)"},
    {"a floor the loader would refuse", replaced(kRooms, "1 0 4 0.0 3.0", "1 0 4 3e38 3.0"),
     [](MapDocument& d) { return d.change_height(1, Flat::floor, 1e38f); },
     "the map would not load: sector 1: floor height is not a finite number"},
    {"a corner no wall ends at", kRooms, [](MapDocument& d) { return d.move_corner({5, 5}, {6, 6}, 1.0f); },
     "no wall ends at (5, 5)"},
    {"a corner that snaps back to where it is", kRooms,
     [](MapDocument& d) { return d.move_corner({4, 4}, {4.2f, 3.9f}, 0.5f); }, "the corner is already at (4, 4)"},
    {"a split off the wall", kRooms, [](MapDocument& d) { return d.split_wall(0, {2, 1}); },
     "(2, 1) is not between the ends of wall 0"},
    {"a split at an end", kRooms, [](MapDocument& d) { return d.split_wall(0, {4, 0}); },
     "(4, 0) is not between the ends of wall 0"},
    {"a sector of two corners", kRooms, [](MapDocument& d) { return d.add_sector({{0, -1}, {4, -1}}, 0.0f, 3.0f); },
     "a sector needs at least 3 corners that are not on one line"},
    {"an outline that crosses itself", kRooms,
     [](MapDocument& d) { return d.add_sector({{0, -2}, {4, -1}, {4, -2}, {0, -1}}, 0.0f, 3.0f); },
     "the outline crosses itself"},
    {"a start where it is", kRooms, [](MapDocument& d) { return d.set_start({1, 1}, 0.0f); },
     "the edit changes nothing"},
    {"an edit of a map that does not load", replaced(kRooms, "4 4 4 0 1", "4 4 4 0 9"),
     [](MapDocument& d) { return d.change_height(1, Flat::floor, 1.0f); },
     "the map does not load: fix its errors first"},
    {"new sectors, one with a group the map would not read", kRooms,
     [](MapDocument& d) {
         // The first sector is fine by itself; only the group of the second is bad. As the test
         // then finds the text unchanged, a list of new sectors is taken whole or not at all.
         return d.add_sectors({NewSector{{{0, -2}, {4, -2}, {4, 0}, {0, 0}}, 0.0f, 3.0f, {{"group", "1"}}},
                               NewSector{{{4, -2}, {8, -2}, {8, 0}, {4, 0}}, 0.0f, 3.0f, {{"group", "a"}}}});
     },
     "a new sector's field group=a is not one the map reads: bad group 'a': a group is a whole number from 0, of "
     "at most 9 digits"},
    {"a portal into no sector", kRooms, [](MapDocument& d) { return d.set_portals({{0, 2}, {3, 5}}); },
     "sector 5 does not exist (the map has sectors 1 to 2)"},
    {"heights of sectors, one not there", kRooms,
     [](MapDocument& d) { return d.change_heights({1, 3}, Flat::floor, 1.0f); },
     "sector 3 does not exist (the map has sectors 1 to 2)"},
    {"fields, one refused", kFields,
     [](MapDocument& d) {
         // The light of 0.5 could be set, the offset of one number could not. The refusal names
         // the second field, and the unchanged text shows that the first was not written either.
         return d.set_fields({FieldEdit{FieldLine::sector, 1, "light", "0.5"}, FieldEdit{FieldLine::wall, 1, "offset", "1"}});
     },
     "wall 1: bad offset '1': an offset is two numbers, offset=U,V"},
    {"an undo with nothing done", kRooms, [](MapDocument& d) { return d.undo(); }, "nothing to undo"},
    {"a redo with nothing undone", kRooms, [](MapDocument& d) { return d.redo(); }, "nothing to redo"},
};

// Besides the reason, this checks all that an edit could have left behind: the text, the modified
// mark, the undo history, the load result, the document's tables and the shared store.
TEST(MapDocument, ARefusedEditLeavesTheDocumentAsItWasAndSaysWhy)
{
    for (const RefusedCase& c : kRefusedCases) {
        SCOPED_TRACE(c.name);
        MapDocument doc;
        // The result is kept and not asserted, since one of the maps is meant not to load. The
        // edit must leave that result as it was, whichever it is.
        const int loaded = doc.open_text(c.map);
        // The store is copied before the edit. What it holds at this moment depends on the tests
        // that ran earlier, so it can be compared with itself but not with the map of the case.
        const MapState before = state;
        const std::size_t walls = doc.map().num_walls;
        const EditResult result = c.edit(doc);
        EXPECT_FALSE(result.made);
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_EQ(doc.text(), c.map);
        EXPECT_FALSE(doc.modified());
        EXPECT_FALSE(doc.can_undo());
        EXPECT_EQ(doc.load_result(), loaded);
        EXPECT_EQ(state.num_sectors, before.num_sectors);
        EXPECT_EQ(state.num_walls, before.num_walls);
        if (loaded == MAP_LOADED) {
            EXPECT_EQ(state.sectors[1].floor_height, before.sectors[1].floor_height);
            EXPECT_EQ(doc.map().num_walls, walls);
        }
    }
}

// The level grows past the designed store: the 129th wall by a split, the 32nd
// sector and its walls by a new sector, each with the check's line-1 warning.
TEST(MapDocument, ALevelGrowsPastTheDesignedStore)
{
    MapDocument doc;
    ASSERT_EQ(doc.open_text(rooms_with_walls(128)), MAP_LOADED);
    // Wall 1 is the opening between the rooms, so its split adds a wall on each side: 128 becomes
    // 130.
    EditResult result = doc.split_wall(1, {4, 2});  // an opening: both sides split
    ASSERT_TRUE(result.made) << result.reason;
    EXPECT_EQ(doc.map().num_walls, 130u);
    ASSERT_FALSE(result.report.empty());
    EXPECT_EQ(report_lines(result.report).front(),
              "1: 130 walls: the viewer started without arguments reads at most 128");

    // 31 squares have 124 walls, and the triangle brings them to 127, still within the 128 that
    // the first half of the test goes past. So the warning at the front is the one about sectors.
    // The triangle lies at y 2 to 3, clear of the row, and opens into nothing.
    ASSERT_EQ(doc.open_text(row_of_squares(31)), MAP_LOADED);
    result = doc.add_sector({{0, 2}, {1, 2}, {1, 3}}, 0.0f, 3.0f);
    ASSERT_TRUE(result.made) << result.reason;
    // The table counts the reserved slot 0, so 32 sectors make 33 entries. The warning and the
    // counts for the status line speak of 32.
    EXPECT_EQ(doc.map().num_sectors, 33u);
    expect_invariants(doc.map());
    ASSERT_FALSE(result.report.empty());
    EXPECT_EQ(report_lines(result.report).front(),
              "1: 32 sectors: the viewer started without arguments reads at most 31");
    EXPECT_EQ(level_counts(doc.map()), "32 sectors, " + std::to_string(doc.map().num_walls) + " walls");
}

// The document owns its level: opening, edits, refusals, undo and redo leave the
// designed store as the designed loader left it.
TEST(MapDocument, EditsNeverTouchTheDesignedStore)
{
    // The store is filled with three squares, 3 sectors and 12 walls, a map unlike kRooms in its
    // counts. If the document wrote its own level there, the difference would show at the first
    // check.
    const std::string designed = row_of_squares(3);
    ASSERT_EQ(load_sectors_from_text(state, designed.data(), designed.size()), MAP_LOADED);
    const MapState before = state;
    // The comparison goes field by field through both tables and the start. The counts are
    // asserted first, since the loops index both copies by them; a failed ASSERT returns from the
    // lambda and not from the test.
    const auto expect_state_as_loaded = [&] {
        ASSERT_EQ(state.num_sectors, before.num_sectors);
        ASSERT_EQ(state.num_walls, before.num_walls);
        for (std::size_t i = 1; i < state.num_sectors; ++i) {
            EXPECT_EQ(state.sectors[i].wall_start, before.sectors[i].wall_start);
            EXPECT_EQ(state.sectors[i].wall_count, before.sectors[i].wall_count);
            EXPECT_EQ(state.sectors[i].floor_height, before.sectors[i].floor_height);
            EXPECT_EQ(state.sectors[i].ceil_height, before.sectors[i].ceil_height);
        }
        for (std::size_t k = 0; k < state.num_walls; ++k) {
            EXPECT_EQ(state.walls[k].p1, before.walls[k].p1);
            EXPECT_EQ(state.walls[k].p2, before.walls[k].p2);
            EXPECT_EQ(state.walls[k].portal, before.walls[k].portal);
        }
        EXPECT_EQ(state.start.point, before.start.point);
        EXPECT_EQ(state.start.yaw, before.start.yaw);
    };

    MapDocument doc;
    ASSERT_EQ(doc.open_text(kRooms), MAP_LOADED);
    expect_state_as_loaded();
    ASSERT_TRUE(doc.change_height(1, Flat::floor, 0.5f).made);
    expect_state_as_loaded();
    ASSERT_TRUE(doc.split_wall(0, {2, 0}).made);
    ASSERT_TRUE(doc.set_start({2, 2}, 0.0f).made);
    // 2.5 + 3e38 is still a finite float, so this raise is taken and becomes a step of the
    // history. It prepares the next one, which adds 1e38, goes past the largest float and is
    // refused.
    ASSERT_TRUE(doc.change_height(2, Flat::ceiling, 3e38f).made);
    expect_state_as_loaded();
    EXPECT_FALSE(doc.change_height(2, Flat::ceiling, 1e38f).made);  // refused: an infinite ceiling
    expect_state_as_loaded();
    // The refused raise left no step, so the two undos take back the ceiling and the start, and
    // the redo brings the start again. The raised floor and the split wall stay, which is why the
    // test ends with 9 walls and a floor of 0.5.
    ASSERT_TRUE(doc.undo().made);
    ASSERT_TRUE(doc.undo().made);
    ASSERT_TRUE(doc.redo().made);
    expect_state_as_loaded();
    EXPECT_EQ(doc.map().num_walls, 9u);
    EXPECT_EQ(doc.map().sectors[1].floor_height, 0.5f);
}

// Every map file of the repository, found by globbing: the shipped level, levels/,
// the docs' maps and the test fixtures (not the fuzz corpus).
std::vector<std::filesystem::path> repository_maps()
{
    namespace fs = std::filesystem;
    const fs::path root(SECTORWALK_SOURCE_DIR);
    std::vector<fs::path> maps{root / "map.txt"};
    // A directory that is not there adds no path and raises no error; callers who need certain
    // maps check for them by name. The docs folder is read without its subfolders and for .txt
    // files alone, while the other two are taken with whatever files they hold, so the tests have
    // to expect files that do not load.
    const auto add_dir = [&](const fs::path& dir, bool recursive, bool txt_only) {
        if (!fs::is_directory(dir))
            return;
        const auto add = [&](const fs::directory_entry& e) {
            if (e.is_regular_file() && (!txt_only || e.path().extension() == ".txt"))
                maps.push_back(e.path());
        };
        if (recursive)
            for (const auto& e : fs::recursive_directory_iterator(dir))
                add(e);
        else
            for (const auto& e : fs::directory_iterator(dir))
                add(e);
    };
    add_dir(root / "levels", true, false);
    add_dir(root / "docs", false, true);
    add_dir(root / "tests" / "fixtures", true, false);
    // Directories are listed in no fixed order. Sorting makes the tests go through the maps the
    // same way on each machine.
    std::sort(maps.begin(), maps.end());
    return maps;
}

// Reads in binary mode, so carriage returns and a missing last line end come through as they are.
// A file that cannot be opened gives an empty string, the same as an empty file.
std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(MapDocument, EveryMapOfTheRepositorySavesToTheBytesItWasReadFrom)
{
    ScratchDir dir;
    std::size_t accepted = 0;
    std::set<std::string> names;
    for (const std::filesystem::path& path : repository_maps()) {
        SCOPED_TRACE(path.string());
        const std::string bytes = file_bytes(path);
        MapDocument doc;
        const int result = doc.open_file(path);
        // The text must be the file's bytes even for a map the loader refuses: an author has to
        // see and mend the text that is there.
        EXPECT_EQ(doc.text(), bytes);
        if (result != MAP_LOADED)
            continue;
        // Counting the maps that load, and keeping their names, guards against the test passing
        // because each file was skipped or the globs matched nothing.
        ++accepted;
        names.insert(path.filename().string());
        const std::string out = dir.path("saved.txt");
        ASSERT_TRUE(doc.save(out).saved);
        EXPECT_EQ(file_bytes(out), bytes);

        // An edit and its undo save the same bytes too.
        if (doc.map().num_sectors > 1) {
            // The raise rewrites a height in the program's own format, so an original such as
            // "0.0" would be lost if undo worked the height out backwards. Saving the original
            // bytes again shows that undo brings back the text itself.
            ASSERT_TRUE(doc.change_height(1, Flat::floor, kHeightStep).made);
            ASSERT_TRUE(doc.undo().made);
            ASSERT_TRUE(doc.save(out).saved);
            EXPECT_EQ(file_bytes(out), bytes);
        }
    }
    // The globs found the maps, not nothing.
    EXPECT_TRUE(names.count("map.txt"));
    EXPECT_TRUE(names.count("two-rooms.txt"));
    EXPECT_TRUE(names.count("overlap.txt"));
    EXPECT_GE(accepted, 20u);
}

TEST(MapDocument, ARaiseOnAnyMapOfTheRepositoryChangesOneNumberOfOneLine)
{
    for (const std::filesystem::path& path : repository_maps()) {
        SCOPED_TRACE(path.string());
        MapDocument doc;
        if (doc.open_file(path) != MAP_LOADED || doc.map().num_sectors < 2)
            continue;
        const std::size_t slot = doc.map().num_sectors - 1;  // the last sector
        const float floor = doc.map().sectors[slot].floor_height;
        // Far from 0 a float is too coarse to hold the step: from 16777216 on, adding 1 gives the
        // same number back. Such a raise would change nothing and be refused, so these maps are
        // left out.
        if (floor + kHeightBigStep == floor)
            continue;  // too far out for a step to change it
        const std::string before = doc.text();
        ASSERT_TRUE(doc.change_height(slot, Flat::floor, kHeightBigStep).made);
        EXPECT_EQ(doc.map().sectors[slot].floor_height, floor + kHeightBigStep);
        const std::string after = doc.text();
        // Same bytes before the number and after it; between, the new number.
        std::size_t head = 0;
        // Finds how many bytes the two texts share from the front. For "1 0 4 0 3" raised to "1 0
        // 4 1 3" that is 6, which puts the difference at the floor.
        while (head < before.size() && head < after.size() && before[head] == after[head])
            ++head;
        std::size_t tail = 0;
        // The tail may not reach back into the bytes already counted as head, or a repeated digit
        // would be claimed twice and the length of the changed part would wrap below 0. Hence both
        // limits leave head out.
        while (tail < before.size() - head && tail < after.size() - head &&
               before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
            ++tail;
        const std::string changed = after.substr(head, after.size() - head - tail);
        // A space, a tab or a line end in the changed part would mean that more than one word of
        // the line was rewritten, or that the spacing between them was.
        EXPECT_EQ(changed.find_first_of(" \t\r\n"), std::string::npos) << "changed: \"" << changed << "\"";
        // The line feeds before the first difference, plus one, give the line of the change. It
        // must be the line the loader recorded for this sector, so a height written into a
        // neighbour's line is caught.
        EXPECT_EQ(std::count(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(head), '\n') + 1,
                  static_cast<long>(doc.source_lines().sector_line[slot]));
    }
}

TEST(MapDocument, OpeningAFileThatCannotBeReadLeavesAnEmptyDocument)
{
    MapDocument doc;
    // Standard output is captured to show that a failed open is told through the result alone; a
    // shell that draws on the terminal would have its screen spoilt by a printed message.
    testing::internal::CaptureStdout();
    EXPECT_EQ(doc.open_file("/nonexistent/map.txt"), MAP_OPEN_FAILED);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(doc.loaded());
    EXPECT_EQ(doc.text(), "");
    EXPECT_EQ(doc.change_height(1, Flat::floor, 1.0f).reason, "the map does not load: fix its errors first");
}

// The mask keeps the permission bits with set-user-id, set-group-id and sticky, and drops the bits
// that give the kind of file. stat follows symbolic links, so for a link this is the mode of the
// file it leads to.
mode_t file_mode(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The inode tells how a file was written: it stays the same when the bytes are written in place,
// and differs when a new file has been renamed over the name.
ino_t file_inode(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

// Lists all names in the directory, hidden ones too, sorted so that they can be compared with a
// fixed list. Callers compare the full list and not just the names they expect, so a temporary
// file left by a save shows up whatever its name.
std::vector<std::string> dir_names(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(MapDocumentSave, ReplacesTheFileByARenameKeepingItsMode)
{
    // A new file would come out as 0644 under a common umask, which none of these modes equals.
    // Each of them can therefore be found on the saved file only if the save carried it over.
    for (const mode_t mode : {mode_t{0640}, mode_t{0604}, mode_t{0755}}) {
        SCOPED_TRACE(mode);
        ScratchDir dir;
        const std::string path = dir.write("map.txt", kRooms);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        const ino_t inode = file_inode(path);
        MapDocument doc;
        ASSERT_EQ(doc.open_file(path), MAP_LOADED);
        ASSERT_TRUE(doc.change_height(2, Flat::floor, kHeightStep).made);
        ASSERT_TRUE(doc.modified());
        const SaveResult saved = doc.save(path);
        ASSERT_TRUE(saved.saved) << saved.reason;
        EXPECT_FALSE(doc.modified());
        EXPECT_EQ(file_bytes(path), replaced(kRooms, "2 4 4 0.5 ", "2 4 4 0.625 "));
        EXPECT_EQ(file_mode(path), mode);
        // The old file still exists while the new one is written, so the two cannot share an
        // inode. A changed number therefore proves that the map was replaced in one step and that
        // no reader could meet it half written.
        EXPECT_NE(file_inode(path), inode) << "written in place, not through a new file";
        EXPECT_EQ(dir_names(dir.path()), std::vector<std::string>{"map.txt"}) << "a temporary file was left";
    }
}

TEST(MapDocumentSave, WritesAFileWithSeveralHardLinksInPlace)
{
    ScratchDir dir;
    const std::string path = dir.write("map.txt", kRooms);
    const std::string other = dir.path("other-name.txt");
    // A rename would give the new text to one name and leave the old text under the other. With
    // two links the save has to write into the file that is there, so the inode stays and both
    // names show the new bytes.
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    const ino_t inode = file_inode(path);
    MapDocument doc;
    ASSERT_EQ(doc.open_file(path), MAP_LOADED);
    ASSERT_TRUE(doc.delete_sector(2).made);
    ASSERT_TRUE(doc.save(path).saved);
    EXPECT_EQ(file_inode(path), inode);
    EXPECT_EQ(file_bytes(other), doc.text());
    EXPECT_EQ(file_bytes(path), doc.text());
    EXPECT_EQ(file_mode(path), 0600u);
    EXPECT_EQ(dir_names(dir.path()), (std::vector<std::string>{"map.txt", "other-name.txt"}));
}

TEST(MapDocumentSave, WritesThroughASymbolicLinkToTheFileItLeadsTo)
{
    ScratchDir dir;
    const std::string path = dir.write("level.txt", kRooms);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const std::string link_path = dir.path("map.txt");
    // The link's target is relative and is looked up from the link's own directory. A save that
    // replaced the name it was given would turn the link into a file of its own and leave
    // level.txt with the old text.
    ASSERT_EQ(symlink("level.txt", link_path.c_str()), 0);
    MapDocument doc;
    ASSERT_EQ(doc.open_file(link_path), MAP_LOADED);
    ASSERT_TRUE(doc.change_height(1, Flat::ceiling, kHeightStep).made);
    ASSERT_TRUE(doc.save(link_path).saved);
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it and report a plain file either
    // way.
    ASSERT_EQ(lstat(link_path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    EXPECT_EQ(file_bytes(path), doc.text());
    EXPECT_EQ(file_mode(path), 0640u);
}

// Each new file, not only the first a process writes: a save reads the umask by
// setting it, and must leave it as it was.
TEST(MapDocumentSave, EveryNewFileGetsTheModeOfTheUmask)
{
    ScratchDir dir;
    MapDocument doc;
    ASSERT_EQ(doc.open_text(kRooms), MAP_LOADED);
    // The umask belongs to the whole process. With 022 a file created with 0666 gets 0644. Two
    // files are saved because a save that read the mask by setting it to 0, and did not put it
    // back, would still get the first file right and give the second 0666.
    const mode_t old_mask = umask(022);
    const SaveResult first = doc.save(dir.path("new.txt"));
    const SaveResult second = doc.save(dir.path("another.txt"));
    // This one call puts the old mask back and returns the one the saves left behind, which is
    // checked at the end. It comes before the ASSERTs so that a failed save cannot leave the
    // changed mask to later tests.
    const mode_t mask_after = umask(old_mask);
    ASSERT_TRUE(first.saved) << first.reason;
    ASSERT_TRUE(second.saved) << second.reason;
    EXPECT_EQ(file_bytes(dir.path("new.txt")), kRooms);
    EXPECT_EQ(file_mode(dir.path("new.txt")), 0644u);
    EXPECT_EQ(file_mode(dir.path("another.txt")), 0644u);
    EXPECT_EQ(mask_after, 022u) << "the save left the umask changed";
}

TEST(MapDocumentSave, AFailedSaveSaysWhyAndKeepsTheEdits)
{
    MapDocument doc;
    ASSERT_EQ(doc.open_text(kRooms), MAP_LOADED);
    ASSERT_TRUE(doc.change_height(1, Flat::floor, kHeightStep).made);
    // The edit before this makes the document differ from its opened text, so the check at the end
    // can tell a mark kept by the failed save from one that was not set.
    const SaveResult saved = doc.save("/nonexistent/dir/map.txt");
    EXPECT_FALSE(saved.saved);
    EXPECT_EQ(saved.reason, "cannot write /nonexistent/dir/map.txt: No such file or directory");
    EXPECT_TRUE(doc.modified());
}

// A map past the file-size limit of the tests below: kRooms after a long comment.
constexpr rlim_t kSaveLimit = 10240;  // bytes
// The "# " and the line feed take 3 bytes, so the run of '=' is what is missing from 20479: kRooms
// has 176 bytes, which leaves 20300. The result is about twice the limit, so a write stops in the
// middle of the file and not at its start.
const std::string kLongRooms = "# " + std::string(20479 - kRooms.size() - 3, '=') + "\n" + kRooms;

// A save past a file-size limit fails; the file, of two links, keeps the text last
// saved under both names, and the document stays modified until undo comes back to
// that text, which the file holds.
TEST(MapDocumentSave, AFailedSaveInPlaceLeavesTheFileAndTheMarkFollowsIt)
{
    ASSERT_EQ(kLongRooms.size(), 20479u);
    ScratchDir dir;
    const std::string path = dir.write("m.txt", kLongRooms);
    const std::string other = dir.path("other.txt");
    // The second link makes the save write in place, the harder case: there is no old file left to
    // fall back on when the write stops half way, so the text has to be put back.
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    MapDocument doc;
    ASSERT_EQ(doc.open_file(path), MAP_LOADED);
    // The two raises give different texts: 0.0 becomes 0.125 and is saved, then 0.25 and is not.
    // Each can thus be recognised in the file afterwards.
    ASSERT_TRUE(doc.change_height(1, Flat::floor, kHeightStep).made);
    ASSERT_TRUE(doc.save(path).saved);
    const std::string saved = doc.text();
    ASSERT_TRUE(doc.change_height(1, Flat::floor, kHeightStep).made);
    const std::string edited = doc.text();

    SaveResult failed;
    {
        // The limit is confined to this block. It must be gone before the last save of the test,
        // which writes the full text of some 20 KB and has to succeed.
        FileSizeLimit limit(kSaveLimit);
        failed = doc.save(path);
    }
    EXPECT_FALSE(failed.saved);
    EXPECT_EQ(failed.reason, "cannot write " + path + ": File too large");
    EXPECT_TRUE(doc.modified()) << "a failed save cleared the mark";
    // The texts are compared inside EXPECT_TRUE, as EXPECT_EQ would print both 20 KB texts on a
    // mismatch.
    EXPECT_TRUE(file_bytes(path) == saved) << "the file is not the text saved last";
    EXPECT_TRUE(file_bytes(other) == saved) << "the other link is not the text saved last";
    EXPECT_EQ(dir_names(dir.path()), (std::vector<std::string>{"m.txt", "other.txt"}));

    // The failed save must not have moved the mark's reference either: it is still the text of the
    // first save. Undo returns to exactly those bytes, so the document counts as unmodified, and
    // redo makes it differ again.
    ASSERT_TRUE(doc.undo().made);
    EXPECT_EQ(doc.text(), saved);
    EXPECT_FALSE(doc.modified()) << "back at the bytes the file holds";
    ASSERT_TRUE(doc.redo().made);
    EXPECT_TRUE(doc.modified());
    ASSERT_TRUE(doc.save(path).saved);
    EXPECT_FALSE(doc.modified());
    EXPECT_TRUE(file_bytes(other) == edited);
}

// A document whose file could not be read holds no text of it: a save would put
// an empty file in the place of the map. It refuses, and writes nothing.
TEST(MapDocumentSave, ADocumentWhoseFileCouldNotBeReadRefusesToSave)
{
    ScratchDir dir;
    const std::string large = dir.path("large.txt");
    {
        // The stream is a temporary and is closed at the end of this statement, so its bytes are
        // in the file before the next line extends it. Extending fills up with zeros and needs no
        // buffer of that size.
        std::ofstream(large, std::ios::binary) << "# a large map\n";
        std::filesystem::resize_file(large, MAX_MAP_FILE_BYTES + 1);
    }
    // A directory named like a map can be opened for reading but not read, which leads to a read
    // failure, where a missing file fails when it is opened.
    ASSERT_EQ(mkdir(dir.path("folder.txt").c_str(), 0755), 0);
    const struct {
        std::string path;
        int result;
        std::string why;
    } cases[] = {
        {large, MAP_TOO_LARGE, "it is larger than 64 MiB"},
        {dir.path("missing.txt"), MAP_OPEN_FAILED, "it could not be read"},
        {dir.path("folder.txt"), MAP_READ_FAILED, "it could not be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        MapDocument doc;
        ASSERT_EQ(doc.open_file(c.path), c.result);
        // The file that is too large is saved onto itself, the case in which an empty text would
        // destroy a map. The others aim at a new name, and the list of names at the end shows that
        // it was not created.
        const std::string target = c.result == MAP_TOO_LARGE ? c.path : dir.path("new.txt");
        const SaveResult saved = doc.save(target);
        EXPECT_FALSE(saved.saved);
        EXPECT_EQ(saved.reason, "cannot write " + target + ": the map was never read (" + c.why +
                                    "), so there is no text to save");
        // A text of its own, taken afterwards, is saved.
        ASSERT_EQ(doc.open_text(kRooms), MAP_LOADED);
        EXPECT_TRUE(doc.save(dir.path("taken.txt")).saved);
    }
    EXPECT_EQ(std::filesystem::file_size(large), MAX_MAP_FILE_BYTES + 1);
    EXPECT_EQ(dir_names(dir.path()), (std::vector<std::string>{"folder.txt", "large.txt", "taken.txt"}));
}

TEST(MapDocumentSave, WritesIntoAPipeAndLeavesItAPipe)
{
    ScratchDir dir;
    const std::string fifo = dir.path("map.txt");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // The reading end is open before the save, and the text fits in the pipe's
    // buffer, so the save never waits; what it wrote is then read back.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // Opened without waiting, the reading end succeeds although nobody writes yet; a blocking open
    // would wait for a writer that comes later in this same thread. With a reader in place the
    // save's own open does not wait either.
    ASSERT_GE(reader, 0) << std::strerror(errno);
    MapDocument doc;
    ASSERT_EQ(doc.open_text(kRooms), MAP_LOADED);
    const SaveResult saved = doc.save(fifo);
    // The buffer has one byte more than the text, so a save that wrote too much is seen and not
    // cut down to the expected length.
    std::string read_back(kRooms.size() + 1, '\0');
    const ssize_t got = read(reader, read_back.data(), read_back.size());
    // Reading and closing come before the first ASSERT on the save, so that a failure does not
    // leave the descriptor open for the tests that follow.
    close(reader);
    ASSERT_TRUE(saved.saved) << saved.reason;
    // read returns -1 on failure and 0 when no byte came. Both give an empty string here, as a
    // negative count turned into a size would ask for an enormous one.
    read_back.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    EXPECT_EQ(read_back, kRooms);
    struct stat st {};
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced by a file";
    EXPECT_EQ(dir_names(dir.path()), std::vector<std::string>{"map.txt"});
}

TEST(MapDocumentSave, RefusesAFileTheUserMayNotWrite)
{
    // Root is needed for the chown calls, and it also passes over the file's mode. For that reason
    // the save itself cannot run as root: it would be allowed to write.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give the file to the unprivileged user";
    // The unprivileged user owns the directory and a read-only map in it: only the
    // map's mode stands in the way of a save, as when an author opens a file kept
    // read-only. The save runs in a child that has become that user.
    constexpr uid_t kNobody = 65534;
    constexpr gid_t kNoGroup = 65534;
    ScratchDir dir;
    const std::string path = dir.write("map.txt", kRooms);
    // With the directory theirs, the user could well create a temporary file and rename it over
    // the map, which asks for rights on the directory and not on the file. So the refusal has to
    // come from the save looking at the map's own mode.
    ASSERT_EQ(chown(dir.path().c_str(), kNobody, kNoGroup), 0);
    ASSERT_EQ(chown(path.c_str(), kNobody, kNoGroup), 0);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    MapDocument doc;
    ASSERT_EQ(doc.open_file(path), MAP_LOADED);
    ASSERT_TRUE(doc.change_height(1, Flat::floor, kHeightStep).made);

    // The child gets a copy of the document, already opened and edited by root, and changes its
    // user there. The test process keeps its rights, which it needs for the checks and for
    // clearing the directory.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user id is given up, the process no longer has the right
        // to change its group.
        if (setgid(kNoGroup) != 0 || setuid(kNobody) != 0)
            _exit(2);
        const SaveResult saved = doc.save(path);
        // _exit ends the child without running the exit handlers and the stream flushing it
        // inherited from the test program. The outcome travels in the exit status, because a
        // failed EXPECT in the child would not reach the parent's results.
        _exit(!saved.saved && saved.reason == "cannot write " + path + ": Permission denied" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status has a meaning only if the child ended by itself; had a signal killed it, the
    // next check would read a number that says nothing.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: saved, or said something else; 2: could not become the user";
    EXPECT_EQ(file_bytes(path), kRooms);
    EXPECT_EQ(file_mode(path), 0444u);
    EXPECT_EQ(dir_names(dir.path()), std::vector<std::string>{"map.txt"});
}

TEST(MapDocument, AHistoryRestoredUndoesAndRedoesAsBefore)
{
    MapDocument doc;
    ASSERT_EQ(doc.open_text(kRooms), MAP_LOADED);
    ASSERT_TRUE(doc.change_height(1, Flat::floor, kHeightStep).made);
    const std::string first = doc.text();
    ASSERT_TRUE(doc.split_wall(0, {2, 0}).made);
    const std::string second = doc.text();
    // With one step undone, the history handed over has a text on each side, so the restored
    // document can be tried in both directions.
    ASSERT_TRUE(doc.undo().made);

    MapDocument again;
    ASSERT_EQ(again.restore(doc.text(), doc.history()), MAP_LOADED);
    EXPECT_EQ(again.text(), first);
    // The history carries the mark of the saved text along with the steps. The restored document
    // is therefore modified at the first edit's text, and unmodified once undo has come back to
    // kRooms.
    EXPECT_TRUE(again.modified());
    ASSERT_TRUE(again.redo().made);
    EXPECT_EQ(again.text(), second);
    ASSERT_TRUE(again.undo().made);
    ASSERT_TRUE(again.undo().made);
    EXPECT_EQ(again.text(), kRooms);
    EXPECT_FALSE(again.modified());
    EXPECT_FALSE(again.can_undo());
}

// The note of steps dropped from a history of limit bytes.
std::string dropped_note(const std::string& steps, std::size_t limit)
{
    // Gives the limit in plain bytes, so it fits just those limits that are not a whole number of
    // KiB; for the others the note uses a larger unit. The limits used with it are built from the
    // sizes of the test's texts.
    return steps + " to keep the history within " + std::to_string(limit) + " bytes";
}

TEST(MapDocument, AHistoryPastItsBytesDropsTheOldestStepsAndSaysSo)
{
    // Six raises of the east ceiling by a whole unit, 2.5 to 8.5: texts of one
    // size. The bound holds exactly three of them.
    std::vector<std::string> texts{kRooms};
    {
        MapDocument probe;
        ASSERT_EQ(probe.open_text(kRooms), MAP_LOADED);
        for (int i = 0; i < 6; ++i) {
            ASSERT_TRUE(probe.change_height(2, Flat::ceiling, kHeightBigStep).made);
            texts.push_back(probe.text());
            // The equal sizes carry the rest of the test: "2.5" to "8.5" are three characters
            // each, so a bound of three texts holds exactly three steps. A ceiling of 10.5 would
            // add a byte and upset the count.
            ASSERT_EQ(texts.back().size(), kRooms.size());
        }
    }
    // kRooms has 176 bytes, which makes the limit 528. The limit counts the texts kept for undo
    // and redo, not the current one.
    const std::size_t limit = 3 * kRooms.size();

    MapDocument doc(limit);
    ASSERT_EQ(doc.open_text(kRooms), MAP_LOADED);
    // One note for each raise. The first three push 176 bytes each and reach 528, which is still
    // allowed; from the fourth on a text must go for each that comes.
    const char* notes[] = {"", "", "", "the oldest step of undo was dropped", "the oldest step of undo was dropped",
                           "the oldest step of undo was dropped"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("raise " + std::to_string(i + 1));
        const EditResult raised = doc.change_height(2, Flat::ceiling, kHeightBigStep);
        ASSERT_TRUE(raised.made);
        EXPECT_EQ(raised.note, *notes[i] ? dropped_note(notes[i], limit) : "");
        EXPECT_LE(doc.history_bytes(), limit);
    }
    EXPECT_EQ(doc.history_bytes(), limit);
    // The document stands at texts[6] and holds texts[3] to texts[5], the older three having been
    // dropped. Three undos therefore end at texts[3], and a fourth is refused. An undo moves a
    // text from one side to the other and drops none.
    for (int back = 5; back >= 3; --back) {
        const EditResult undone = doc.undo();
        ASSERT_TRUE(undone.made);
        EXPECT_EQ(undone.note, "");
        EXPECT_EQ(doc.text(), texts[back]);
    }
    EXPECT_FALSE(doc.can_undo());
    EXPECT_EQ(doc.undo().reason, "nothing to undo");
    for (int forward = 4; forward <= 6; ++forward) {
        ASSERT_TRUE(doc.redo().made);
        EXPECT_EQ(doc.text(), texts[forward]);
    }
    EXPECT_FALSE(doc.can_redo());

    // Back to texts[3], then three new edits: the redo they forget frees its bytes.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(doc.undo().made);
    // After the three undos the redo side fills the whole limit. A new edit has to forget it
    // before it makes room for its own step; in the other order undo steps would be dropped and a
    // note given. The floor goes from 0.5 to 3.5, again without changing the size.
    for (int i = 0; i < 3; ++i) {
        const EditResult raised = doc.change_height(2, Flat::floor, kHeightBigStep);
        ASSERT_TRUE(raised.made);
        EXPECT_EQ(raised.note, "");
    }
    EXPECT_EQ(doc.history_bytes(), limit);
}

TEST(MapDocument, ALargeStepDropsSeveralAndAnUndoPastTheBytesDropsTheFarthestRedo)
{
    // t0 (kRooms), t1 (a raise), t2 (t1 with a long floor name).
    const std::string name(400, 'n');
    // A document without a small bound works out the texts, so that the limits below can be given
    // from their true sizes: 176 bytes for t0, 178 for t1 and 585 for t2.
    MapDocument probe;
    ASSERT_EQ(probe.open_text(kRooms), MAP_LOADED);
    ASSERT_TRUE(probe.change_height(1, Flat::floor, kHeightStep).made);
    const std::string t1 = probe.text();
    ASSERT_TRUE(probe.set_field(FieldLine::sector, 1, "floor", name).made);
    const std::string t2 = probe.text();

    {
        // Undo holds two small texts; the long one pushed after them leaves room for itself only.
        const std::size_t limit = t2.size() + 10;
        // The limit is 595 bytes. Undo holds t0 and t1, 354 bytes, and the raise pushes t2 for
        // 939. Without t0 it is 763, still too much, and without t1 as well it is 585, which fits:
        // hence two steps in one note, and a single undo left.
        MapDocument doc(limit);
        ASSERT_EQ(doc.open_text(kRooms), MAP_LOADED);
        ASSERT_TRUE(doc.change_height(1, Flat::floor, kHeightStep).made);
        ASSERT_TRUE(doc.set_field(FieldLine::sector, 1, "floor", name).made);
        const EditResult raised = doc.change_height(1, Flat::floor, kHeightStep);
        ASSERT_TRUE(raised.made);
        EXPECT_EQ(raised.note, dropped_note("the oldest 2 steps of undo were dropped", limit));
        ASSERT_TRUE(doc.undo().made);
        EXPECT_EQ(doc.text(), t2);
        EXPECT_FALSE(doc.can_undo());
    }
    {
        // Back at t0, redo would hold t2 and t1 (t1 is two bytes longer than t0): one
        // byte more than the bound.
        const std::size_t limit = kRooms.size() + t2.size() + 1;
        // The limit is 762 bytes. After the first undo t0 and t2 are held, 761 bytes, so that note
        // is empty. The second undo leaves t2 and t1, 763 bytes, and t2 goes because it is the
        // farthest from the text shown; the redo next in line, t1, stays usable.
        MapDocument doc(limit);
        ASSERT_EQ(doc.open_text(kRooms), MAP_LOADED);
        ASSERT_TRUE(doc.change_height(1, Flat::floor, kHeightStep).made);
        ASSERT_TRUE(doc.set_field(FieldLine::sector, 1, "floor", name).made);
        ASSERT_EQ(doc.undo().note, "");
        const EditResult undone = doc.undo();
        ASSERT_TRUE(undone.made);
        EXPECT_EQ(undone.note, dropped_note("the farthest step of redo was dropped", limit));
        EXPECT_EQ(doc.text(), kRooms);
        ASSERT_TRUE(doc.redo().made);
        EXPECT_EQ(doc.text(), t1);
        EXPECT_FALSE(doc.can_redo());
    }
}

TEST(MapDocument, AHistoryRestoredPastItsBytesKeepsItsNewestSteps)
{
    MapDocument doc;
    ASSERT_EQ(doc.open_text(kRooms), MAP_LOADED);
    std::vector<std::string> texts{kRooms};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(doc.change_height(2, Flat::ceiling, kHeightBigStep).made);
        texts.push_back(doc.text());
    }
    ASSERT_TRUE(doc.undo().made);  // redo holds texts[4], the text is texts[3]
    // The history given has texts[0] to texts[2] for undo and texts[4] for redo. The bound has
    // room for two texts, so restoring drops the two oldest undo steps and keeps the nearest one
    // on each side.
    const std::size_t limit = texts[2].size() + texts[4].size();
    MapDocument again(limit);
    ASSERT_EQ(again.restore(doc.text(), doc.history()), MAP_LOADED);
    EXPECT_EQ(again.history_bytes(), limit);
    ASSERT_TRUE(again.undo().made);
    EXPECT_EQ(again.text(), texts[2]);
    EXPECT_FALSE(again.can_undo());
    ASSERT_TRUE(again.redo().made);
    ASSERT_TRUE(again.redo().made);
    EXPECT_EQ(again.text(), texts[4]);
}

TEST(MapDocument, TheHistoryIsBoundedByDefaultTo256MiB)
{
    EXPECT_EQ(MapDocument().history_limit(), std::size_t{256} * 1024 * 1024);
}

TEST(MapDocument, SaysWhatALineHoldsAndHowFullTheStoreIs)
{
    MapDocument doc;
    ASSERT_EQ(doc.open_text(kRooms), MAP_LOADED);
    // Lines count from 1 and the index is the one the tables use: sectors from slot 1, walls from
    // 0. Headings, comments and a line past the end give none, with index 0.
    struct Case {
        std::size_t line;
        LineItem::Kind kind;
        std::size_t index;
    } cases[] = {
        {1, LineItem::none, 0},  {2, LineItem::start, 0}, {3, LineItem::none, 0},  {4, LineItem::sector, 1},
        {5, LineItem::sector, 2}, {7, LineItem::wall, 0},  {14, LineItem::wall, 7}, {15, LineItem::none, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const LineItem item = doc.item_at_line(c.line);
        EXPECT_EQ(item.kind, c.kind);
        EXPECT_EQ(item.index, c.index);
    }
    EXPECT_EQ(level_counts(doc.map()), "2 sectors, 8 walls");
    ASSERT_TRUE(doc.split_wall(1, {4, 2}).made);
    EXPECT_EQ(level_counts(doc.map()), "2 sectors, 10 walls");
    EXPECT_EQ(doc.item_at_line(15).kind, LineItem::wall);
}

TEST(MapDocument, SplitPointTakesTheGridPointOnTheWallOrTheFoot)
{
    // The first three results are the foot of the click on the wall, moved to the grid: (1.3, 0)
    // on a grid of 0.5 goes to 1.5, and (1.9, 1.9) on a grid of 1 goes to (2, 2). For the last
    // wall the foot is (1.4 * 3 + 0.5 * 1) / 10 = 0.47 along it, which is (1.41, 0.47); the grid
    // point (1, 0) beside it is off the wall, so the foot stands.
    struct Case {
        Wall wall;
        glm::vec2 click;
        float grid;
        glm::vec2 expected;
    } cases[] = {
        {{{0, 0}, {4, 0}, 0}, {1.3f, 0.4f}, 0.5f, {1.5f, 0.0f}},
        {{{0, 0}, {4, 0}, 0}, {1.3f, -0.4f}, 1.0f, {1.0f, 0.0f}},
        {{{0, 0}, {4, 4}, 0}, {2.2f, 1.6f}, 1.0f, {2.0f, 2.0f}},
        // No grid point on this wall near the click: the foot, (1.41, 0.47).
        {{{0, 0}, {3, 1}, 0}, {1.4f, 0.5f}, 1.0f, {1.41f, 0.47f}},
    };
    for (const Case& c : cases) {
        const glm::vec2 p = split_point(c.wall, c.click, c.grid);
        EXPECT_NEAR(p.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(p.y, c.expected.y, 1e-5f);
    }
    // 0.3 and -0.2 are 1.2 and -0.8 steps of 0.25 and go to 1 and -1; 0.06 and 0.07 are 0.48 and
    // 0.56 steps of 0.125 and fall on either side of the half.
    EXPECT_EQ(snap_to_grid({0.3f, -0.2f}, 0.25f), glm::vec2(0.25f, -0.25f));
    EXPECT_EQ(snap_to_grid({0.06f, 0.07f}, 0.125f), glm::vec2(0.0f, 0.125f));
    // Comparing with == cannot see this, because -0 equals 0; the sign bit has to be looked at.
    EXPECT_FALSE(std::signbit(snap_to_grid({-0.01f, 0.2f}, 1.0f).x)) << "a point just below 0 snaps to 0, not -0";
}

}  // namespace

TEST(MapDocument, ItsSurfacesAreThoseOfItsTextAsEdited)
{
    MapDocument doc;
    ASSERT_EQ(doc.open_text(kFields), MAP_LOADED);
    EXPECT_EQ(doc.surfaces().sectors[1].floor, "stone");
    EXPECT_EQ(doc.surfaces().walls[0].offset, glm::vec2(0.5f, 0.0f));
    ASSERT_TRUE(doc.set_field(FieldLine::sector, 1, "floor", "moss").made);
    ASSERT_TRUE(doc.set_field(FieldLine::wall, 1, "texture", "tile").made);
    // Copied, so the checks read the surfaces of this text as a whole. They cover the two edited
    // fields and also the light and the wall's lower texture, which came from the opened text and
    // must have survived the edits.
    const MapSurfaces edited = doc.surfaces();
    EXPECT_EQ(edited.sectors[1].floor, "moss");
    EXPECT_FLOAT_EQ(edited.sectors[1].light, 0.6f);
    EXPECT_EQ(edited.walls[1].texture, "tile");
    EXPECT_EQ(edited.walls[2].lower, "b");
    ASSERT_TRUE(doc.undo().made);
    // The wall line had no field before, so undoing its texture gives the empty name again.
    EXPECT_EQ(doc.surfaces().walls[1].texture, "");
}

// The status line's counts, in the singular for one and the plural for none.
TEST(LevelCounts, NameOneSectorAndOneWallInTheSingularAndNoneInThePlural)
{
    // Two shared tables serve all the cases, each reading as many entries as its counts say. As
    // slot 0 is counted, a table of 1 entry stands for no sectors and one of 3 for two.
    const std::vector<Sector> sectors(3, Sector{0, 0, 3, 0, 0});
    const std::vector<Wall> walls(2, Wall{{0, 0}, {1, 0}, 0});
    const struct {
        std::size_t num_sectors, num_walls;  // the tables', slot 0 counted
        const char* counts;
    } cases[] = {{1, 0, "0 sectors, 0 walls"}, {2, 1, "1 sector, 1 wall"}, {3, 2, "2 sectors, 2 walls"}};
    for (const auto& c : cases)
        EXPECT_EQ(level_counts(MapTables{sectors.data(), c.num_sectors, walls.data(), c.num_walls, {}}), c.counts);
}

TEST(MapDocument, TheNoteOfDroppedStepsGivesTheLimitInItsLargestWholeUnit)
{
    // The note ends with the history's limit: in KiB or MiB only when it is a
    // whole number of them, in bytes otherwise.
    const struct {
        std::size_t limit;
        const char* said;
    } cases[] = {
        {1000, "1000 bytes"},          {1024, "1 KiB"},  {1025, "1025 bytes"},
        {3 * 1024, "3 KiB"},           {1024 * 1024, "1 MiB"},
        {1024 * 1024 + 1024, "1025 KiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        // Comment lines before the rooms make each text some third of the limit.
        std::string text;
        // The text reaches a third of the limit before the rooms are added, so three of them do
        // not fit. The third raise at the latest has to drop a step and give its note; the eight
        // tries allowed below are more than it needs.
        while (text.size() < c.limit / 3)
            text += "# a line of the level's notes, there to give the text its size\n";
        text += kRooms;
        MapDocument doc(c.limit);
        ASSERT_EQ(doc.open_text(text), MAP_LOADED);
        std::string note;
        for (int i = 0; i < 8 && note.empty(); ++i) {
            const EditResult raised = doc.change_height(2, Flat::ceiling, kHeightBigStep);
            ASSERT_TRUE(raised.made);
            note = raised.note;
        }
        const std::string end = std::string(" to keep the history within ") + c.said;
        // Checked before the subtraction below: with a shorter note the unsigned difference would
        // wrap and substr would throw. Only the end of the note is compared, since its beginning
        // depends on which steps were dropped.
        ASSERT_GE(note.size(), end.size()) << note;
        EXPECT_EQ(note.substr(note.size() - end.size()), end);
    }
}
