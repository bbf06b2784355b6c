// A top-down SVG picture of the loaded map.
#include "map_svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>
#include <glm/vec2.hpp>

#include "core/map.h"
#include "core/map_checks.h"
#include "core/outline.h"
#include "core/texture_image.h"

namespace {

using glm::dvec2;

constexpr double kLegendGap = 40.0;         // px between the map and the legend
constexpr double kLegendWidth = 190.0;      // px, the least; more when a text would not fit
constexpr double kLegendEndMargin = 24.0;   // px past a legend's longest text, when it is widened for it
constexpr double kLegendRow = 22.0;         // px per legend entry
constexpr double kLegendKindsGap = 1.5;     // legend rows between the floor heights and the kinds of line
constexpr int kLegendKinds = 5;             // legend entries after the heights: solid, opening, start, facing, ball
constexpr double kSwatchWidth = 24.0;       // px, a legend entry's picture: swatch, line or marker
constexpr double kSwatchHeight = 14.0;      // px
constexpr double kSwatchRise = 12.0;        // px from a legend row's baseline up to its swatch's top
constexpr double kSampleRise = 4.0;         // px from a legend row's baseline up to its line or marker
constexpr double kLegendTextIndent = 32.0;  // px from the legend's left to an entry's text
constexpr double kScaleBand = 56.0;         // px below the map for the scale bar
constexpr double kScaleTick = 5.0;          // px above and below the bar at its ends
constexpr double kScaleStroke = 2.0;        // px, the bar, its ticks and the north arrow's shaft
constexpr dvec2 kScaleTextOffset{8, 4};     // px from the bar's right end to its length
constexpr double kNorthGap = 110.0;         // px at least between the bar's right end and the arrow
constexpr double kNorthInset = 10.0;        // px from the map's right edge to the arrow, when there is room
constexpr double kNorthDrop = 10.0;         // px from the bar's line down to the arrow's foot
constexpr double kNorthShaft = 22.0;        // px, foot to the shaft's top
constexpr double kNorthTip = 26.0;          // px, foot to the head's tip
constexpr double kNorthHeadBase = 16.0;     // px, foot to the head's base
constexpr double kNorthHeadHalf = 5.0;      // px, half the head's width
constexpr dvec2 kNorthTextOffset{8, -8};    // px from the arrow's foot to its "N"
constexpr double kMinExtent = 1.0;          // map units: the least width and height shown
constexpr double kSolidWidth = 4.0;         // px, stroke of a solid wall
constexpr double kOpeningWidth = 2.0;       // px, stroke of an opening
constexpr const char* kOpeningDash = "7 5"; // px, dash and gap of an opening
constexpr double kMarkerSize = 11.0;        // px from the start point to the marker's tip
constexpr double kMarkerBack = 0.6;         // of kMarkerSize: from the start point back to the marker's base
constexpr double kMarkerHalfWidth = 0.7;    // of kMarkerSize: half the marker's base
constexpr double kMarkerOutline = 1.5;      // px, the white edge of the marker
constexpr double kBallRingRadius = 9.0;     // px
constexpr double kBallRingWidth = 2.5;      // px
constexpr double kCaptionGap = 4.0;         // px between the ball's ring and the captions beside it
constexpr double kSightLength = 30.0;       // px from the start point to the tip of its facing arrow
constexpr double kArrowHead = 8.0;          // px, length of an arrow's head along the arrow
constexpr double kArrowHalfWidth = 4.5;     // px, half the width of an arrow's head
constexpr double kArrowWidth = 2.5;         // px, stroke of an arrow's shaft
constexpr double kLegendArrow = 18.0;       // px, the facing arrow in the legend
constexpr double kArrowRightward = 0.3;     // facing x beyond which the arrow would cross captions on the right
constexpr double kFontSize = 13.0;          // px, legend and captions
constexpr double kSlotFontSize = 15.0;      // px, the slot numbers
constexpr double kSlotDigitAdvance = 1425.0 / 2048;  // em, a digit of DejaVu Sans Bold
constexpr double kSlotDigitHeight = 1493.0 / 2048;   // em, a digit's height above the baseline
constexpr double kSlotClearance = 2.0;      // px kept free around a slot number inside its sector
constexpr const char* kLightNote = "dimmed by the sector's light";  // under the legend's floor textures

// Advance widths of DejaVu Sans, the first font the picture names, for the
// printable ASCII characters from ' ' to '~', in 1/2048 em.
constexpr int kFontUnitsPerEm = 2048;
constexpr int kFontAdvance[] = {
    651,  821,  942,  1716, 1303, 1946, 1597, 563,  799,  799,  1024, 1716, 651,  739,  651,  690,
    1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 690,  690,  1716, 1716, 1716, 1087,
    2048, 1401, 1405, 1430, 1577, 1294, 1178, 1587, 1540, 604,  604,  1343, 1141, 1767, 1532, 1612,
    1235, 1612, 1423, 1300, 1251, 1499, 1401, 2025, 1403, 1251, 1403, 799,  690,  799,  1716, 1024,
    1024, 1255, 1300, 1126, 1300, 1260, 721,  1300, 1298, 569,  569,  1186, 569,  1995, 1298, 1253,
    1300, 1300, 842,  1067, 803,  1298, 1212, 1675, 1212, 1212, 1075, 1303, 690,  1303, 1716};
constexpr int kFontWidestAdvance = 2048;  // taken for any other byte, so that a guess errs wide

// How wide text is drawn at the legend's font size, in px; kerning ignored, so a
// little wider than drawn.
double text_width(const std::string& text)
{
    double units = 0;
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        units += c >= ' ' && c <= '~' ? kFontAdvance[c - ' '] : kFontWidestAdvance;
    }
    return units / kFontUnitsPerEm * kFontSize;
}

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
    const dvec2 back = at - facing * (kMarkerSize * kMarkerBack);
    const std::vector<dvec2> tri = {at + facing * kMarkerSize, back + side * (kMarkerSize * kMarkerHalfWidth),
                                    back - side * (kMarkerSize * kMarkerHalfWidth)};
    svg.out << "<polygon class=\"start\" points=\"";
    svg.points(tri);
    svg.out << "\" fill=\"" << hex(kSvgStartColour) << "\" stroke=\"#ffffff\" stroke-width=\""
            << px(kMarkerOutline) << "\"/>\n";
}

