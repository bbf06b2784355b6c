// sectormap svg: the picture is well-formed SVG, and rendered by a real SVG
// renderer (rsvg-convert) it shows each sector in its floor colour where the
// sector is, solid walls dark, openings dashed, the start marked, and nothing
// outside the level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/map.h"
#include "core/sector_lookup.h"
#include "map_svg.h"
#include "run_tool.h"
#include "support/files.h"
#include "support/image.h"
#include "support/scratch_dir.h"
#include "support/two_rooms.h"

namespace {

const std::string kTool = SECTORMAP_BIN;
const std::string kFixtures = SECTORMAP_FIXTURES;

// Whether a pixel of the rendered picture is within slack of one of the tool's
// colours, in every channel (kColourTolerance: the renderer's rounding).
bool near(Rgb pixel, SvgColour colour, int slack = kColourTolerance)
{
    return ::near(pixel, Rgb{colour.r, colour.g, colour.b}, slack);
}
bool dark(Rgb c) { return c.r < 80 && c.g < 80 && c.b < 80; }

std::string show(Rgb c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

std::string hex(SvgColour c)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

class SectormapSvgTest : public ::testing::Test {
protected:
    std::string write_map(const std::string& name, const std::string& text)
    {
        return scratch_.write(name, text);
    }

    // Draw map_path, keep the SVG text, render it to pixels, and load the map into
    // state to know where its map points land in the picture.
    void draw(const std::string& map_path)
    {
        const std::string svg_path = scratch_.path("picture.svg"), png_path = scratch_.path("picture.png");
        const ToolRun run = run_tool(kTool, {"svg", map_path, "-o", svg_path});
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(run.out, "");
        svg_ = read_file(svg_path);

        const ToolRun render = run_tool("rsvg-convert", {"-o", png_path, svg_path});
        ASSERT_EQ(render.status, 0) << render.err;
        image_ = readPng(png_path);
        ASSERT_FALSE(image_.empty());

        ASSERT_EQ(load_sectors(map_path.c_str()), MAP_LOADED);
        // The start point is shown wherever it lies: the map's start line, or (1, 1).
        left_ = state.start.point.x;
        top_ = state.start.point.y;
        for (std::size_t i = 1; i < state.num_sectors; ++i)
            for (std::size_t j = 0; j < state.sectors[i].wall_count; ++j) {
                const Wall& w = state.walls[state.sectors[i].wall_start + j];
                left_ = std::min({left_, w.p1.x, w.p2.x});
                top_ = std::min({top_, w.p1.y, w.p2.y});
            }
    }

    // The pixel over map point (x, y).
    Rgb map_pixel(double x, double y) const
    {
        return image_.at(static_cast<int>(kSvgMargin + (x - left_) * kSvgPixelsPerUnit),
                         static_cast<int>(kSvgMargin + (y - top_) * kSvgPixelsPerUnit));
    }

    // The map point under the picture point (px, py).
    glm::vec2 map_point(double px, double py) const
    {
        return {static_cast<float>((px - kSvgMargin) / kSvgPixelsPerUnit + left_),
                static_cast<float>((py - kSvgMargin) / kSvgPixelsPerUnit + top_)};
    }

    // Each start tag of an element of class cls, with the element's text when it has one.
    std::vector<std::pair<std::string, std::string>> elements(const std::string& cls) const
    {
        std::vector<std::pair<std::string, std::string>> found;
        const std::string mark = " class=\"" + cls + "\"";
        for (std::size_t at = svg_.find(mark); at != std::string::npos; at = svg_.find(mark, at + 1)) {
            const std::size_t open = svg_.rfind('<', at), close = svg_.find('>', at);
            const std::size_t text_end = svg_.find('<', close);
            found.push_back({svg_.substr(open, close + 1 - open), svg_.substr(close + 1, text_end - close - 1)});
        }
        return found;
    }

    // Every value of attribute attr on elements of class cls, in order.
    std::vector<std::string> attributes(const std::string& cls, const std::string& attr) const
    {
        std::vector<std::string> values;
        for (const auto& [tag, text] : elements(cls))
            values.push_back(attribute(tag, attr));
        return values;
    }

    static std::string attribute(const std::string& tag, const std::string& attr)
    {
        const std::string mark = " " + attr + "=\"";
        const std::size_t at = tag.find(mark);
        if (at == std::string::npos)
            return "";
        const std::size_t from = at + mark.size();
        return tag.substr(from, tag.find('"', from) - from);
    }

    ScratchDir scratch_;
    std::string svg_;
    Image image_;
    float left_ = 0, top_ = 0;
};

TEST_F(SectormapSvgTest, IsWellFormedSvgOneOneWithAViewBox)
{
    const std::string svg_path = scratch_.path("two_rooms.svg");
    ASSERT_EQ(run_tool(kTool, {"svg", kTwoRoomMapPath, "-o", svg_path}).status, 0);
    const ToolRun xml = run_tool("python3", {"-c",
                                             "import sys, xml.etree.ElementTree as E\n"
                                             "r = E.parse(sys.argv[1]).getroot()\n"
                                             "print(r.tag, r.get('version'))\n"
                                             "print(r.get('viewBox') == '0 0 %s %s' % (r.get('width'), r.get('height')))\n"
                                             "print(r.find('{http://www.w3.org/2000/svg}title').text)\n",
                                             svg_path});
    EXPECT_EQ(xml.status, 0) << xml.err;
    EXPECT_EQ(xml.out, "{http://www.w3.org/2000/svg}svg 1.1\nTrue\ntwo-rooms.txt\n");
}

TEST_F(SectormapSvgTest, ShowsEachSectorInItsFloorColourBetweenItsWalls)
{
    // The room (floor 0, the lowest) and the alcove (floor 0.5, the highest).
    draw(kTwoRoomMapPath);

    EXPECT_TRUE(near(map_pixel(3, 3.2), kFloorRamp[0])) << show(map_pixel(3, 3.2));
    EXPECT_TRUE(near(map_pixel(0.5, 0.3), kFloorRamp[0])) << show(map_pixel(0.5, 0.3));
    EXPECT_TRUE(near(map_pixel(5, 3.2), kFloorRamp[2])) << show(map_pixel(5, 3.2));
    EXPECT_TRUE(near(map_pixel(5.7, 0.3), kFloorRamp[2])) << show(map_pixel(5.7, 0.3));

    // Outside the level: the background, beside, above and right of the map.
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{-0.5, 2}, {6.5, 2}, {3, -0.3}, {3, 4.3}})
        EXPECT_TRUE(near(map_pixel(x, y), kSvgBackground)) << x << ", " << y << ": " << show(map_pixel(x, y));

