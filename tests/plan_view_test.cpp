// The plan's view: map points to pixels and back, zoom, pan and fit, on the
// two-room example (support/two_rooms.h), whose walls span x 0 to 6, y 0 to 4.
#include "core/plan_view.h"

#include <gtest/gtest.h>

#include "support/map_store.h"

namespace {

TEST(PlanView, ZoomKeepsThePointUnderTheCursorAndPanFollowsIt)
{
    PlanView view;
    view.window = {800, 600};
    view.center = {2, 2};
    view.scale = 40;
    EXPECT_EQ(view.to_window({2, 2}), glm::vec2(400, 300));
    EXPECT_EQ(view.to_window({3, 1}), glm::vec2(440, 260));  // east is right, north up
    EXPECT_EQ(view.to_map({440, 260}), glm::vec2(3, 1));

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
