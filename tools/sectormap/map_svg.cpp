// A top-down SVG picture of the loaded map.
#include "map_svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include <glm/trigonometric.hpp>

#include "camera/camera.h"
#include "map/map.h"
#include "map_checks.h"
#include "outline.h"

namespace {

using glm::dvec2;

constexpr double kLegendGap = 40.0;         // px between the map and the legend
constexpr double kLegendWidth = 190.0;      // px
constexpr double kLegendRow = 22.0;         // px per legend entry
constexpr double kScaleBand = 56.0;         // px below the map for the scale bar
constexpr double kMinExtent = 1.0;          // map units: the least width and height shown
constexpr double kSolidWidth = 4.0;         // px, stroke of a solid wall
constexpr double kOpeningWidth = 2.0;       // px, stroke of an opening
constexpr const char* kOpeningDash = "7 5"; // px, dash and gap of an opening
constexpr double kMarkerSize = 11.0;        // px from the start point to the marker's tip
constexpr double kBallRingRadius = 9.0;     // px
constexpr double kFontSize = 13.0;          // px, legend and captions
constexpr double kSlotFontSize = 15.0;      // px, the slot numbers

// The shortest text that reads back as v: "48", "12.5", "4.000000060189865e+31".
std::string shortest_text(double v)
{
#if defined(__cpp_lib_to_chars)
    char text[32];  // the longest a double needs is 24 ("-2.2250738585072014e-308")
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    return ec == std::errc() ? std::string(text, end) : "?";
#else
    // A C++ library without floating-point to_chars (emscripten's): the fewest
    // significant digits that printf writes and strtod reads back as v.
    constexpr int kMostDigits = 17;  // enough for any double
    char text[40];
    for (int digits = 1; digits <= kMostDigits; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, v);
        if (std::strtod(text, nullptr) == v)
            break;
    }
    return text;
#endif
}

// Pixel coordinates rounded to two decimals, in the shortest text that reads back
// as the rounded value; never "-0".
std::string px(double v)
{
    constexpr double kHundredths = 100.0;
    // Beyond this a double has no hundredths to round away.
    constexpr double kNoFraction = 1e15;
    double rounded = std::fabs(v) < kNoFraction ? std::round(v * kHundredths) / kHundredths : v;
    if (rounded == 0)
        rounded = 0;
    return shortest_text(rounded);
}

std::string hex(SvgColour c)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

// Length in bytes of the valid UTF-8 sequence at s[i], or 0 when there is none.
std::size_t utf8_length(const std::string& s, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = byte(i);
    std::size_t n = 0;
    unsigned min = 0;
    if (b >= 0xc2 && b <= 0xdf) {
        n = 2;
        min = 0x80;
    } else if (b >= 0xe0 && b <= 0xef) {
        n = 3;
        min = 0x800;
    } else if (b >= 0xf0 && b <= 0xf4) {
        n = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    unsigned code = b & (0x7f >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i + k) & 0x3f);
    }
    if (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return 0;
    return n;
}

// Text as XML character data or attribute value: markup characters escaped, and
// bytes that cannot appear in an XML document (controls, broken UTF-8) as "?".
std::string escape(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const std::size_t n = utf8_length(s, i);
            out += n ? s.substr(i, n) : "?";
            i += n ? n : 1;
            continue;
        }
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += (c < 0x20 && c != '\t') ? '?' : static_cast<char>(c); break;
        }
        ++i;
    }
    return out;
}