    // Solid walls are dark all along.
    for (double t = 0.3; t < 3.7; t += 0.05) {
        SCOPED_TRACE(t);
        EXPECT_TRUE(dark(map_pixel(t, 4))) << show(map_pixel(t, 4));      // south wall of the room
        EXPECT_TRUE(dark(map_pixel(0, t))) << show(map_pixel(0, t));      // west wall of the room
        EXPECT_TRUE(dark(map_pixel(6, t))) << show(map_pixel(6, t));      // east wall of the alcove
    }

    // The opening at x = 4 is dashed: dark dashes with floor showing between them.
    // Drawn once only: two copies run opposite ways would close most of the gaps.
    int dashes = 0, gaps = 0;
    for (double y = 0.3; y < 3.7; y += 0.025) {
        const Rgb c = map_pixel(4, y);
        if (dark(c))
            ++dashes;
        else if (near(c, kFloorRamp[0], 60) || near(c, kFloorRamp[2], 60))
            ++gaps;
    }
    EXPECT_GT(dashes, 40);
    EXPECT_GT(gaps, 40);
}

TEST_F(SectormapSvgTest, MarksTheStartAndTheBallsDropPoint)
{
    draw(kTwoRoomMapPath);
    const int x = static_cast<int>(kSvgMargin + (state.start.point.x - left_) * kSvgPixelsPerUnit);
    const int y = static_cast<int>(kSvgMargin + (state.start.point.y - top_) * kSvgPixelsPerUnit);
    // Offsets across and along the way the start looks, in pixels.
    const double yaw = state.start.yaw * M_PI / 180;
    const double fx = std::cos(yaw), fy = std::sin(yaw);
    const auto at = [&](double along, double across) {
        return image_.at(static_cast<int>(std::lround(x + along * fx - across * fy)),
                         static_cast<int>(std::lround(y + along * fy + across * fx)));
    };
    // The player's marker covers the start point; the ball's ring lies around it,
    // on either side of the marker.
    EXPECT_TRUE(near(at(0, 0), kSvgStartColour, 10)) << show(at(0, 0));
    EXPECT_TRUE(near(at(0, 9), kSvgBallColour, 10)) << show(at(0, 9));
    EXPECT_TRUE(near(at(0, -9), kSvgBallColour, 10)) << show(at(0, -9));
    // Between the marker's narrow front and the ring the floor shows.
    EXPECT_TRUE(near(at(5, -5), kFloorRamp[0])) << show(at(5, -5));
}

