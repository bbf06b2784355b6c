// Picking on the two-room example (support/two_rooms.h): a 4 x 4 room (slot 1,
// floor 0, ceiling 3) opening east at x = 4 into a 2 x 4 alcove (slot 2, floor
// 0.5, ceiling 2.5); start (1.5, 3). World (x, y, z) is map (x, z) at height y.
#include "core/map_pick.h"

#include <gtest/gtest.h>

#include "support/map_store.h"

namespace {

TEST(PickInView, TheNearestFaceAsTheMeshDrawsIt)
{
    set_two_room_map();
    struct Case {
        const char* name;
        glm::vec3 eye, direction;
        ViewPickKind kind;
        std::size_t sector, wall;
        float distance;
    } cases[] = {
        {"down onto the room's floor", {1.5f, 1, 2}, {0, -1, 0}, ViewPickKind::floor, 1, 0, 1.0f},
        {"up at the room's ceiling", {1.5f, 1, 2}, {0, 2, 0}, ViewPickKind::ceiling, 1, 0, 2.0f},
        {"west at the room's solid wall 3", {1.5f, 1, 2}, {-1, 0, 0}, ViewPickKind::wall, 1, 3, 1.5f},
        {"east through the opening to the alcove's far wall 5", {1.5f, 1, 2}, {1, 0, 0}, ViewPickKind::wall, 2, 5,
         4.5f},
        {"east, low, at the step up into the alcove", {1.5f, 0.25f, 2}, {1, 0, 0}, ViewPickKind::wall, 1, 1, 2.5f},
        {"east, high, at the lintel", {1.5f, 2.75f, 2}, {1, 0, 0}, ViewPickKind::wall, 1, 1, 2.5f},
        {"west from the alcove through the opening", {5, 1, 2}, {-1, 0, 0}, ViewPickKind::wall, 1, 3, 5.0f},
        {"down onto the alcove's floor, past the opening", {3, 1.5f, 2}, {2, -1, 0}, ViewPickKind::floor, 2, 0,
         2.2360680f},
        {"away from the level", {10, 1, 2}, {1, 0, 0}, ViewPickKind::none, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ViewPick pick = pick_in_view(tables_of(state), c.eye, c.direction);
        EXPECT_EQ(pick.kind, c.kind);
        if (c.kind == ViewPickKind::none)
            continue;
        EXPECT_EQ(pick.sector, c.sector);
        if (c.kind == ViewPickKind::wall) {
            EXPECT_EQ(pick.wall, c.wall);
        }
        EXPECT_NEAR(pick.distance, c.distance, 1e-5f);
    }
}

TEST(PickInPlan, TheStartThenACornerThenAWallThenASector)
{
    set_two_room_map();
    struct Case {
        const char* name;
        glm::vec2 at;
        PlanPickKind kind;
        glm::vec2 corner;
        std::size_t wall, sector;
    } cases[] = {
        {"the start", {1.6f, 3.1f}, PlanPickKind::start, {1.5f, 3}, 0, 0},
        {"a corner", {4.1f, 0.1f}, PlanPickKind::corner, {4, 0}, 0, 0},
        {"a solid wall", {2, 0.1f}, PlanPickKind::wall, {}, 0, 1},
        {"an opening from the room's side", {3.9f, 2}, PlanPickKind::wall, {}, 1, 1},
        {"an opening from the alcove's side", {4.1f, 2}, PlanPickKind::wall, {}, 7, 2},
        {"inside the room", {2, 2}, PlanPickKind::sector, {}, 0, 1},
        {"inside the alcove", {5, 2}, PlanPickKind::sector, {}, 0, 2},
        {"outside", {10, 10}, PlanPickKind::none, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlanPick pick = pick_in_plan(tables_of(state), c.at, 0.25f);
        EXPECT_EQ(pick.kind, c.kind);
        if (c.kind == PlanPickKind::corner || c.kind == PlanPickKind::start) {
            EXPECT_EQ(pick.corner, c.corner);
        }
        if (c.kind == PlanPickKind::wall) {
            EXPECT_EQ(pick.wall, c.wall);
        }
        if (c.kind == PlanPickKind::wall || c.kind == PlanPickKind::sector) {
            EXPECT_EQ(pick.sector, c.sector);
        }
    }
}

TEST(PlanView, ZoomKeepsThePointUnderTheCursorAndPanFollowsIt)
{
    PlanView view;
    view.window = {800, 600};
    view.center = {2, 2};
    view.scale = 40;
    EXPECT_EQ(view.to_window({2, 2}), glm::vec2(400, 300));
    EXPECT_EQ(view.to_window({3, 1}), glm::vec2(440, 260));  // east is right, north up
    EXPECT_EQ(view.to_map({440, 260}), glm::vec2(3, 1));

    // Doubling the scale halves the map distance from the fixed point to the center: (2, 2) is
    // (-1, 1) from (3, 1), so the new center is (2.5, 1.5).
    view.zoom_about({440, 260}, 2.0f);
    EXPECT_EQ(view.scale, 80.0f);
    EXPECT_EQ(view.to_window({3, 1}), glm::vec2(440, 260));
    EXPECT_EQ(view.center, glm::vec2(2.5f, 1.5f));

    view.pan({80, -40});  // dragged right and up: the map moves with the cursor
    EXPECT_EQ(view.to_window({3, 1}), glm::vec2(520, 220));
}

TEST(PlanView, FitShowsEveryWallWithItsMargin)
{
    set_two_room_map();
    PlanView view;
    view.window = {800, 600};
    view.fit(tables_of(state), 20.0f);
    // The walls span x 0 to 6 and y 0 to 4: 760 / 6 and 560 / 4 pixels a unit fit.
    EXPECT_EQ(view.center, glm::vec2(3, 2));
    EXPECT_FLOAT_EQ(view.scale, 760.0f / 6.0f);
}

// The plan fitted to the part of the window right of a panel 300 pixels wide:
// the map's middle at that part's middle, the start within the frame too.
TEST(PlanView, FitFillsTheAreaBesideWhatCoversTheWindowAndHoldsTheStart)
{
    set_two_room_map();
    state.start.point = {-2, 2};  // west of the walls, x 0 to 6
    PlanView view;
    view.origin = {300, 0};
    view.window = {500, 600};
    view.fit(tables_of(state), 20.0f);
    // The frame spans x -2 to 6 and y 0 to 4: 460 / 8 and 560 / 4 pixels a unit fit.
    EXPECT_EQ(view.center, glm::vec2(2, 2));
    EXPECT_FLOAT_EQ(view.scale, 460.0f / 8.0f);
    EXPECT_EQ(view.to_window({2, 2}), glm::vec2(550, 300));
    EXPECT_EQ(view.to_window({-2, 2}), glm::vec2(320, 300));
    EXPECT_EQ(view.to_map({550, 300}), glm::vec2(2, 2));

    view.zoom_about({320, 300}, 2.0f);  // the start stays under the cursor
    EXPECT_EQ(view.to_window({-2, 2}), glm::vec2(320, 300));
}

}  // namespace