SvgColour ramp(double t)
{
    constexpr std::size_t stops = sizeof kFloorRamp / sizeof kFloorRamp[0];
    t = std::clamp(t, 0.0, 1.0) * (stops - 1);
    const std::size_t i = std::min(static_cast<std::size_t>(t), stops - 2);
    const double f = t - i;
    const auto mix = [&](unsigned char a, unsigned char b) {
        return static_cast<unsigned char>(std::lround(a + (b - a) * f));
    };
    const SvgColour a = kFloorRamp[i], b = kFloorRamp[i + 1];
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

// Where map points land in the picture.
struct Layout {
    double left = 0, top = 0;         // map units: the least x and y shown
    double width = 0, height = 0;     // map units
    dvec2 to_px(dvec2 p) const
    {
        return {kSvgMargin + (p.x - left) * kSvgPixelsPerUnit, kSvgMargin + (p.y - top) * kSvgPixelsPerUnit};
    }
    double map_right() const { return kSvgMargin + width * kSvgPixelsPerUnit; }
    double map_bottom() const { return kSvgMargin + height * kSvgPixelsPerUnit; }
};

// A nice length for the scale bar: 1, 2 or 5 times a power of ten, near a quarter
// of the map's width.
double scale_length(double map_width)
{
    const double target = std::max(map_width / 4, 0.1);
    const double power = std::pow(10.0, std::floor(std::log10(target)));
    double length = power;
    for (const double f : {2.0, 5.0})
        if (f * power <= target)
            length = f * power;
    return length;
}

class SvgWriter {
public:
    std::ostringstream out;

    void line(dvec2 a, dvec2 b, const std::string& style)
    {
        out << "<line x1=\"" << px(a.x) << "\" y1=\"" << px(a.y) << "\" x2=\"" << px(b.x) << "\" y2=\""
            << px(b.y) << "\" " << style << "/>\n";
    }
    void text(dvec2 at, const std::string& content, const std::string& attributes)
    {
        out << "<text " << attributes << " x=\"" << px(at.x) << "\" y=\"" << px(at.y) << "\">"
            << escape(content) << "</text>\n";
    }
    void points(const std::vector<dvec2>& ps)
    {
        for (std::size_t i = 0; i < ps.size(); ++i)
            out << (i ? " " : "") << px(ps[i].x) << "," << px(ps[i].y);
    }
};

std::string solid_style()
{
    return "stroke=\"" + hex(kSvgWallColour) + "\" stroke-width=\"" + px(kSolidWidth) +
           "\" stroke-linecap=\"round\"";
}
std::string opening_style()
{
    return "stroke=\"" + hex(kSvgWallColour) + "\" stroke-width=\"" + px(kOpeningWidth) +
           "\" stroke-dasharray=\"" + kOpeningDash + "\"";
}

// The player's marker: a triangle pointing the way the view first looks.
void draw_start_marker(SvgWriter& svg, dvec2 at, dvec2 facing)
{
    const dvec2 side(-facing.y, facing.x);
    const std::vector<dvec2> tri = {at + facing * kMarkerSize, at - facing * (kMarkerSize * 0.6) + side * (kMarkerSize * 0.7),
                                    at - facing * (kMarkerSize * 0.6) - side * (kMarkerSize * 0.7)};
    svg.out << "<polygon class=\"start\" points=\"";
    svg.points(tri);
    svg.out << "\" fill=\"" << hex(kSvgStartColour) << "\" stroke=\"#ffffff\" stroke-width=\"1.5\"/>\n";
}

void draw_ball_marker(SvgWriter& svg, dvec2 at)
{
    svg.out << "<circle class=\"ball\" cx=\"" << px(at.x) << "\" cy=\"" << px(at.y) << "\" r=\""
            << px(kBallRingRadius) << "\" fill=\"none\" stroke=\"" << hex(kSvgBallColour)
            << "\" stroke-width=\"2.5\"/>\n";
}

}  // namespace