void draw_ball_marker(SvgWriter& svg, dvec2 at)
{
    svg.out << "<circle class=\"ball\" cx=\"" << px(at.x) << "\" cy=\"" << px(at.y) << "\" r=\""
            << px(kBallRingRadius) << "\" fill=\"none\" stroke=\"" << hex(kSvgBallColour)
            << "\" stroke-width=\"" << px(kBallRingWidth) << "\"/>\n";
}

// What every layer of one picture shares: where map points land, which walls are
// drawn, the floor heights, the start, and the picture's own size.
struct Picture {
    MapTables map;  // the level drawn
    SvgWriter svg;
    Layout layout;
    std::vector<bool> drawn_walls;  // walls that some sector's run holds: the ones the viewer draws
    std::vector<float> floors;      // the distinct floor heights, lowest first
    dvec2 start;                    // map units: the player's start and the ball's drop
    dvec2 facing;                   // unit vector of the view's first direction on the map
    double legend_x = 0;            // px, the legend's left edge
    double width = 0, height = 0;   // px, the whole picture
    std::vector<std::optional<SvgColour>> fills;  // by slot: a floor texture's colour, dimmed by light
    std::map<std::string, SvgColour> textures;    // the floor textures named, at full light

    // The fill of sector slot i: its floor texture's, else by its floor height.
    SvgColour sector_fill(std::size_t i) const
    {
        if (i < fills.size() && fills[i])
            return *fills[i];
        return floor_colour(map.sectors[i].floor_height);
    }