TEST_F(SectormapSvgTest, MarksTheStartOfTheMapsStartLine)
{
    // The two rooms with the eye at (3, 2) looking east, not at the default (1, 1).
    draw(write_map("started.txt", "start 3 2 0\n" + read_file(kTwoRoomMapPath)));
    const auto at = [&](double x, double y) {
        return image_.at(static_cast<int>(kSvgMargin + (x - left_) * kSvgPixelsPerUnit),
                         static_cast<int>(kSvgMargin + (y - top_) * kSvgPixelsPerUnit));
    };
    EXPECT_TRUE(near(at(3, 2), kSvgStartColour, 10)) << show(at(3, 2));
    EXPECT_TRUE(near(at(1, 1), kFloorRamp[0])) << "no marker at the default start: " << show(at(1, 1));
    EXPECT_NE(svg_.find(">start (3, 2)</text>"), std::string::npos) << "the legend names the start";
    // The marker points east: its tip lies right of the start point, on its row.
    const std::vector<std::string> marker = attributes("start", "points");
    ASSERT_EQ(marker.size(), 2u);  // on the map, and in the legend
    std::istringstream corners(marker[0]);
    std::string tip;
    corners >> tip;
    const double tip_x = std::stod(tip.substr(0, tip.find(',')));
    const double tip_y = std::stod(tip.substr(tip.find(',') + 1));
    EXPECT_NEAR(tip_x, kSvgMargin + (3 - left_) * kSvgPixelsPerUnit + 11, 0.01);
    EXPECT_NEAR(tip_y, kSvgMargin + (2 - top_) * kSvgPixelsPerUnit, 0.01);
}

// The x, y pairs of a points attribute ("1,2 3,4").
std::vector<std::pair<double, double>> point_list(const std::string& points)
{
    std::vector<std::pair<double, double>> found;
    std::istringstream in(points);
    std::string pair;
    while (in >> pair) {
        const std::size_t comma = pair.find(',');
        found.push_back({std::stod(pair.substr(0, comma)), std::stod(pair.substr(comma + 1))});
    }
    return found;
}

TEST_F(SectormapSvgTest, PointsTheStartMarkerAndItsArrowTheWayTheStartLineLooks)
{
    // One room [0, 4] x [0, 4] with its start at (3, 1): the picture's left and top
    // are map 0, so the start lands at (48 + 3 * 40, 48 + 1 * 40) = (168, 88). The
    // triangle's tip is 11 px from it along the facing, the arrow's tip 30 px.
    struct Case {
        const char* yaw;
        const char* looking;        // the legend's words
        double dx, dy;              // the facing in the picture: north (map -y) is up
    } cases[] = {
        {"0", "looking east", 1, 0},
        {"90", "looking south", 0, 1},
        {"180", "looking west", -1, 0},
        {"-90", "looking north", 0, -1},
        {"-45", "looking north-east", M_SQRT1_2, -M_SQRT1_2},
        {"120", "looking along yaw 120", -0.5, std::sqrt(3.0) / 2},
    };
    const std::string room = "[SECTOR]\n1 0 4 0 3\n[WALL]\n0 0 4 0 0\n4 0 4 4 0\n4 4 0 4 0\n0 4 0 0 0\n";
    constexpr double kX = 168, kY = 88, kSlack = 0.01;  // px
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yaw);
        draw(write_map("room.txt", std::string("start 3 1 ") + c.yaw + "\n" + room));

        const auto start = elements("start");
        ASSERT_EQ(start.size(), 2u);  // on the map and in the legend
        const auto triangle = point_list(attribute(start[0].first, "points"));
        ASSERT_EQ(triangle.size(), 3u);
        EXPECT_NEAR(triangle[0].first, kX + 11 * c.dx, kSlack);
        EXPECT_NEAR(triangle[0].second, kY + 11 * c.dy, kSlack);

        const std::size_t facing = svg_.find("<g class=\"facing\">");
        ASSERT_NE(facing, std::string::npos);
        const std::size_t head = svg_.find("<polygon points=\"", facing);
        ASSERT_NE(head, std::string::npos);
        const auto arrow = point_list(svg_.substr(head + 17, svg_.find('"', head + 17) - head - 17));
        ASSERT_EQ(arrow.size(), 3u);
        EXPECT_NEAR(arrow[0].first, kX + 30 * c.dx, kSlack);
        EXPECT_NEAR(arrow[0].second, kY + 30 * c.dy, kSlack);

        // Drawn: the arrow's head 25 px ahead is red, the floor shows 25 px behind.
        const Rgb ahead = image_.at(static_cast<int>(kX + 25 * c.dx), static_cast<int>(kY + 25 * c.dy));
        const Rgb behind = image_.at(static_cast<int>(kX - 25 * c.dx), static_cast<int>(kY - 25 * c.dy));
        EXPECT_TRUE(near(ahead, kSvgStartColour, 40)) << show(ahead);
        EXPECT_TRUE(near(behind, kFloorRamp[0])) << show(behind);

        EXPECT_NE(svg_.find(std::string(">") + c.looking + "</text>"), std::string::npos) << c.looking;
        EXPECT_NE(svg_.find(">start (3, 1)</text>"), std::string::npos);
    }
}

