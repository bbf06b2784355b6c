// Rooms of any shape cut into convex pieces: hand-drawn rooms (an L, a pillar, a U,
// a comb, a spiral) and random star-shaped rooms with and without pillars, each
// judged by what a cut must be (the pieces cover the room once, each convex to the
// map checker, meeting corner to corner, no more than r + 2h + 1 of them), and the
// outlines that are refused.
#include "core/room_outline.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "core/outline.h"

namespace {

using Outline = std::vector<glm::vec2>;

double cross(glm::dvec2 u, glm::dvec2 v) { return u.x * v.y - u.y * v.x; }

double area(const Outline& o)
{
    double a = 0;
    for (std::size_t k = 0; k < o.size(); ++k)
        a += cross(glm::dvec2(o[k]), glm::dvec2(o[(k + 1) % o.size()]));
    return a / 2;
}

// Corners of the room that are reflex as the room sees them: the outline's that turn
// against its way round, the holes' that turn with theirs.
std::size_t reflex_corners(const Outline& outline, const std::vector<Outline>& holes)
{
    const auto turning = [](const Outline& o, bool against) {
        const double way = area(o) > 0 ? 1 : -1;
        std::size_t count = 0;
        for (std::size_t k = 0; k < o.size(); ++k) {
            const glm::dvec2 p(o[(k + o.size() - 1) % o.size()]), v(o[k]), n(o[(k + 1) % o.size()]);
            const double turn = cross(v - p, n - v) * way;
            count += (against ? turn < 0 : turn > 0) ? 1 : 0;
        }
        return count;
    };
    std::size_t r = turning(outline, true);
    for (const Outline& h : holes)
        r += turning(h, false);
    return r;
}

bool strictly_inside(const Outline& o, glm::dvec2 p)
{
    bool in = false;
    for (std::size_t k = 0; k < o.size(); ++k) {
        const glm::dvec2 a(o[k]), b(o[(k + 1) % o.size()]);
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (b.x - a.x) * ((p.y - a.y) / (b.y - a.y)))
            in = !in;
    }
    return in;
}

// Everything a cut of the room must be; the number of pieces.
std::size_t expect_a_good_cut(const Outline& outline, const std::vector<Outline>& holes, double area_slack = 0)
{
    const RoomPieces cut = cut_room(outline, holes);
    EXPECT_EQ(cut.refusal, "");
    EXPECT_FALSE(cut.pieces.empty());

    double room_area = std::abs(area(outline));
    for (const Outline& h : holes)
        room_area -= std::abs(area(h));
    double pieces_area = 0;
    for (std::size_t i = 0; i < cut.pieces.size(); ++i) {
        const Outline& piece = cut.pieces[i];
        std::vector<glm::dvec2> corners(piece.begin(), piece.end());
        EXPECT_EQ(check_outline_shape(corners).fault, OutlineFault::none) << "piece " << i;
        EXPECT_GT(area(piece), 0) << "piece " << i << " runs clockwise";
        for (std::size_t k = 0; k < piece.size(); ++k)
            EXPECT_NE(piece[k], piece[(k + 1) % piece.size()]) << "piece " << i << " repeats a corner";
        pieces_area += area(piece);
    }
    EXPECT_NEAR(pieces_area, room_area, area_slack * room_area);

    // Each point of the room lies in exactly one piece, each point outside it in none
    // (the points off every line a corner lies on, by an odd step).
    float lo_x = outline[0].x, hi_x = lo_x, lo_y = outline[0].y, hi_y = lo_y;
    for (const glm::vec2 c : outline) {
        lo_x = std::min(lo_x, c.x), hi_x = std::max(hi_x, c.x);
        lo_y = std::min(lo_y, c.y), hi_y = std::max(hi_y, c.y);
    }
    constexpr int kSamples = 61;
    for (int sx = 0; sx < kSamples; ++sx) {
        for (int sy = 0; sy < kSamples; ++sy) {
            const glm::dvec2 p(lo_x + (hi_x - lo_x) * (sx + 0.5137) / kSamples,
                               lo_y + (hi_y - lo_y) * (sy + 0.4871) / kSamples);
            bool in_room = strictly_inside(outline, p);
            for (const Outline& h : holes)
                in_room = in_room && !strictly_inside(h, p);
            int in_pieces = 0;
            for (const Outline& piece : cut.pieces)
                in_pieces += strictly_inside(piece, p) ? 1 : 0;
            EXPECT_EQ(in_pieces, in_room ? 1 : 0) << "at (" << p.x << ", " << p.y << ")";
        }
    }

    // Pieces meet corner to corner: a side that is no wall of the room is the side
    // of exactly one other piece, the other way round.
    const auto on_wall = [&](glm::vec2 a, glm::vec2 b) {
        const auto along = [&](const Outline& o) {
            for (std::size_t k = 0; k < o.size(); ++k) {
                const glm::dvec2 p(o[k]), q(o[(k + 1) % o.size()]);
                const double len = glm::length(q - p);
                if (std::abs(cross(q - p, glm::dvec2(a) - p)) <= 1e-6 * len * len &&
                    std::abs(cross(q - p, glm::dvec2(b) - p)) <= 1e-6 * len * len &&
                    glm::dot(glm::dvec2(a) - p, q - p) >= -1e-9 && glm::dot(glm::dvec2(b) - q, p - q) >= -1e-9 &&
                    glm::dot(glm::dvec2(b) - p, q - p) >= -1e-9 && glm::dot(glm::dvec2(a) - q, p - q) >= -1e-9)
                    return true;
            }
            return false;
        };
        if (along(outline))
            return true;
        for (const Outline& h : holes)
            if (along(h))
                return true;
        return false;
    };
    for (std::size_t i = 0; i < cut.pieces.size(); ++i) {
        const Outline& piece = cut.pieces[i];
        for (std::size_t k = 0; k < piece.size(); ++k) {
            const glm::vec2 a = piece[k], b = piece[(k + 1) % piece.size()];
            if (on_wall(a, b))
                continue;
            int others = 0;
            for (std::size_t j = 0; j < cut.pieces.size(); ++j)
                for (std::size_t m = 0; j != i && m < cut.pieces[j].size(); ++m)
                    others += cut.pieces[j][m] == b && cut.pieces[j][(m + 1) % cut.pieces[j].size()] == a;
            EXPECT_EQ(others, 1) << "piece " << i << "'s side from (" << a.x << ", " << a.y << ") to (" << b.x
                                 << ", " << b.y << ")";
        }
    }

    EXPECT_LE(cut.pieces.size(), reflex_corners(outline, holes) + 2 * holes.size() + 1);
    return cut.pieces.size();
}