    SvgColour floor_colour(float h) const
    {
        if (floors.size() < 2)
            return ramp(0);
        return ramp((static_cast<double>(h) - floors.front()) / (static_cast<double>(floors.back()) - floors.front()));
    }
};

//
// average_colour
// The mean of every pixel of the image at path, its alpha ignored; the
// missing-texture colour when path is empty or the image cannot be read.
//
SvgColour average_colour(const std::string& path)
{
    TextureImage image;
    if (path.empty() || !read_texture_image(path, 3, false, image).empty())
        return kSvgMissingTexture;
    const unsigned char* pixels = image.pixels.get();
    double sum[3] = {0, 0, 0};
    const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    for (std::size_t p = 0; p < count; ++p)
        for (int c = 0; c < 3; ++c)
            sum[c] += pixels[p * 3 + c];
    const auto mean = [&](int c) { return static_cast<unsigned char>(std::lround(sum[c] / static_cast<double>(count))); };
    return {mean(0), mean(1), mean(2)};
}

//
// plan_fills
// The fill of every sector that names a floor texture: its image's average colour
// times the sector's light.
//
void plan_fills(Picture& pic, const MapSurfaces& surfaces)
{
    pic.fills.assign(pic.map.num_sectors, std::nullopt);
    for (std::size_t i = 1; i < pic.map.num_sectors && i < surfaces.sectors.size(); ++i) {
        const SectorSurfaces& s = surfaces.sectors[i];
        if (s.floor.empty())
            continue;
        auto known = pic.textures.find(s.floor);
        if (known == pic.textures.end())
            known = pic.textures.emplace(s.floor, average_colour(find_texture(surfaces.folders, s.floor))).first;
        const auto dim = [&](unsigned char v) { return static_cast<unsigned char>(std::lround(v * s.light)); };
        pic.fills[i] = SvgColour{dim(known->second.r), dim(known->second.g), dim(known->second.b)};
    }
}

// The legend's words for the start point and for the way the view first looks.
std::string start_caption(const Picture& pic)
{
    return "start (" + format_number(static_cast<float>(pic.start.x)) + ", " +
           format_number(static_cast<float>(pic.start.y)) + ")";
}
std::string looking_caption(const Picture& pic) { return "looking " + yaw_direction(pic.map.start.yaw); }

// The legend's width: kLegendWidth, unless its longest text would run past that;
// then that text and a margin. The headings and the note on light start at the
// legend's left, the entries beside their pictures.
double legend_width(const Picture& pic)
{
    double widest = std::max({text_width("floor texture"), text_width("floor height"),
                              pic.textures.empty() ? 0.0 : text_width(kLightNote)});
    std::vector<std::string> entries = {"solid wall", "opening", start_caption(pic), looking_caption(pic), "ball drop"};
    for (const auto& texture : pic.textures)
        entries.push_back(texture.first);
    for (const float h : pic.floors)
        entries.push_back(format_number(h));
    for (const std::string& entry : entries)
        widest = std::max(widest, kLegendTextIndent + text_width(entry));
    return widest <= kLegendWidth ? kLegendWidth : std::ceil(widest + kLegendEndMargin);
}