TEST_F(SectormapSvgTest, ShowsAStartOutsideTheSectorsInsideThePicture)
{
    // The start (-2, 6) lies west and south of the room [0, 4] x [0, 4]: the picture
    // reaches out to it, so map x -2 is the left edge and y 6 the bottom of the map.
    draw(write_map("outside.txt",
                   "start -2 6 -90\n[SECTOR]\n1 0 4 0 3\n[WALL]\n0 0 4 0 0\n4 0 4 4 0\n4 4 0 4 0\n0 4 0 0 0\n"));
    const auto start = elements("start");
    ASSERT_FALSE(start.empty());
    const auto triangle = point_list(attribute(start[0].first, "points"));
    ASSERT_EQ(triangle.size(), 3u);
    EXPECT_NEAR(triangle[0].first, 48, 0.01);                // 48 + (-2 - -2) * 40
    EXPECT_NEAR(triangle[0].second, 48 + 6 * 40 - 11, 0.01); // 48 + (6 - 0) * 40, tip 11 px north
    // The room's floor is at its place: map (1, 1) is pixel (48 + 3 * 40, 48 + 40).
    EXPECT_TRUE(near(image_.at(168, 88), kFloorRamp[0])) << show(image_.at(168, 88));
}

TEST_F(SectormapSvgTest, ColoursFloorsAlongTheRampWithALegendOfTheSame)
{
    const std::string path = write_map("three_floors.txt",
                                       "[SECTOR]\n"
                                       "1 0 4 0 3\n"
                                       "2 4 4 2 4\n"
                                       "3 8 4 1 3\n"
                                       "[WALL]\n"
                                       "0 0 4 0 0\n4 0 4 4 0\n4 4 0 4 0\n0 4 0 0 0\n"
                                       "4 0 8 0 0\n8 0 8 4 0\n8 4 4 4 0\n4 4 4 0 0\n"
                                       "8 0 12 0 0\n12 0 12 4 0\n12 4 8 4 0\n8 4 8 0 0\n");
    draw(path);
    EXPECT_TRUE(near(map_pixel(2, 3.5), kFloorRamp[0])) << show(map_pixel(2, 3.5));   // floor 0
    EXPECT_TRUE(near(map_pixel(10, 3.5), kFloorRamp[1])) << show(map_pixel(10, 3.5)); // floor 1
    EXPECT_TRUE(near(map_pixel(6, 3.5), kFloorRamp[2])) << show(map_pixel(6, 3.5));   // floor 2

    // The legend has one swatch per floor height, in the sectors' colours.
    const std::vector<std::string> swatches = attributes("swatch", "fill");
    EXPECT_EQ(swatches, (std::vector<std::string>{hex(kFloorRamp[0]), hex(kFloorRamp[1]), hex(kFloorRamp[2])}));
    const std::vector<std::string> fills = attributes("sector", "fill");
    EXPECT_EQ(std::set<std::string>(fills.begin(), fills.end()),
              std::set<std::string>(swatches.begin(), swatches.end()));
}

TEST_F(SectormapSvgTest, FillsASectorNamingAFloorTextureWithItsColourDimmedByItsLight)
{
    // A one-colour texture beside the map; sector 1 names it at light 0.5, sector 2
    // at full light, sector 3 names one that no folder holds, sector 4 none.
    mkdir(scratch_.path("textures").c_str(), 0755);
    ASSERT_TRUE(writePng(Image::solid(4, 4, {200, 100, 50}), scratch_.path("textures/rust.png")));
    const std::string path = write_map("textured.txt",
                                       "[SECTOR]\n"
                                       "1 0 4 0 3 floor=rust light=0.5\n"
                                       "2 4 4 2 4 floor=rust\n"
                                       "3 8 4 1 3 floor=gone light=0.5\n"
                                       "4 12 4 1 3\n"
                                       "[WALL]\n"
                                       "0 0 4 0 0\n4 0 4 4 0\n4 4 0 4 0\n0 4 0 0 0\n"
                                       "4 0 8 0 0\n8 0 8 4 0\n8 4 4 4 0\n4 4 4 0 0\n"
                                       "8 0 12 0 0\n12 0 12 4 0\n12 4 8 4 0\n8 4 8 0 0\n"
                                       "12 0 16 0 0\n16 0 16 4 0\n16 4 12 4 0\n12 4 12 0 0\n");
    draw(path);
    EXPECT_EQ(attributes("sector", "fill"), (std::vector<std::string>{"#643219", "#c86432", "#400040",
                                                                      hex(kFloorRamp[0])}));
    EXPECT_TRUE(near(map_pixel(2, 3.5), SvgColour{100, 50, 25})) << show(map_pixel(2, 3.5));
    EXPECT_TRUE(near(map_pixel(6, 3.5), SvgColour{200, 100, 50})) << show(map_pixel(6, 3.5));
    EXPECT_TRUE(near(map_pixel(10, 3.5), SvgColour{64, 0, 64})) << show(map_pixel(10, 3.5));
    EXPECT_TRUE(near(map_pixel(14, 3.5), kFloorRamp[0])) << show(map_pixel(14, 3.5));

    // The legend: each texture at full light, the note on light, then the one
    // height of the sector filled by height.
    EXPECT_EQ(attributes("swatch", "fill"), (std::vector<std::string>{"#800080", "#c86432", hex(kFloorRamp[0])}));
    EXPECT_NE(svg_.find(">rust</text>"), std::string::npos);
    EXPECT_NE(svg_.find(">gone</text>"), std::string::npos);
    EXPECT_NE(svg_.find(">dimmed by the sector"), std::string::npos);
}