//
// render_map_svg
// Fills, openings, solid walls, slot numbers, markers, then scale and legend.
//
std::string render_map_svg(const std::string& name)
{
    // Walls that some sector's run holds: the ones the viewer draws.
    std::vector<bool> used(state.num_walls, false);
    for (std::size_t i = 1; i < state.num_sectors; ++i)
        for (std::size_t j = 0; j < state.sectors[i].wall_count; ++j)
            used[state.sectors[i].wall_start + j] = true;

    const dvec2 start(camera.position.x, camera.position.z);
    // The view's first direction on the ground plane: map (x, y) is world (x, z).
    const dvec2 facing(std::cos(glm::radians(static_cast<double>(camera.yaw))),
                       std::sin(glm::radians(static_cast<double>(camera.yaw))));

    dvec2 lo = start, hi = start;
    for (std::size_t k = 0; k < state.num_walls; ++k) {
        if (!used[k])
            continue;
        for (const glm::vec2 p : {state.walls[k].p1, state.walls[k].p2}) {
            lo = glm::min(lo, dvec2(p));
            hi = glm::max(hi, dvec2(p));
        }
    }
    for (int axis = 0; axis < 2; ++axis) {
        if (hi[axis] - lo[axis] < kMinExtent) {
            const double grow = (kMinExtent - (hi[axis] - lo[axis])) / 2;
            lo[axis] -= grow;
            hi[axis] += grow;
        }
    }
    Layout layout;
    layout.left = lo.x;
    layout.top = lo.y;
    layout.width = hi.x - lo.x;
    layout.height = hi.y - lo.y;

    std::vector<float> floors;
    for (std::size_t i = 1; i < state.num_sectors; ++i)
        floors.push_back(state.sectors[i].floor_height);
    std::sort(floors.begin(), floors.end());
    floors.erase(std::unique(floors.begin(), floors.end()), floors.end());
    const auto floor_colour = [&](float h) {
        if (floors.size() < 2)
            return ramp(0);
        return ramp((static_cast<double>(h) - floors.front()) / (static_cast<double>(floors.back()) - floors.front()));
    };

    const double legend_x = layout.map_right() + kLegendGap;
    const double legend_rows = 1 + floors.size() + 1 + 4;
    const double width = legend_x + kLegendWidth;
    const double height = std::max(layout.map_bottom() + kScaleBand, kSvgMargin + legend_rows * kLegendRow + kSvgMargin / 2);

    SvgWriter svg;
    std::ostringstream& out = svg.out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << px(width) << "\" height=\""
        << px(height) << "\" viewBox=\"0 0 " << px(width) << " " << px(height)
        << "\" font-family=\"DejaVu Sans, Verdana, sans-serif\" font-size=\"" << px(kFontSize) << "\">\n"
        << "<title>" << escape(name) << "</title>\n"
        << "<desc>Top-down view of a sectorwalk map: north (map -y) up, east (map +x) right, "
        << px(kSvgPixelsPerUnit) << " pixels per map unit.</desc>\n"
        << "<rect width=\"" << px(width) << "\" height=\"" << px(height) << "\" fill=\""
        << hex(kSvgBackground) << "\"/>\n";
    svg.text({kSvgMargin, kSvgMargin / 2}, name, "font-weight=\"bold\"");

    // Floors, in slot order, so a later sector lies over an earlier one.
    out << "<g class=\"floors\" stroke=\"none\" fill-rule=\"evenodd\">\n";
    for (std::size_t i = 1; i < state.num_sectors; ++i) {
        const Sector& s = state.sectors[i];
        if (s.wall_count < 3)
            continue;
        std::vector<dvec2> corners;
        for (const dvec2& p : sector_corners(s))
            corners.push_back(layout.to_px(p));
        out << "<polygon class=\"sector\" id=\"sector-" << i << "\" fill=\"" << hex(floor_colour(s.floor_height))
            << "\" points=\"";
        svg.points(corners);
        out << "\"/>\n";
    }
    out << "</g>\n";

    // Openings once each, whichever way and however often they are listed; then the
    // solid walls over them.
    std::set<std::pair<std::pair<float, float>, std::pair<float, float>>> drawn;
    out << "<g class=\"openings\">\n";
    for (std::size_t k = 0; k < state.num_walls; ++k) {
        const Wall& w = state.walls[k];
        if (!used[k] || w.portal == 0)
            continue;
        auto a = std::make_pair(w.p1.x, w.p1.y), b = std::make_pair(w.p2.x, w.p2.y);
        if (b < a)
            std::swap(a, b);
        if (!drawn.insert({a, b}).second)
            continue;
        svg.line(layout.to_px(dvec2(a.first, a.second)), layout.to_px(dvec2(b.first, b.second)), opening_style());
    }
    out << "</g>\n<g class=\"walls\">\n";
    for (std::size_t k = 0; k < state.num_walls; ++k) {
        const Wall& w = state.walls[k];
        if (used[k] && w.portal == 0)
            svg.line(layout.to_px(dvec2(w.p1)), layout.to_px(dvec2(w.p2)), solid_style());
    }
    out << "</g>\n";

    out << "<g class=\"slots\" font-size=\"" << px(kSlotFontSize) << "\" font-weight=\"bold\" fill=\"#111111\">\n";
    for (std::size_t i = 1; i < state.num_sectors; ++i) {
        const Sector& s = state.sectors[i];
        if (s.wall_count == 0)
            continue;
        const dvec2 at = layout.to_px(label_point(sector_corners(s)));
        out << "<text class=\"slot\" x=\"" << px(at.x) << "\" y=\"" << px(at.y)
            << "\" text-anchor=\"middle\" dy=\"0.35em\">" << i << "</text>\n";
    }
    out << "</g>\n";

    // The ball drops where the player starts: the ring around the player's marker.
    const dvec2 start_px = layout.to_px(start);
    draw_ball_marker(svg, start_px);
    draw_start_marker(svg, start_px, facing);
    svg.text(start_px + dvec2(kBallRingRadius + 4, -4), "start", "font-weight=\"bold\" fill=\"" + hex(kSvgStartColour) + "\"");
    svg.text(start_px + dvec2(kBallRingRadius + 4, kFontSize), "ball", "font-weight=\"bold\" fill=\"" + hex(kSvgBallColour) + "\"");

    // Scale bar and north arrow below the map.
    const double bar = scale_length(layout.width);
    const double bar_y = layout.map_bottom() + kScaleBand / 2;
    const dvec2 bar_a(kSvgMargin, bar_y), bar_b(kSvgMargin + bar * kSvgPixelsPerUnit, bar_y);
    out << "<g class=\"scale\">\n";
    svg.line(bar_a, bar_b, "stroke=\"#000000\" stroke-width=\"2\"");
    svg.line(bar_a - dvec2(0, 5), bar_a + dvec2(0, 5), "stroke=\"#000000\" stroke-width=\"2\"");
    svg.line(bar_b - dvec2(0, 5), bar_b + dvec2(0, 5), "stroke=\"#000000\" stroke-width=\"2\"");
    svg.text(bar_b + dvec2(8, 4), format_number(static_cast<float>(bar)) + (bar == 1 ? " unit" : " units"), "");
    const dvec2 north(std::max(bar_b.x + 110, layout.map_right() - 10), bar_y + 10);
    svg.line(north, north - dvec2(0, 22), "stroke=\"#000000\" stroke-width=\"2\"");
    out << "<polygon points=\"";
    svg.points({north - dvec2(0, 26), north - dvec2(5, 16), north - dvec2(-5, 16)});
    out << "\" fill=\"#000000\"/>\n";
    svg.text(north + dvec2(8, -8), "N", "font-weight=\"bold\"");
    out << "</g>\n";

    // Legend: floor heights, then the kinds of line and the markers.
    out << "<g class=\"legend\">\n";
    double y = kSvgMargin;
    svg.text({legend_x, y}, "floor height", "font-weight=\"bold\"");
    for (const float h : floors) {
        y += kLegendRow;
        out << "<rect class=\"swatch\" x=\"" << px(legend_x) << "\" y=\"" << px(y - 12) << "\" width=\"24\" height=\"14\" fill=\""
            << hex(floor_colour(h)) << "\" stroke=\"#555555\"/>\n";
        svg.text({legend_x + 32, y}, format_number(h), "");
    }
    y += kLegendRow * 1.5;
    svg.line({legend_x, y - 4}, {legend_x + 24, y - 4}, solid_style());
    svg.text({legend_x + 32, y}, "solid wall", "");
    y += kLegendRow;
    svg.line({legend_x, y - 4}, {legend_x + 24, y - 4}, opening_style());
    svg.text({legend_x + 32, y}, "opening", "");
    y += kLegendRow;
    draw_start_marker(svg, {legend_x + 12, y - 4}, facing);
    svg.text({legend_x + 32, y}, "start " + ("(" + format_number(static_cast<float>(start.x)) + ", " +
                                             format_number(static_cast<float>(start.y)) + ")"), "");
    y += kLegendRow;
    draw_ball_marker(svg, {legend_x + 12, y - 4});
    svg.text({legend_x + 32, y}, "ball drop", "");
    out << "</g>\n</svg>\n";
    return out.str();
}