//
// plan_picture
// The layout of the level drawn: the bounds of the drawn walls and the start
// (at least kMinExtent each way), the floor heights, and the picture's size.
//
void plan_picture(Picture& pic)
{
    pic.drawn_walls = walls_in_runs(pic.map);
    // Where the viewer puts the eye and drops the ball: the map's start line, or the
    // default start when it has none.
    pic.start = dvec2(pic.map.start.point);
    // The view's first direction on the ground plane: map (x, y) is world (x, z),
    // and the picture's axes run with the map's.
    const double yaw = glm::radians(static_cast<double>(pic.map.start.yaw));
    pic.facing = dvec2(std::cos(yaw), std::sin(yaw));

    dvec2 lo = pic.start, hi = pic.start;
    for (std::size_t k = 0; k < pic.map.num_walls; ++k) {
        if (!pic.drawn_walls[k])
            continue;
        for (const glm::vec2 p : {pic.map.walls[k].p1, pic.map.walls[k].p2}) {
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
    pic.layout.left = lo.x;
    pic.layout.top = lo.y;
    pic.layout.width = hi.x - lo.x;
    pic.layout.height = hi.y - lo.y;

    // The legend's heights are those of the sectors filled by height.
    for (std::size_t i = 1; i < pic.map.num_sectors; ++i)
        if (i >= pic.fills.size() || !pic.fills[i])
            pic.floors.push_back(pic.map.sectors[i].floor_height);
    std::sort(pic.floors.begin(), pic.floors.end());
    pic.floors.erase(std::unique(pic.floors.begin(), pic.floors.end()), pic.floors.end());

    pic.legend_x = pic.layout.map_right() + kLegendGap;
    // Rows: the heading, one per floor height, one for the gap, and the kinds of
    // line; then half a margin below the last. Floor textures add their heading,
    // one row each, the note on light and a gap.
    const double texture_rows = pic.textures.empty() ? 0 : 1 + pic.textures.size() + 1 + 1;
    const double legend_rows = 1 + pic.floors.size() + 1 + kLegendKinds + texture_rows;
    pic.width = pic.legend_x + legend_width(pic);
    pic.height = std::max(pic.layout.map_bottom() + kScaleBand, kSvgMargin + legend_rows * kLegendRow + kSvgMargin / 2);
}

// The document's head: the root element, title, description, background and caption.
void draw_head(Picture& pic, const std::string& name)
{
    pic.svg.out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << px(pic.width)
                << "\" height=\"" << px(pic.height) << "\" viewBox=\"0 0 " << px(pic.width) << " " << px(pic.height)
                << "\" font-family=\"DejaVu Sans, Verdana, sans-serif\" font-size=\"" << px(kFontSize) << "\">\n"
                << "<title>" << escape(name) << "</title>\n"
                << "<desc>Top-down view of a sectorwalk map: north (map -y) up, east (map +x) right, "
                << px(kSvgPixelsPerUnit) << " pixels per map unit.</desc>\n"
                << "<rect width=\"" << px(pic.width) << "\" height=\"" << px(pic.height) << "\" fill=\""
                << hex(kSvgBackground) << "\"/>\n";
    pic.svg.text({kSvgMargin, kSvgMargin / 2}, name, "font-weight=\"bold\"");
}

// Floors, in slot order, so a later sector lies over an earlier one; sectors of
// fewer than 3 walls have none.
void draw_floors(Picture& pic)
{
    std::ostringstream& out = pic.svg.out;
    out << "<g class=\"floors\" stroke=\"none\" fill-rule=\"evenodd\">\n";
    for (std::size_t i = 1; i < pic.map.num_sectors; ++i) {
        const Sector& s = pic.map.sectors[i];
        if (s.wall_count < 3)
            continue;
        std::vector<dvec2> corners;
        for (const dvec2& p : sector_corners(pic.map, s))
            corners.push_back(pic.layout.to_px(p));
        out << "<polygon class=\"sector\" id=\"sector-" << i << "\" fill=\"" << hex(pic.sector_fill(i))
            << "\" points=\"";
        pic.svg.points(corners);
        out << "\"/>\n";
    }
    out << "</g>\n";
}

// Openings once each, whichever way and however often they are listed.
void draw_openings(Picture& pic)
{
    std::set<std::pair<std::pair<float, float>, std::pair<float, float>>> drawn;
    pic.svg.out << "<g class=\"openings\">\n";
    for (std::size_t k = 0; k < pic.map.num_walls; ++k) {
        const Wall& w = pic.map.walls[k];
        if (!pic.drawn_walls[k] || w.portal == 0)
            continue;
        auto a = std::make_pair(w.p1.x, w.p1.y), b = std::make_pair(w.p2.x, w.p2.y);
        if (b < a)
            std::swap(a, b);
        if (!drawn.insert({a, b}).second)
            continue;
        pic.svg.line(pic.layout.to_px(dvec2(a.first, a.second)), pic.layout.to_px(dvec2(b.first, b.second)),
                     opening_style());
    }
    pic.svg.out << "</g>\n";
}

// The solid walls, over the openings.
void draw_walls(Picture& pic)
{
    pic.svg.out << "<g class=\"walls\">\n";
    for (std::size_t k = 0; k < pic.map.num_walls; ++k) {
        const Wall& w = pic.map.walls[k];
        if (pic.drawn_walls[k] && w.portal == 0)
            pic.svg.line(pic.layout.to_px(dvec2(w.p1)), pic.layout.to_px(dvec2(w.p2)), solid_style());
    }
    pic.svg.out << "</g>\n";
}

// The relative luminance of an sRGB colour, 0 (black) to 1 (white), as contrast is
// measured for legible text.
double luminance(SvgColour c)
{
    const auto linear = [](unsigned char v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

// Whether light text stands out better than the dark labels on fill.
bool wants_light_label(SvgColour fill)
{
    constexpr double kFlare = 0.05;  // the eye's flare, added to both sides of a contrast ratio
    const double l = luminance(fill);
    const double on_dark = (l + kFlare) / (luminance(kSvgLabelColour) + kFlare);
    const double on_light = (luminance(kSvgLightLabelColour) + kFlare) / (l + kFlare);
    return on_light > on_dark;
}

// Whether the segment from a to b comes within the box of half sizes half around
// centre (the box's edges count as inside).
bool segment_meets_box(dvec2 a, dvec2 b, dvec2 centre, dvec2 half)
{
    // Clip the segment's parameter range [0, 1] to the box's slab on each axis.
    double enter = 0, leave = 1;
    for (int axis = 0; axis < 2; ++axis) {
        const double from = a[axis] - centre[axis], along = b[axis] - a[axis];
        if (along == 0) {
            if (std::abs(from) > half[axis])
                return false;
            continue;
        }
        double t0 = (-half[axis] - from) / along, t1 = (half[axis] - from) / along;
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave)
            return false;
    }
    return true;
}

// Whether the slot number text, centred at at (px), lies inside the sector whose
// corners (px) are given, clear of its every edge: a number that does not fit is
// left out rather than drawn over its neighbours.
bool label_fits(const std::vector<dvec2>& corners, dvec2 at, const std::string& text)
{
    const dvec2 half(text.size() * kSlotDigitAdvance * kSlotFontSize / 2 + kSlotClearance,
                     kSlotDigitHeight * kSlotFontSize / 2 + kSlotClearance);
    for (std::size_t k = 0; k < corners.size(); ++k)
        if (segment_meets_box(corners[k], corners[(k + 1) % corners.size()], at, half))
            return false;
    return true;
}

// Each sector's slot number at its label point, dark, or light on a dark fill,
// where it fits inside the sector.
void draw_labels(Picture& pic)
{
    std::ostringstream& out = pic.svg.out;
    out << "<g class=\"slots\" font-size=\"" << px(kSlotFontSize) << "\" font-weight=\"bold\" fill=\""
        << hex(kSvgLabelColour) << "\">\n";
    for (std::size_t i = 1; i < pic.map.num_sectors; ++i) {
        const Sector& s = pic.map.sectors[i];
        if (s.wall_count == 0)
            continue;
        std::vector<dvec2> corners = sector_corners(pic.map, s);
        const dvec2 at = pic.layout.to_px(label_point(corners));
        for (dvec2& corner : corners)
            corner = pic.layout.to_px(corner);
        // A sector of fewer than 3 walls has no inside to hold its number.
        if (s.wall_count >= 3 && !label_fits(corners, at, std::to_string(i)))
            continue;
        // A sector of fewer than 3 walls has no fill: its number lies on the background.
        const SvgColour under = s.wall_count < 3 ? kSvgBackground : pic.sector_fill(i);
        out << "<text class=\"slot\" x=\"" << px(at.x) << "\" y=\"" << px(at.y) << "\""
            << (wants_light_label(under) ? " fill=\"" + hex(kSvgLightLabelColour) + "\"" : "")
            << " text-anchor=\"middle\" dy=\"0.35em\">" << i << "</text>\n";
    }
    out << "</g>\n";
}

// An arrow from tail to tip in the start's colour, along the unit vector along: a
// shaft and a head. The direction is given, since far from the origin tail and tip
// may round to one point.
void draw_arrow(SvgWriter& svg, dvec2 tail, dvec2 tip, dvec2 along)
{
    const dvec2 side(-along.y, along.x);
    const dvec2 base = tip - along * kArrowHead;
    svg.line(tail, base, "stroke=\"" + hex(kSvgStartColour) + "\" stroke-width=\"" + px(kArrowWidth) + "\"");
    svg.out << "<polygon points=\"";
    svg.points({tip, base + side * kArrowHalfWidth, base - side * kArrowHalfWidth});
    svg.out << "\" fill=\"" << hex(kSvgStartColour) << "\"/>\n";
}

//
// draw_start
// Where the eye starts and the ball drops: the ball's ring, an arrow the way the
// view first looks, the player's triangle over both, and their captions on the
// side the arrow leaves free.
//
void draw_start(Picture& pic)
{
    SvgWriter& svg = pic.svg;
    const dvec2 at = pic.layout.to_px(pic.start);
    svg.out << "<g class=\"start-marker\">\n";
    draw_ball_marker(svg, at);
    svg.out << "<g class=\"facing\">\n";
    draw_arrow(svg, at + pic.facing * kMarkerSize, at + pic.facing * kSightLength, pic.facing);
    svg.out << "</g>\n";
    draw_start_marker(svg, at, pic.facing);
    // Captions to the right, unless the arrow points that way.
    const bool left = pic.facing.x > kArrowRightward;
    const double caption_x = left ? -(kBallRingRadius + kCaptionGap) : kBallRingRadius + kCaptionGap;
    const std::string anchor = left ? " text-anchor=\"end\"" : "";
    svg.text(at + dvec2(caption_x, -kCaptionGap), "start",
             "font-weight=\"bold\" fill=\"" + hex(kSvgStartColour) + "\"" + anchor);
    svg.text(at + dvec2(caption_x, kFontSize), "ball", "font-weight=\"bold\" fill=\"" + hex(kSvgBallColour) + "\"" + anchor);
    svg.out << "</g>\n";
}

// The scale bar and the north arrow, below the map.
void draw_scale(Picture& pic)
{
    SvgWriter& svg = pic.svg;
    const std::string stroke = "stroke=\"#000000\" stroke-width=\"" + px(kScaleStroke) + "\"";
    const double bar = scale_length(pic.layout.width);
    const double bar_y = pic.layout.map_bottom() + kScaleBand / 2;
    const dvec2 bar_a(kSvgMargin, bar_y), bar_b(kSvgMargin + bar * kSvgPixelsPerUnit, bar_y);
    const dvec2 tick(0, kScaleTick);
    svg.out << "<g class=\"scale\">\n";
    svg.line(bar_a, bar_b, stroke);
    svg.line(bar_a - tick, bar_a + tick, stroke);
    svg.line(bar_b - tick, bar_b + tick, stroke);
    svg.text(bar_b + kScaleTextOffset, format_number(static_cast<float>(bar)) + (bar == 1 ? " unit" : " units"), "");

    const dvec2 north(std::max(bar_b.x + kNorthGap, pic.layout.map_right() - kNorthInset), bar_y + kNorthDrop);
    svg.line(north, north - dvec2(0, kNorthShaft), stroke);
    svg.out << "<polygon points=\"";
    svg.points({north - dvec2(0, kNorthTip), north - dvec2(kNorthHeadHalf, kNorthHeadBase),
                north - dvec2(-kNorthHeadHalf, kNorthHeadBase)});
    svg.out << "\" fill=\"#000000\"/>\n";
    svg.text(north + kNorthTextOffset, "N", "font-weight=\"bold\"");
    svg.out << "</g>\n";
}

// The legend: floor heights, then the kinds of line and the markers.
void draw_legend(Picture& pic)
{
    SvgWriter& svg = pic.svg;
    const double x = pic.legend_x, text_x = x + kLegendTextIndent;
    const dvec2 sample_centre(kSwatchWidth / 2, -kSampleRise);  // from a row's start
    svg.out << "<g class=\"legend\">\n";
    double y = kSvgMargin;
    const auto swatch = [&](SvgColour c) {
        svg.out << "<rect class=\"swatch\" x=\"" << px(x) << "\" y=\"" << px(y - kSwatchRise) << "\" width=\""
                << px(kSwatchWidth) << "\" height=\"" << px(kSwatchHeight) << "\" fill=\"" << hex(c)
                << "\" stroke=\"#555555\"/>\n";
    };
    if (!pic.textures.empty()) {
        svg.text({x, y}, "floor texture", "font-weight=\"bold\"");
        for (const auto& [name, colour] : pic.textures) {
            y += kLegendRow;
            swatch(colour);
            svg.text({text_x, y}, name, "");
        }
        y += kLegendRow;
        svg.text({x, y}, kLightNote, "");
        y += kLegendRow * 2;
    }
    if (!pic.floors.empty() || pic.textures.empty())
        svg.text({x, y}, "floor height", "font-weight=\"bold\"");
    for (const float h : pic.floors) {
        y += kLegendRow;
        swatch(pic.floor_colour(h));
        svg.text({text_x, y}, format_number(h), "");
    }
    y += kLegendRow * kLegendKindsGap;
    svg.line({x, y - kSampleRise}, {x + kSwatchWidth, y - kSampleRise}, solid_style());
    svg.text({text_x, y}, "solid wall", "");
    y += kLegendRow;
    svg.line({x, y - kSampleRise}, {x + kSwatchWidth, y - kSampleRise}, opening_style());
    svg.text({text_x, y}, "opening", "");
    y += kLegendRow;
    draw_start_marker(svg, dvec2(x, y) + sample_centre, pic.facing);
    svg.text({text_x, y}, start_caption(pic), "");
    y += kLegendRow;
    const dvec2 arrow_centre = dvec2(x, y) + sample_centre;
    draw_arrow(svg, arrow_centre - pic.facing * (kLegendArrow / 2), arrow_centre + pic.facing * (kLegendArrow / 2),
               pic.facing);
    svg.text({text_x, y}, looking_caption(pic), "");
    y += kLegendRow;
    draw_ball_marker(svg, dvec2(x, y) + sample_centre);
    svg.text({text_x, y}, "ball drop", "");
    svg.out << "</g>\n";
}

}  // namespace

//
// render_map_svg
// The layers in drawing order: floors, openings, solid walls, slot numbers, the
// start's markers, then the scale and the legend beside the map.
//
std::string render_map_svg(const MapTables& map, const std::string& name, const MapSurfaces* surfaces)
{
    Picture pic;
    pic.map = map;
    if (surfaces)
        plan_fills(pic, *surfaces);
    plan_picture(pic);
    draw_head(pic, name);
    draw_floors(pic);
    draw_openings(pic);
    draw_walls(pic);
    draw_labels(pic);
    draw_start(pic);
    draw_scale(pic);
    draw_legend(pic);
    pic.svg.out << "</svg>\n";
    return pic.svg.out.str();
}