TEST_F(SectormapSvgTest, AMapNamingNoFloorTextureDrawsAsWithoutFields)
{
    const std::string bare = two_room_map_text();
    const std::string fields = with_line(with_line(bare, "1 0 4 0.0 3.0", "1 0 4 0.0 3.0 ceiling=wood light=0.3"),
                                         "0 0 4 0 0", "0 0 4 0 0 texture=stone");
    mkdir(scratch_.path("sub").c_str(), 0755);
    const ToolRun a = run_tool(kTool, {"svg", write_map("two-rooms.txt", bare)});
    const ToolRun b = run_tool(kTool, {"svg", write_map("sub/two-rooms.txt", fields)});
    ASSERT_EQ(a.status, 0);
    EXPECT_EQ(b.out, a.out);
}

// Beside the two rooms, a U open to the north: its centre lies in its gap, and the
// fan from its first corner (10, 0) would cover part of the gap.
const char* const kRoomsAndU =
    "[SECTOR]\n"
    "1 0 4 0.0 3.0\n"
    "2 4 4 0.5 2.5\n"
    "3 8 8 0 3\n"
    "[WALL]\n"
    "0 0 4 0 0\n4 0 4 4 2\n4 4 0 4 0\n0 4 0 0 0\n"
    "4 0 6 0 0\n6 0 6 4 0\n6 4 4 4 0\n4 4 4 0 1\n"
    "10 0 12 0 0\n12 0 12 3 0\n12 3 14 3 0\n14 3 14 0 0\n"
    "14 0 16 0 0\n16 0 16 4 0\n16 4 10 4 0\n10 4 10 0 0\n";

TEST_F(SectormapSvgTest, FillsANonConvexSectorByItsOutlineNotItsFan)
{
    draw(write_map("u.txt", kRoomsAndU));
    EXPECT_TRUE(near(map_pixel(10.5, 0.5), kFloorRamp[0])) << show(map_pixel(10.5, 0.5));
    EXPECT_TRUE(near(map_pixel(15.5, 0.5), kFloorRamp[0])) << show(map_pixel(15.5, 0.5));
    EXPECT_TRUE(near(map_pixel(13, 3.5), kFloorRamp[0])) << show(map_pixel(13, 3.5));
    // In the gap, where the fan triangle (10, 0), (12, 3), (14, 3) reaches.
    EXPECT_TRUE(near(map_pixel(13, 2.6), kSvgBackground)) << show(map_pixel(13, 2.6));
}

TEST_F(SectormapSvgTest, NumbersEachSectorInsideIt)
{
    draw(write_map("u.txt", kRoomsAndU));
    std::set<int> labelled;
    for (const auto& [tag, text] : elements("slot")) {
        const int slot = std::stoi(text);
        const glm::vec2 p = map_point(std::stod(attribute(tag, "x")), std::stod(attribute(tag, "y")));
        SCOPED_TRACE(slot);
        EXPECT_EQ(get_sector_at(p.x, p.y), slot) << p.x << ", " << p.y;
        labelled.insert(slot);
    }
    EXPECT_EQ(labelled, (std::set<int>{1, 2, 3}));
}

// Rooms of one slot digit each, at 40 px a unit: a digit of 15 px bold and its
// clearance need a box of 14.4 x 14.9 px, which a room 0.45 units (18 px) across
// holds and one 0.3 units (12 px) across does not.
const char* const kNarrowRooms =
    "[SECTOR]\n"
    "1 0 4 0 3\n"
    "2 4 4 0 3\n"
    "3 8 4 0 3\n"
    "4 12 4 0 3\n"
    "5 16 4 0 3\n"
    "[WALL]\n"
    "0 0 4 0 0\n4 0 4 4 0\n4 4 0 4 0\n0 4 0 0 0\n"
    "5 0 9 0 0\n9 0 9 0.45 0\n9 0.45 5 0.45 0\n5 0.45 5 0 0\n"
    "5 1 9 1 0\n9 1 9 1.3 0\n9 1.3 5 1.3 0\n5 1.3 5 1 0\n"
    "10 0 10.3 0 0\n10.3 0 10.3 4 0\n10.3 4 10 4 0\n10 4 10 0 0\n"
    "11 0 11.5 0 0\n11.5 0 11.5 4 0\n11.5 4 11 4 0\n11 4 11 0 0\n";