Outline square(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

Outline reversed(Outline o)
{
    std::reverse(o.begin(), o.end());
    return o;
}

TEST(CutRoom, HandDrawnRoomsTakeFewConvexPieces)
{
    // A comb of four teeth along y = 0..1, each 1 wide with a gap of 1.
    Outline comb{{0, 0}, {7, 0}};
    for (int t = 3; t >= 0; --t) {
        comb.push_back({2.0f * t + 1, 3});
        comb.push_back({2.0f * t, 3});
        if (t > 0)
            comb.push_back({2.0f * t, 1}), comb.push_back({2.0f * t - 1, 1});
    }
    // A square spiral running in two turns to the middle.
    const Outline spiral{{0, 0}, {10, 0}, {10, 10}, {2, 10}, {2, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 8}, {8, 8},
                         {8, 2}, {0, 2}};
    const struct Case {
        const char* name;
        Outline outline;
        std::vector<Outline> holes;
        std::size_t pieces;  // worked out by hand: the fewest convex pieces
    } cases[] = {
        {"an L", {{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 6}, {0, 6}}, {}, 2},
        {"an L clockwise", reversed({{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 6}, {0, 6}}), {}, 2},
        {"a U", {{0, 0}, {6, 0}, {6, 6}, {4, 6}, {4, 2}, {2, 2}, {2, 6}, {0, 6}}, {}, 3},
        {"a square with a square pillar", square(0, 0, 6, 6), {square(2, 2, 4, 4)}, 4},
        {"a pillar drawn the other way", square(0, 0, 6, 6), {reversed(square(2, 2, 4, 4))}, 4},
        {"a hall with two pillars", square(0, 0, 12, 6), {square(2, 2, 4, 4), square(8, 2, 10, 4)}, 0},
        {"a comb", comb, {}, 0},
        {"a spiral", spiral, {}, 0},
        {"a convex room", square(0, 0, 4, 4), {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t pieces = expect_a_good_cut(c.outline, c.holes);
        if (c.pieces) {
            EXPECT_EQ(pieces, c.pieces);
        }
    }
}

// A star-shaped room round the origin: corners at rising angles, random radii.
Outline star(std::mt19937& random, int corners, float inner, float outer, glm::vec2 centre)
{
    std::uniform_real_distribution<float> radius(inner, outer), jitter(0.1f, 0.9f);
    Outline o;
    for (int k = 0; k < corners; ++k) {
        const double angle = 2 * M_PI * (k + jitter(random)) / corners;
        const float r = radius(random);
        o.push_back({centre.x + float(r * std::cos(angle)), centre.y + float(r * std::sin(angle))});
    }
    return o;
}

TEST(CutRoom, RandomStarRoomsAreCoveredByFewConvexPieces)
{
    std::mt19937 random(20270101);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int corners = 5 + round % 40;
        const Outline outline = star(random, corners, 10.0f, 40.0f, {0, 0});
        std::vector<Outline> holes;
        // Small stars well inside the inner radius, apart from each other.
        const int pillars = round % 4;
        for (int h = 0; h < pillars; ++h) {
            const double angle = 2 * M_PI * h / 4 + 0.3;
            holes.push_back(star(random, 3 + (round + h) % 6, 0.5f, 1.8f,
                                 {float(5 * std::cos(angle)), float(5 * std::sin(angle))}));
        }
        // New corners where cuts meet walls are rounded to float.
        expect_a_good_cut(outline, holes, 1e-6);
    }
}

// A star room of 25 corners whose cuts meet walls between corners: the new corners
// must be the floats the map holds, or the pieces round apart.
const Outline kRoundingStar{
    {29.2266541f, 5.40074015f}, {16.3421783f, 8.2040596f}, {13.5797701f, 11.52425f},
    {17.2814999f, 21.2991199f}, {9.69595623f, 16.1770248f}, {3.47627354f, 39.2161751f},
    {-4.3180089f, 30.8952484f}, {-10.9759111f, 29.5035229f}, {-9.75117493f, 14.0332146f},
    {-18.3361759f, 14.0705433f}, {-33.4745331f, 19.6347923f}, {-12.6558313f, 3.66612458f},
    {-32.8479805f, 2.99115133f}, {-30.074892f, -4.97498465f}, {-9.47269535f, -6.48515081f},
    {-14.3253231f, -16.4027882f}, {-5.94919062f, -11.8530045f}, {-8.75342846f, -38.6605949f},
    {0.324813753f, -17.4480515f}, {5.64074659f, -22.2644653f}, {5.02839518f, -10.7726164f},
    {11.5164843f, -17.0407639f}, {12.1278696f, -9.51316738f}, {11.4160776f, -4.93759203f},
    {15.1064682f, -0.567644119f},
};

TEST(CutRoom, NewCornersWhereCutsMeetWallsAreTheFloatsTheMapHolds)
{
    expect_a_good_cut(kRoundingStar, {}, 1e-6);
}

TEST(CutRoom, RepeatedAndStraightCornersAreKeptOnTheirWall)
{
    // A square drawn with a corner twice and two corners on its south wall.
    const Outline outline{{0, 0}, {1, 0}, {3, 0}, {4, 0}, {4, 4}, {4, 4}, {0, 4}};
    const RoomPieces cut = cut_room(outline, {});
    ASSERT_EQ(cut.refusal, "");
    ASSERT_EQ(cut.pieces.size(), 1u);
    EXPECT_EQ(cut.pieces[0], (Outline{{0, 0}, {1, 0}, {3, 0}, {4, 0}, {4, 4}, {0, 4}}));

    // An L whose inner walls have straight corners: still two pieces, every corner kept.
    const Outline l{{0, 0}, {3, 0}, {6, 0}, {6, 2}, {4, 2}, {2, 2}, {2, 4}, {2, 6}, {0, 6}, {0, 3}};
    EXPECT_EQ(expect_a_good_cut(l, {}), 2u);
    const std::vector<Outline> pieces = cut_room(l, {}).pieces;
    for (const glm::vec2 corner : l) {
        bool kept = false;
        for (const Outline& piece : pieces)
            kept = kept || std::find(piece.begin(), piece.end(), corner) != piece.end();
        EXPECT_TRUE(kept) << "(" << corner.x << ", " << corner.y << ")";
    }
}

TEST(CutRoom, RefusesWhatIsNoRoomAndSaysWhy)
{
    const std::string clear = ": a hole lies inside the room, clear of its walls and of the other holes";
    const struct Case {
        const char* name;
        Outline outline;
        std::vector<Outline> holes;
        std::string refusal;
    } cases[] = {
        {"two corners", {{0, 0}, {4, 0}, {0, 0}}, {}, "the outline needs at least 3 corners that are not on one line"},
        {"corners on a line", {{0, 0}, {2, 0}, {4, 0}}, {}, "the outline needs at least 3 corners that are not on one line"},
        {"a bow tie", {{0, 0}, {4, 4}, {4, 0}, {0, 4}}, {}, "the outline crosses itself at (2, 2)"},
        {"a spike", {{0, 0}, {4, 0}, {8, 0}, {4, 0}, {4, 4}}, {}, "the outline doubles back at (8, 0)"},
        {"a crossed hole", square(0, 0, 8, 8), {{{2, 2}, {4, 4}, {4, 2}, {2, 4}}}, "hole 1 crosses itself at (3, 3)"},
        {"a flat hole", square(0, 0, 8, 8), {{{2, 2}, {3, 2}, {4, 2}}},
         "hole 1 needs at least 3 corners that are not on one line"},
        {"a hole outside", square(0, 0, 8, 8), {square(10, 2, 12, 4)}, "hole 1 is not inside the outline" + clear},
        {"a hole across a wall", square(0, 0, 8, 8), {square(6, 2, 10, 4)},
         "hole 1 touches the outline at (8, 2)" + clear},
        {"a hole touching a wall", square(0, 0, 8, 8), {square(2, 0, 4, 2)},
         "hole 1 touches the outline at (2, 0)" + clear},
        {"a hole touching a corner", square(0, 0, 8, 8), {{{0, 0}, {2, 1}, {1, 2}}},
         "hole 1 touches the outline at (0, 0)" + clear},
        {"holes touching", square(0, 0, 8, 8), {square(1, 1, 3, 3), square(3, 1, 5, 3)},
         "hole 2 touches hole 1 at (3, 1)" + clear},
        {"a hole in a hole", square(0, 0, 8, 8), {square(1, 1, 7, 7), square(3, 3, 5, 5)},
         "hole 2 lies inside hole 1" + clear},
        {"a hole round a hole", square(0, 0, 8, 8), {square(3, 3, 5, 5), square(1, 1, 7, 7)},
         "hole 1 lies inside hole 2" + clear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RoomPieces cut = cut_room(c.outline, c.holes);
        EXPECT_EQ(cut.refusal, c.refusal);
        EXPECT_TRUE(cut.pieces.empty());
    }
}

// Where two closed segments meet, worked out by hand: a crossing, an end on the
// other's middle in each of the four places, ends in the other's box but off its
// line, runs along one line that overlap or do not, and apart.
TEST(SegmentMeeting, GivesThePointTwoSegmentsShareOrNone)
{
    using glm::dvec2;
    struct Case {
        const char* what;
        dvec2 a, b, c, d;
        std::optional<dvec2> meet;
    } cases[] = {
        {"crossing", {0, 0}, {4, 4}, {0, 4}, {4, 0}, dvec2(2, 2)},
        {"c on a-b", {0, 0}, {4, 0}, {2, 0}, {2, 3}, dvec2(2, 0)},
        {"d on a-b", {0, 0}, {4, 0}, {2, 3}, {2, 0}, dvec2(2, 0)},
        {"a on c-d", {2, 0}, {2, 3}, {0, 0}, {4, 0}, dvec2(2, 0)},
        {"b on c-d", {2, 3}, {2, 0}, {0, 0}, {4, 0}, dvec2(2, 0)},
        {"a in c-d's box, off its line", {3, 1}, {3, -2}, {0, 0}, {4, 4}, std::nullopt},
        {"b in c-d's box, off its line", {3, -2}, {3, 1}, {0, 0}, {4, 4}, std::nullopt},
        {"one line, overlapping", {0, 0}, {4, 0}, {2, 0}, {6, 0}, dvec2(2, 0)},
        {"one line, apart", {0, 0}, {1, 0}, {2, 0}, {3, 0}, std::nullopt},
        {"parallel", {0, 0}, {4, 0}, {0, 1}, {4, 1}, std::nullopt},
        {"would cross if longer", {0, 0}, {1, 1}, {0, 4}, {4, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<dvec2> got = segment_meeting(c.a, c.b, c.c, c.d);
        ASSERT_EQ(got.has_value(), c.meet.has_value());
        if (got) {
            EXPECT_EQ(got->x, c.meet->x);
            EXPECT_EQ(got->y, c.meet->y);
        }
    }
}

}  // namespace
