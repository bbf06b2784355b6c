// Edits of rooms and walls in the edit model: rooms of any shape added as one group
// of convex sectors, a group changed at once, openings closed and opened from
// either side, and textures lined up round a sector; each against sectors, walls
// and bytes worked out by hand.
#include "core/room_edits.h"
#include "core/wall_edits.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/outline.h"

namespace {

// A 4 x 4 hall, sector 1, its east wall (wall 1) on x = 4.
const std::string kHall =
    "[SECTOR]\n"
    "1 0 4 0 3\n"
    "[WALL]\n"
    "0 0 4 0 0\n"
    "4 0 4 4 0\n"
    "4 4 0 4 0\n"
    "0 4 0 0 0\n";

// Two 4 x 4 rooms opening through x = 4: wall 1 of the west room, wall 7 of the east.
const std::string kOpenPair =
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

double area(const std::vector<glm::dvec2>& c)
{
    double a = 0;
    for (std::size_t k = 0; k < c.size(); ++k)
        a += c[k].x * c[(k + 1) % c.size()].y - c[(k + 1) % c.size()].x * c[k].y;
    return std::abs(a) / 2;
}

MapDocument open(const std::string& text)
{
    MapDocument doc;
    EXPECT_EQ(doc.open_text(text), MAP_LOADED);
    return doc;
}

// What an added room must be: convex pieces of its area, one group that no other
// sector has, equal heights, the pieces that meet opening onto each other, and a
// map the checker has nothing to say of.
void expect_room(const MapDocument& doc, const RoomAdded& room, double room_area, float floor, float ceiling)
{
    ASSERT_TRUE(room.edit.made) << room.edit.reason;
    const Level& level = doc.level();
    double pieces_area = 0;
    for (const std::size_t slot : room.slots) {
        SCOPED_TRACE("sector " + std::to_string(slot));
        const Sector& s = level.sectors[slot];
        const std::vector<glm::dvec2> corners = sector_corners(level.tables(), s);
        EXPECT_EQ(check_outline_shape(corners).fault, OutlineFault::none);
        pieces_area += area(corners);
        EXPECT_EQ(level.surfaces.sectors[slot].group, room.group);
        EXPECT_EQ(s.floor_height, floor);
        EXPECT_EQ(s.ceil_height, ceiling);
    }
    EXPECT_EQ(pieces_area, room_area);
    EXPECT_EQ(group_sectors(level, room.group), room.slots);

    // Every wall of a piece that another piece has the other way round is an
    // opening into it, and the pieces so joined reach each other.
    std::vector<bool> reached(level.num_sectors(), false);
    reached[room.slots.front()] = true;
    for (bool grew = true; grew;) {
        grew = false;
        for (const std::size_t a : room.slots) {
            const Sector& s = level.sectors[a];
            for (std::size_t k = s.wall_start; k < s.wall_start + s.wall_count; ++k) {
                const Wall& w = level.walls[k];
                for (const std::size_t b : room.slots) {
                    const Sector& t = level.sectors[b];
                    for (std::size_t m = t.wall_start; b != a && m < t.wall_start + t.wall_count; ++m) {
                        const Wall& v = level.walls[m];
                        if (v.p1 != w.p2 || v.p2 != w.p1)
                            continue;
                        EXPECT_EQ(w.portal, static_cast<int>(b)) << "wall " << k;
                        if (reached[a] && !reached[b])
                            reached[b] = grew = true;
                    }
                }
            }
        }
    }
    for (const std::size_t slot : room.slots)
        EXPECT_TRUE(reached[slot]) << "sector " << slot << " opens onto no other piece";
    for (const MapDiagnostic& d : level.diagnostics)
        ADD_FAILURE() << d.text;
}

TEST(AddRoom, AnLBesideTheHallIsTwoConvexPiecesOfOneGroupOpeningOntoIt)
{
    MapDocument doc = open(kHall);
    // Its west side runs along the hall's east wall and on past its end.
    const std::vector<glm::vec2> l{{4, 0}, {10, 0}, {10, 2}, {6, 2}, {6, 6}, {4, 6}};
    const RoomAdded room = add_room(doc, l, {}, 0.5f, 2.5f);
    expect_room(doc, room, 6 * 2 + 2 * 4, 0.5f, 2.5f);
    EXPECT_EQ(room.slots, (std::vector<std::size_t>{2, 3}));
    EXPECT_EQ(room.group, 1);

    // The hall's east wall opens into the piece along it, and back.
    const Level& level = doc.level();
    const Wall& east = level.walls[1];
    ASSERT_GT(east.portal, 1);
    const Sector& piece = level.sectors[east.portal];
    int back = 0;
    for (std::size_t k = piece.wall_start; k < piece.wall_start + piece.wall_count; ++k)
        if (level.walls[k].p1 == east.p2 && level.walls[k].p2 == east.p1)
            back = level.walls[k].portal;
    EXPECT_EQ(back, 1);

    // One step of undo takes the whole room away.
    ASSERT_TRUE(doc.undo().made);
    EXPECT_EQ(doc.text(), kHall);
}

TEST(AddRoom, ARoomAlongPartOfAWallSplitsThatWallToOpenOntoIt)
{
    MapDocument doc = open(kHall);
    // A T standing on its stem, whose west side covers the hall's east wall from y = 1 to 3.
    const std::vector<glm::vec2> t{{4, 1}, {6, 1}, {6, 0}, {8, 0}, {8, 4}, {6, 4}, {6, 3}, {4, 3}};
    const RoomAdded room = add_room(doc, t, {}, 0, 3);
    expect_room(doc, room, 2 * 2 + 2 * 4, 0, 3);
    // The hall's east wall is three walls now, the middle one an opening.
    const Level& level = doc.level();
    const Sector& hall = level.sectors[1];
    ASSERT_EQ(hall.wall_count, 6u);
    const Wall* middle = nullptr;
    for (std::size_t k = hall.wall_start; k < hall.wall_start + hall.wall_count; ++k) {
        const Wall& w = level.walls[k];
        if (w.p1 == glm::vec2(4, 1) && w.p2 == glm::vec2(4, 3))
            middle = &w;
        else
            EXPECT_EQ(w.portal, 0) << "wall " << k;
    }
    ASSERT_NE(middle, nullptr);
    EXPECT_GT(middle->portal, 1);
}

TEST(AddRoom, ARoomWithAPillarIsFourPiecesAroundIt)
{
    MapDocument doc = open(kHall);
    const std::vector<glm::vec2> outline{{10, 0}, {16, 0}, {16, 6}, {10, 6}};
    const std::vector<glm::vec2> pillar{{12, 2}, {14, 2}, {14, 4}, {12, 4}};
    const RoomAdded room = add_room(doc, outline, {pillar}, 0, 3);
    expect_room(doc, room, 36 - 4, 0, 3);
    EXPECT_EQ(room.slots.size(), 4u);
    // Each line of a piece ends in its group.
    for (const std::size_t slot : room.slots) {
        const std::size_t line = doc.level().lines.sector_line[slot];
        std::size_t at = 0;
        for (std::size_t n = 1; n < line; ++n)
            at = doc.text().find('\n', at) + 1;
        const std::string text = doc.text().substr(at, doc.text().find('\n', at) - at);
        const std::string end = " group=1";
        EXPECT_TRUE(text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0)
            << "sector " << slot << ": " << text;
    }
}

TEST(AddRoom, TakesAGroupNoOtherRoomHasAndRefusesWhatIsNoRoom)
{
    MapDocument doc = open("[SECTOR]\n1 0 4 0 3 group=7\n[WALL]\n0 0 4 0 0\n4 0 4 4 0\n4 4 0 4 0\n0 4 0 0 0\n");
    const RoomAdded room = add_room(doc, {{10, 0}, {16, 0}, {16, 2}, {12, 2}, {12, 6}, {10, 6}}, {}, 0, 3);
    ASSERT_TRUE(room.edit.made) << room.edit.reason;
    EXPECT_EQ(room.group, 8);

    const std::string before = doc.text();
    const RoomAdded bow = add_room(doc, {{20, 0}, {24, 4}, {24, 0}, {20, 4}}, {}, 0, 3);
    EXPECT_FALSE(bow.edit.made);
    EXPECT_EQ(bow.edit.reason, "the outline crosses itself at (22, 2)");
    EXPECT_TRUE(bow.slots.empty());
    EXPECT_EQ(doc.text(), before);
}

TEST(GroupEdits, AHeightOrAFieldChangesEverySectorOfTheGroupInOneStep)
{
    MapDocument doc = open(kHall);
    const RoomAdded room = add_room(doc, {{10, 0}, {16, 0}, {16, 6}, {10, 6}}, {{{12, 2}, {14, 2}, {14, 4}, {12, 4}}}, 0, 3);
    ASSERT_TRUE(room.edit.made) << room.edit.reason;
    const std::string drawn = doc.text();

    ASSERT_TRUE(change_group_height(doc, room.group, Flat::floor, 0.5f).made);
    ASSERT_TRUE(change_group_height(doc, room.group, Flat::ceiling, -1.0f).made);
    const std::string light = "0.25";
    ASSERT_TRUE(set_group_field(doc, room.group, "light", &light).made);
    for (const std::size_t slot : room.slots) {
        EXPECT_EQ(doc.level().sectors[slot].floor_height, 0.5f);
        EXPECT_EQ(doc.level().sectors[slot].ceil_height, 2.0f);
        EXPECT_EQ(doc.level().surfaces.sectors[slot].light, 0.25f);
    }
    EXPECT_EQ(doc.level().sectors[1].floor_height, 0.0f);  // the hall is no piece of it
    EXPECT_EQ(doc.level().surfaces.sectors[1].light, 1.0f);
    EXPECT_TRUE(doc.level().diagnostics.empty());

    ASSERT_TRUE(set_group_field(doc, room.group, "light", nullptr).made);
    ASSERT_TRUE(doc.undo().made);
    ASSERT_TRUE(doc.undo().made);
    ASSERT_TRUE(doc.undo().made);
    ASSERT_TRUE(doc.undo().made);
    EXPECT_EQ(doc.text(), drawn);

    const EditResult none = change_group_height(doc, 9, Flat::floor, 1.0f);
    EXPECT_FALSE(none.made);
    EXPECT_EQ(none.reason, "no sector is in group 9");
    // The hall names no group: the sectors in none are no room of their own.
    EXPECT_TRUE(group_sectors(doc.level(), kNoGroup).empty());
    EXPECT_FALSE(change_group_height(doc, kNoGroup, Flat::floor, 1.0f).made);
    const std::string bad = "dim";
    const EditResult refused = set_group_field(doc, room.group, "light", &bad);
    EXPECT_FALSE(refused.made);
    EXPECT_EQ(doc.text(), drawn);
}

TEST(WallEdits, AnOpeningClosesAndOpensFromEitherSide)
{
    const std::string closed = std::string(kOpenPair).replace(kOpenPair.find("4 0 4 4 2"), 9, "4 0 4 4 0")
                                   .replace(kOpenPair.find("4 4 4 0 1"), 9, "4 4 4 0 0");
    const struct Case {
        std::size_t close, open;
        const char* closed_words;
        const char* opened_words;
    } cases[] = {
        {1, 7, "wall 1 and wall 7: closed", "wall 7 and wall 1: opened"},
        {7, 1, "wall 7 and wall 1: closed", "wall 1 and wall 7: opened"},
        {1, 1, "wall 1 and wall 7: closed", "wall 1 and wall 7: opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("close " + std::to_string(c.close) + ", open " + std::to_string(c.open));
        MapDocument doc = open(kOpenPair);
        const WallsEdited shut = close_wall(doc, c.close);
        ASSERT_TRUE(shut.edit.made) << shut.edit.reason;
        EXPECT_EQ(shut.words, c.closed_words);
        EXPECT_EQ(doc.text(), closed);
        const WallsEdited again = close_wall(doc, c.close);
        EXPECT_FALSE(again.edit.made);
        EXPECT_EQ(again.edit.reason, "wall " + std::to_string(c.close) + " is solid already");

        const WallsEdited opened = open_wall(doc, c.open);
        ASSERT_TRUE(opened.edit.made) << opened.edit.reason;
        EXPECT_EQ(opened.words, c.opened_words);
        EXPECT_EQ(doc.text(), kOpenPair);
        EXPECT_TRUE(doc.level().diagnostics.empty());
    }
}

// A wall whose other side opens into a third sector already is not opened: the
// opening would run two ways from one side.
TEST(WallEdits, AWallIsNotOpenedOntoASideThatOpensElsewhere)
{
    // The east room's west wall (wall 7) opens into sector 3, a room far away.
    const std::string elsewhere = std::string(kOpenPair).replace(kOpenPair.find("4 0 4 4 2"), 9, "4 0 4 4 0")
                                      .replace(kOpenPair.find("4 4 4 0 1"), 9, "4 4 4 0 3") +
                                  "20 0 24 0 0\n24 0 24 4 0\n24 4 20 4 0\n20 4 20 0 0\n";
    std::string text = elsewhere;
    text.replace(text.find("[WALL]"), 6, "3 8 4 0 3\n[WALL]");
    MapDocument doc = open(text);
    ASSERT_TRUE(doc.loaded());
    const WallsEdited opened = open_wall(doc, 1);
    EXPECT_FALSE(opened.edit.made);
    EXPECT_EQ(opened.edit.reason, "wall 7, the other side of wall 1, opens into sector 3 already");
    EXPECT_EQ(doc.text(), text);
}

TEST(WallEdits, AWallOpensOnlyOntoTheSameTwoCornersTheOtherWayRound)
{
    // The east room's west wall (wall 7) runs the whole of x = 4 from 8 down to 0,
    // twice the hall's wall 1.
    const std::string uneven =
        "[SECTOR]\n"
        "1 0 4 0 3\n"
        "2 4 4 0 3\n"
        "[WALL]\n"
        "0 0 4 0 0\n"
        "4 0 4 4 0\n"
        "4 4 0 4 0\n"
        "0 4 0 0 0\n"
        "4 0 8 0 0\n"
        "8 0 8 8 0\n"
        "8 8 4 8 0\n"
        "4 8 4 0 0\n";
    MapDocument doc = open(uneven);
    const struct Case {
        std::size_t wall;
        std::string reason;
    } cases[] = {
        {1, "wall 1 runs along wall 7 of sector 2 but their ends differ: split wall 7 at (4, 4) first, then open it"},
        {7, "wall 7 runs along wall 1 of sector 1 but their ends differ: split wall 7 at (4, 4) first, then open it"},
        {3, "wall 3 has no wall of another sector on its other side: an opening needs one with the same two corners "
            "the other way round"},
        {12, "wall 12 does not exist (the map has 8 walls)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("wall " + std::to_string(c.wall));
        const WallsEdited refused = open_wall(doc, c.wall);
        EXPECT_FALSE(refused.edit.made);
        EXPECT_EQ(refused.edit.reason, c.reason);
        EXPECT_EQ(doc.text(), uneven);
    }
    // Split as the hint says, it opens.
    ASSERT_TRUE(doc.split_wall(7, {4, 4}).made);
    const WallsEdited opened = open_wall(doc, 1);
    ASSERT_TRUE(opened.edit.made) << opened.edit.reason;
    EXPECT_EQ(opened.words, "wall 1 and wall 8: opened");
    EXPECT_EQ(doc.level().walls[1].portal, 2);
    EXPECT_EQ(doc.level().walls[8].portal, 1);
    EXPECT_TRUE(doc.level().checks.empty());
}

// A 4 x 3 room of stone walls but the west, of wood.
const std::string kStoneRoom =
    "[SECTOR]\n"
    "1 0 4 0 3\n"
    "[WALL]\n"
    "0 0 4 0 0 texture=stone offset=0.25,0.5\n"
    "4 0 4 3 0 texture=stone\n"
    "4 3 0 3 0 texture=stone offset=1,0.125\n"
    "0 3 0 0 0 texture=wood\n";

TEST(WallEdits, AlignCarriesTheTextureOnAcrossCornersUpToAnotherTexture)
{
    MapDocument doc = open(kStoneRoom);
    const WallsEdited lined = align_walls(doc, 0);
    ASSERT_TRUE(lined.edit.made) << lined.edit.reason;
    EXPECT_EQ(lined.words, "walls 1 and 2: lined up with wall 0");
    // Wall 0 ends at u = 0.25 + 4, where wall 1 starts; wall 1 ends 3 later.
    EXPECT_EQ(doc.text(),
              "[SECTOR]\n"
              "1 0 4 0 3\n"
              "[WALL]\n"
              "0 0 4 0 0 texture=stone offset=0.25,0.5\n"
              "4 0 4 3 0 texture=stone offset=4.25,0\n"
              "4 3 0 3 0 texture=stone offset=7.25,0.125\n"
              "0 3 0 0 0 texture=wood\n");

    // From the wall before the wood one, the next is wood: nothing to line up.
    const WallsEdited none = align_walls(doc, 2);
    EXPECT_FALSE(none.edit.made);
    EXPECT_EQ(none.edit.reason, "wall 2: the next wall round sector 1 has another texture, so there is nothing to line up");
}

TEST(WallEdits, AlignRunsRoundTheSectorBackToTheAimedWall)
{
    std::string text = kStoneRoom;
    text.replace(text.find("wood"), 4, "stone");
    MapDocument doc = open(text);
    const WallsEdited lined = align_walls(doc, 2);
    ASSERT_TRUE(lined.edit.made) << lined.edit.reason;
    EXPECT_EQ(lined.words, "walls 3, 0 and 1: lined up with wall 2");
    // Wall 2 ends at 1 + 4; wall 3 is 3 long, wall 0 4; wall 2 itself keeps its own.
    EXPECT_EQ(doc.text(),
              "[SECTOR]\n"
              "1 0 4 0 3\n"
              "[WALL]\n"
              "0 0 4 0 0 texture=stone offset=8,0.5\n"
              "4 0 4 3 0 texture=stone offset=12,0\n"
              "4 3 0 3 0 texture=stone offset=1,0.125\n"
              "0 3 0 0 0 texture=stone offset=5,0\n");
}

}  // namespace