TEST_F(SectormapSvgTest, NumbersOnlySectorsTheNumberFitsIn)
{
    draw(write_map("narrow.txt", kNarrowRooms));
    std::set<int> labelled;
    for (const auto& [tag, text] : elements("slot"))
        labelled.insert(std::stoi(text));
    // 3 is 12 px tall and 4 is 12 px wide; 2 and 5 are 18 and 20 px across.
    EXPECT_EQ(labelled, (std::set<int>{1, 2, 5}));
}

// The contrast ratio of two colours as the Web Content Accessibility Guidelines
// measure it: 1 (the same) to 21 (black on white).
double contrast(SvgColour a, SvgColour b)
{
    const auto luminance = [](SvgColour c) {
        const auto linear = [](unsigned char v) {
            const double s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

SvgColour colour_of(const std::string& hex_text)
{
    const unsigned long v = std::stoul(hex_text.substr(1), nullptr, 16);
    return {static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}

TEST_F(SectormapSvgTest, WritesEachSlotNumberInAColourThatStandsOutOnItsFill)
{
    // Fills from near-black to light: a texture no folder holds (magenta and black)
    // at light 0.1 and at full light, a dark brown, and the ramp's three colours.
    mkdir(scratch_.path("textures").c_str(), 0755);
    ASSERT_TRUE(writePng(Image::solid(4, 4, {200, 100, 50}), scratch_.path("textures/rust.png")));
    draw(write_map("dark.txt", "[SECTOR]\n"
                               "1 0 4 0 3 floor=gone light=0.1\n"
                               "2 4 4 0 3 floor=gone\n"
                               "3 8 4 0 3 floor=rust light=0.2\n"
                               "4 12 4 0 3\n"
                               "5 16 4 1 3\n"
                               "6 20 4 2 3\n"
                               "[WALL]\n"
                               "0 0 4 0 0\n4 0 4 4 0\n4 4 0 4 0\n0 4 0 0 0\n"
                               "4 0 8 0 0\n8 0 8 4 0\n8 4 4 4 0\n4 4 4 0 0\n"
                               "8 0 12 0 0\n12 0 12 4 0\n12 4 8 4 0\n8 4 8 0 0\n"
                               "12 0 16 0 0\n16 0 16 4 0\n16 4 12 4 0\n12 4 12 0 0\n"
                               "16 0 20 0 0\n20 0 20 4 0\n20 4 16 4 0\n16 4 16 0 0\n"
                               "20 0 24 0 0\n24 0 24 4 0\n24 4 20 4 0\n20 4 20 0 0\n"));
    const std::vector<std::string> fills = attributes("sector", "fill");
    const auto labels = elements("slot");
    ASSERT_EQ(fills.size(), 6u);
    ASSERT_EQ(labels.size(), 6u);
    // A label without a colour of its own takes its group's.
    const std::size_t group = svg_.find("<g class=\"slots\"");
    ASSERT_NE(group, std::string::npos);
    const std::string inherited = attribute(svg_.substr(group, svg_.find('>', group) - group), "fill");
    for (std::size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE("slot " + labels[i].second + " on " + fills[i]);
        const std::string own = attribute(labels[i].first, "fill");
        const std::string text_colour = own.empty() ? inherited : own;
        // The guidelines' least contrast for body text.
        EXPECT_GE(contrast(colour_of(text_colour), colour_of(fills[i])), 4.5) << text_colour;
    }
}

// The picture with room to its right: the root and its background widened by
// extra pixels, so that whatever is drawn past the picture's edge shows.
std::string widened(const std::string& svg, double width, double height, int extra)
{
    const auto text = [](double v) {
        std::ostringstream out;
        out << v;
        return out.str();
    };
    std::string out = svg;
    const auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = out.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        out.replace(at, from.size(), to);
    };
    const std::string wide = text(width + extra);
    replace("width=\"" + text(width) + "\" height", "width=\"" + wide + "\" height");
    replace("viewBox=\"0 0 " + text(width) + " " + text(height) + "\"", "viewBox=\"0 0 " + wide + " " + text(height) + "\"");
    replace("<rect width=\"" + text(width) + "\"", "<rect width=\"" + wide + "\"");
    return out;
}

TEST_F(SectormapSvgTest, FitsTheLegendToThePictureHoweverLongItsText)
{
    const struct Case {
        const char* what;
        const char* start;   // the map's start line
        const char* fields;  // on sector 1's line
    } cases[] = {
        {"a start of many digits", "start 0.51760155 1.336566 -4", ""},
        {"a yaw that is no compass point", "start 1 1 -12.345678", ""},
        {"a long texture name", "start 1 1", " floor=the_stone_of_the_great_hall_by_the_stairs"},
        {"short texts", "start 1 1", " floor=rust"},
    };
    constexpr int kExtra = 400;  // px of room past the picture's edge
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string map = std::string(c.start) + "\n" +
                                with_line(two_room_map_text(), "1 0 4 0.0 3.0", std::string("1 0 4 0.0 3.0") + c.fields);
        draw(write_map("long.txt", map));
        const std::size_t root = svg_.find("<svg ");
        ASSERT_NE(root, std::string::npos);
        const std::string tag = svg_.substr(root, svg_.find('>', root) - root);
        const double width = std::stod(attribute(tag, "width")), height = std::stod(attribute(tag, "height"));

        const std::string wide_svg = scratch_.path("wide.svg"), wide_png = scratch_.path("wide.png");
        std::ofstream(wide_svg, std::ios::binary) << widened(svg_, width, height, kExtra);
        const ToolRun render = run_tool("rsvg-convert", {"-o", wide_png, wide_svg});
        ASSERT_EQ(render.status, 0) << render.err;
        const Image wide = readPng(wide_png);
        const int edge = static_cast<int>(std::ceil(width));
        ASSERT_GE(wide.width, edge + kExtra);
        int past = 0;
        for (int y = 0; y < wide.height; ++y)
            for (int x = edge; x < wide.width; ++x)
                past += !near(wide.at(x, y), kSvgBackground) ? 1 : 0;
        EXPECT_EQ(past, 0) << "pixels drawn past the picture's right edge at " << width << " px";
    }
}

TEST_F(SectormapSvgTest, EscapesTheFileNameInTitleAndCaption)
{
    const std::string name = "a&b<c>'\"d.txt";
    write_map(name, read_file(kTwoRoomMapPath));
    const ToolRun run = run_tool(kTool, {"svg", name}, scratch_.path());
    ASSERT_EQ(run.status, 0) << run.err;
    std::ofstream(scratch_.path("out.svg"), std::ios::binary) << run.out;
    const ToolRun xml = run_tool("python3", {"-c",
                                             "import sys, xml.etree.ElementTree as E\n"
                                             "r = E.parse(sys.argv[1]).getroot()\n"
                                             "t = [e.text for e in r.iter() if e.text and 'd.txt' in e.text]\n"
                                             "print(len(t), all(x == sys.argv[2] for x in t))\n",
                                             scratch_.path("out.svg"), name});
    EXPECT_EQ(xml.status, 0) << xml.err;
    EXPECT_EQ(xml.out, "2 True\n");  // the title and the caption
}

TEST_F(SectormapSvgTest, WritesTheSameToStandardOutputAsToAFile)
{
    const std::string svg_path = scratch_.path("out.svg");
    ASSERT_EQ(run_tool(kTool, {"svg", kTwoRoomMapPath, "--output", svg_path}).status, 0);
    const ToolRun run = run_tool(kTool, {"svg", kTwoRoomMapPath});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, read_file(svg_path));

    // "-o -" is standard output too, not a file named "-".
    const ToolRun dash = run_tool(kTool, {"svg", kTwoRoomMapPath, "-o", "-"}, scratch_.path());
    EXPECT_EQ(dash.status, 0);
    EXPECT_EQ(dash.err, "");
    EXPECT_EQ(dash.out, read_file(svg_path));
    EXPECT_EQ(access(scratch_.path("-").c_str(), F_OK), -1) << "a file named - was written";
}

TEST_F(SectormapSvgTest, WritesHugeCoordinatesAsTheNumbersTheyAre)
{
    // A square of side 1e30 from the origin: 40 pixels a unit make it 4e31 pixels
    // wide and high, beside which the margins and the legend vanish.
    const std::string path = write_map("huge.txt",
                                       "[SECTOR]\n1 0 4 0 3\n[WALL]\n"
                                       "0 0 1e30 0 0\n1e30 0 1e30 1e30 0\n1e30 1e30 0 1e30 0\n0 1e30 0 0 0\n");
    const ToolRun run = run_tool(kTool, {"svg", path});
    ASSERT_EQ(run.status, 0) << run.err;
    svg_ = run.out;
    const std::size_t root = svg_.find("<svg ");
    ASSERT_NE(root, std::string::npos);
    const std::string root_tag = svg_.substr(root, svg_.find('>', root) - root);
    const auto near_4e31 = [](const std::string& text) {
        return std::abs(std::stod(text) / 4e31 - 1) < 1e-6;
    };
    EXPECT_TRUE(near_4e31(attribute(root_tag, "width"))) << attribute(root_tag, "width");
    EXPECT_TRUE(near_4e31(attribute(root_tag, "height"))) << attribute(root_tag, "height");

    // The floor's corners: the margin, or the margin and 4e31.
    std::istringstream corners(attributes("sector", "points").at(0));
    std::string corner;
    int far = 0;
    while (corners >> corner) {
        const std::size_t comma = corner.find(',');
        for (const std::string& v : {corner.substr(0, comma), corner.substr(comma + 1)}) {
            SCOPED_TRACE(v);
            EXPECT_TRUE(v == "48" || near_4e31(v));
            far += v != "48";
        }
    }
    EXPECT_EQ(far, 4);
}

TEST_F(SectormapSvgTest, DrawsTheStartsArrowFarFromTheMapsEdge)
{
    // The start (1, 1) lies 3e38 units, 1.2e40 pixels, from the picture's left and top
    // edge: at that size the arrow's two ends fall on the same double, so its direction
    // must come from the yaw, not from the ends.
    const std::string path = write_map("far.txt",
                                       "[SECTOR]\n1 0 4 -3e38 3e38\n[WALL]\n"
                                       "-3e38 -3e38 3e38 -3e38 0\n3e38 -3e38 3e38 3e38 0\n"
                                       "3e38 3e38 -3e38 3e38 0\n-3e38 3e38 -3e38 -3e38 0\n");
    const ToolRun run = run_tool(kTool, {"svg", path});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* word : {"nan", "inf"})
        EXPECT_EQ(run.out.find(word), std::string::npos) << word << " in\n" << run.out;
}

TEST_F(SectormapSvgTest, DrawsAMapWithWarningsQuietly)
{
    const ToolRun run = run_tool(kTool, {"svg", "not_reverse.txt"}, kFixtures);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("</svg>"), std::string::npos);
}

TEST_F(SectormapSvgTest, RefusesAMapThatDoesNotLoadWithItsDiagnostics)
{
    const ToolRun run = run_tool(kTool, {"svg", "bad_references.txt", "-o", scratch_.path("out.svg")}, kFixtures);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // What check prints, on standard error.
    EXPECT_EQ(run.err, run_tool(kTool, {"check", "bad_references.txt"}, kFixtures).out);
    EXPECT_NE(run.err.find("bad_references.txt:4: error: sector 2: wall run"), std::string::npos);
    EXPECT_EQ(access((scratch_.path("out.svg")).c_str(), F_OK), -1);

    const ToolRun missing = run_tool(kTool, {"svg", "no_such_map.txt"}, kFixtures);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "sectormap: no_such_map.txt: cannot open: No such file or directory\n");
}

TEST_F(SectormapSvgTest, DrawsAMapFromStandardInputNamedStdin)
{
    const std::string text = read_file(kTwoRoomMapPath);
    const ToolRun piped = run_tool(kTool, {"svg", "-"}, scratch_.path(), text);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");
    // The picture of the same map from a file, but for its title and caption.
    std::string expected = run_tool(kTool, {"svg", "two-rooms.txt"}, SECTORWALK_SOURCE_DIR "/docs").out;
    for (std::size_t at; (at = expected.find("two-rooms.txt")) != std::string::npos;)
        expected.replace(at, std::string("two-rooms.txt").size(), "&lt;stdin&gt;");
    EXPECT_EQ(piped.out, expected);

    const ToolRun refused = run_tool(kTool, {"svg", "-"}, kFixtures, read_file(kFixtures + "/bad_portal.txt"));
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "<stdin>:6: error: wall 1: portal 3 is not a sector (the map has sector 1 only)\n");
}

TEST_F(SectormapSvgTest, ReplacesTheOutputWholeAndLeavesNothingElseBehind)
{
    const std::string out = scratch_.path("out.svg");
    scratch_.write("out.svg", "an older picture");
    ASSERT_EQ(run_tool(kTool, {"svg", kTwoRoomMapPath, "-o", out}).status, 0);
    EXPECT_EQ(read_file(out), run_tool(kTool, {"svg", kTwoRoomMapPath}).out);

    // A target that cannot be replaced stays as it was, and no temporary file is left.
    const std::string dir = scratch_.path("a_directory");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    const ToolRun onto_dir = run_tool(kTool, {"svg", kTwoRoomMapPath, "-o", dir});
    EXPECT_EQ(onto_dir.status, 1);
    EXPECT_EQ(onto_dir.err, "sectormap: " + dir + ": cannot write: Is a directory\n");

    EXPECT_EQ(files_in(scratch_.path()), (std::set<std::string>{"out.svg", "a_directory"}));
}

TEST_F(SectormapSvgTest, SaysWhenThePictureCannotBeWritten)
{
    const std::string out = scratch_.path("no/such/dir/out.svg");
    const ToolRun run = run_tool(kTool, {"svg", kTwoRoomMapPath, "-o", out});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "sectormap: " + out + ": cannot write: No such file or directory\n");
}

}  // namespace
