// The edit model: a map file's bytes, edited number by number.
//
// An edit works on a plan: the text's lines (each with its line end), where each
// sector, wall and the start line stand among them, and the map the edit means to
// leave. The edit changes the plan's map and inserts or removes lines; then every
// number of every data line whose value differs from the plan's map is written
// again in place, and only those. The text that gives is loaded with the viewer's
// loader and must give back exactly the plan's map before the edit is made.
#include "core/map_document.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <string_view>

#include <glm/geometric.hpp>

#include "core/file_write.h"
#include "core/outline.h"

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
constexpr int kDataFields = 5;

// How far off a wall's line a point may lie and still be on it, and how far from
// an end a point must be to be between the ends: fractions of the wall's length.
constexpr double kOnLineTolerance = 1e-6;

// A run of bytes in a line: [begin, end).
struct Span {
    std::size_t begin;
    std::size_t end;
};

enum class FieldKind { integer, count, number };

constexpr FieldKind kSectorFields[kDataFields] = {FieldKind::integer, FieldKind::count, FieldKind::count,
                                                  FieldKind::number, FieldKind::number};
constexpr FieldKind kWallFields[kDataFields] = {FieldKind::number, FieldKind::number, FieldKind::number,
                                                FieldKind::number, FieldKind::integer};

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::size_t skip_space(const std::string& line, std::size_t at)
{
    while (at < line.size() && is_space(line[at]))
        ++at;
    return at;
}

// Where the field that starts at from ends, read as the loader's scan reads it;
// from itself when nothing converts.
std::size_t field_end(const std::string& line, std::size_t from, FieldKind kind)
{
    const char* begin = line.c_str() + from;
    char* end = nullptr;
    switch (kind) {
    case FieldKind::integer:
        (void)std::strtol(begin, &end, 10);
        break;
    case FieldKind::count:
        (void)std::strtoull(begin, &end, 10);
        break;
    case FieldKind::number:
        (void)std::strtof(begin, &end);
        break;
    }
    return static_cast<std::size_t>(end - line.c_str());
}

// The spans of the five numbers of a data line; false when they are not all there.
bool data_spans(const std::string& line, const FieldKind (&kinds)[kDataFields], Span (&spans)[kDataFields])
{
    std::size_t at = 0;
    for (int i = 0; i < kDataFields; ++i) {
        at = skip_space(line, at);
        const std::size_t end = field_end(line, at, kinds[i]);
        if (end == at)
            return false;
        spans[i] = Span{at, end};
        at = end;
    }
    return true;
}

// The spans of a start line's numbers after its keyword, at most three.
std::vector<Span> start_spans(const std::string& line)
{
    std::vector<Span> spans;
    std::size_t at = skip_space(line, 0) + std::strlen("start");
    for (;;) {
        at = skip_space(line, at);
        if (at >= line.size() || line[at] == '#' || spans.size() == 3)
            return spans;
        const std::size_t end = field_end(line, at, FieldKind::number);
        if (end == at)
            return spans;
        spans.push_back(Span{at, end});
        at = end;
    }
}

// A number as the shortest text that reads back as it; zero is "0", never "-0".
std::string number_text(float v) { return format_number(v == 0.0f ? 0.0f : v); }

// The line end of a line: "\r\n", "\n", or nothing for a last line without one.
std::string line_end_of(const std::string& line)
{
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0)
        return "\r\n";
    if (!line.empty() && line.back() == '\n')
        return "\n";
    return "";
}

// The lines of a text as an edit rewrites them, each with its line feed: a line
// stays a view of the text until it is asked for (operator[]), and is then a
// string of its own, so that an edit of a large level costs the lines it touches,
// not a string for every line. The text must outlive the list; a line asked for
// stays where it is while the list lives.
class LineList {
public:
    explicit LineList(std::string_view text) : text_(text)
    {
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t feed = text.find('\n', at);
            const std::size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
            entries_.push_back(Entry{at, end - at, kInText});
            at = end;
        }
    }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    std::string& operator[](std::size_t i) const
    {
        Entry& e = entries_[i];
        if (e.own == kInText) {
            own_.emplace_back(text_.substr(e.at, e.length));
            e.own = own_.size() - 1;
        }
        return own_[e.own];
    }
    std::string& back() const { return (*this)[size() - 1]; }
    // Insert line before line at (at == size(): at the end).
    void insert(std::size_t at, std::string line)
    {
        own_.push_back(std::move(line));
        entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), Entry{0, 0, own_.size() - 1});
    }
    void erase(std::size_t at) { entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at)); }
    std::string joined() const
    {
        std::size_t bytes = 0;
        for (const Entry& e : entries_)
            bytes += e.own == kInText ? e.length : own_[e.own].size();
        std::string all;
        all.reserve(bytes);
        // Lines that follow each other in the text go in one piece.
        std::size_t run_at = 0, run_length = 0;
        for (const Entry& e : entries_) {
            if (e.own == kInText && e.at == run_at + run_length) {
                run_length += e.length;
                continue;
            }
            all.append(text_.substr(run_at, run_length));
            run_at = e.at;
            run_length = 0;
            if (e.own == kInText)
                run_length = e.length;
            else
                all += own_[e.own];
        }
        all.append(text_.substr(run_at, run_length));
        return all;
    }

private:
    static constexpr std::size_t kInText = static_cast<std::size_t>(-1);
    struct Entry {
        std::size_t at;      // of the line in text_, while own is kInText
        std::size_t length;  // bytes of it there
        std::size_t own;     // its string in own_, or kInText
    };
    std::string_view text_;
    mutable std::vector<Entry> entries_;
    mutable std::deque<std::string> own_;  // the lines asked for or inserted
};

// Which section header a line is, by the loader's rule.
enum class Header { none, sectors, walls };

Header header_of(const std::string& line)
{
    const std::size_t at = skip_space(line, 0);
    if (at >= line.size() || line[at] != '[')
        return Header::none;
    if (line.find("[SECTOR]", at) != std::string::npos)
        return Header::sectors;
    if (line.find("[WALL]", at) != std::string::npos)
        return Header::walls;
    return Header::none;
}

std::string point_text(glm::vec2 p) { return "(" + number_text(p.x) + ", " + number_text(p.y) + ")"; }

std::string sectors_of(std::size_t num_sectors)
{
    if (num_sectors <= 1)
        return "the map has no sectors";
    return num_sectors == 2 ? "the map has sector 1 only"
                            : "the map has sectors 1 to " + std::to_string(num_sectors - 1);
}

bool same_point(glm::vec2 a, glm::vec2 b) { return a.x == b.x && a.y == b.y; }

bool finite_point(glm::vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool run_holds(const Sector& s, std::size_t k) { return k >= s.wall_start && k - s.wall_start < s.wall_count; }

// Where p lies along the segment a to b: 0 at a, 1 at b; and whether it lies on
// the segment's line.
struct OnLine {
    double t;
    bool on_line;
};

OnLine place_on_segment(glm::dvec2 a, glm::dvec2 b, glm::dvec2 p)
{
    const glm::dvec2 d = b - a;
    const double length2 = glm::dot(d, d);
    if (length2 == 0.0)
        return OnLine{0.0, false};
    const glm::dvec2 r = p - a;
    const double cross = d.x * r.y - d.y * r.x;
    return OnLine{glm::dot(r, d) / length2, std::fabs(cross) <= kOnLineTolerance * length2};
}

}  // namespace

//
// snap_to_grid
// The grid point nearest p.
//
glm::vec2 snap_to_grid(glm::vec2 p, float grid)
{
    // Adding zero turns a -0 (a point just below zero) into 0.
    return glm::vec2(std::round(p.x / grid) * grid + 0.0f, std::round(p.y / grid) * grid + 0.0f);
}

//
// split_point
// Where a click at near splits the wall: a grid point on it, or the click's foot.
//
glm::vec2 split_point(const Wall& wall, glm::vec2 near, float grid)
{
    const glm::dvec2 a(wall.p1), b(wall.p2);
    const glm::dvec2 d = b - a;
    const double length2 = glm::dot(d, d);
    if (length2 == 0.0)
        return wall.p1;
    const double t = std::clamp(glm::dot(glm::dvec2(near) - a, d) / length2, 0.0, 1.0);
    const glm::vec2 foot(a + d * t);
    const glm::vec2 snapped = snap_to_grid(foot, grid);
    const OnLine on = place_on_segment(a, b, glm::dvec2(snapped));
    if (on.on_line && on.t > 0.0 && on.t < 1.0 && !same_point(snapped, wall.p1) && !same_point(snapped, wall.p2))
        return snapped;
    return foot;
}

//
// sector_of_wall
// The first sector whose run holds wall k; 0 for none.
//
std::size_t sector_of_wall(const MapTables& map, std::size_t k)
{
    for (std::size_t i = 1; i < map.num_sectors; ++i)
        if (run_holds(map.sectors[i], k))
            return i;
    return 0;
}

namespace {

// Whether two sectors (walls) hold the same numbers, bit for bit: a line read as
// one of them needs nothing written to read as the other.
bool same_sector(const Sector& a, const Sector& b)
{
    return a.id == b.id && a.wall_start == b.wall_start && a.wall_count == b.wall_count &&
           std::memcmp(&a.floor_height, &b.floor_height, sizeof(float)) == 0 &&
           std::memcmp(&a.ceil_height, &b.ceil_height, sizeof(float)) == 0;
}

bool same_wall(const Wall& a, const Wall& b)
{
    return std::memcmp(&a.p1, &b.p1, sizeof a.p1) == 0 && std::memcmp(&a.p2, &b.p2, sizeof a.p2) == 0 &&
           a.portal == b.portal;
}

}  // namespace

// The text being edited and the map it is meant to give. Line indices count from 0.
struct MapDocument::Plan {
    explicit Plan(std::string_view text) : lines(text) {}

    LineList lines;
    std::vector<std::size_t> sector_line;  // per slot (slot 0 unused): its line
    std::vector<std::size_t> wall_line;    // per wall: its line
    std::size_t start_line = kNone;        // the start line that is read
    std::vector<Sector> sectors;           // per slot, slot 0 unused
    std::vector<Wall> walls;
    MapStart start{};
    std::string line_end;  // the file's own, for lines that have none to copy
    // The level the plan was made from, and whether a line has come or gone since:
    // while none has, a sector or wall equal to the one read from its line needs
    // no writing.
    const Level* read = nullptr;
    bool lines_moved = false;


    // Shift every line index at or past at by delta (+1 or -1).
    void shift_lines(std::size_t at, int delta)
    {
        lines_moved = true;
        const auto shift = [&](std::size_t& line) {
            if (line != kNone && line >= at)
                line = static_cast<std::size_t>(static_cast<long long>(line) + delta);
        };
        for (std::size_t& line : sector_line)
            shift(line);
        for (std::size_t& line : wall_line)
            shift(line);
        shift(start_line);
    }

    // Insert a line before line at (at == lines.size(): at the end). A last line
    // without a line end gets one, and the new line, now last, goes without.
    void insert_line(std::size_t at, std::string text)
    {
        if (at == lines.size() && at > 0 && line_end_of(lines[at - 1]).empty()) {
            const std::string end = line_end_of(text);
            lines[at - 1] += end.empty() ? line_end : end;
            text.resize(text.size() - end.size());
        }
        shift_lines(at, +1);
        lines.insert(at, std::move(text));
    }

    // Remove line at, whose index no sector, wall or start refers to any longer. When
    // it was the last line and had no line end, the new last line loses its own.
    void erase_line(std::size_t at)
    {
        const bool last_without_end = at + 1 == lines.size() && line_end_of(lines[at]).empty();
        lines.erase(at);
        shift_lines(at + 1, -1);
        if (last_without_end && !lines.empty()) {
            std::string& last = lines.back();
            last.resize(last.size() - line_end_of(last).size());
        }
    }

    // A new data line with these fields, in the style of the line tmpl (its
    // indentation, the white space between its numbers, its line end) or of single
    // spaces when there is none. With keep_fields, the words after tmpl's fifth
    // number, up to a comment, go on the new line too.
    std::string compose(const std::string* tmpl, const FieldKind (&kinds)[kDataFields],
                        const std::string (&fields)[kDataFields], bool keep_fields) const
    {
        Span spans[kDataFields];
        if (!tmpl || !data_spans(*tmpl, kinds, spans)) {
            std::string line;
            for (int i = 0; i < kDataFields; ++i)
                line += (i ? " " : "") + fields[i];
            return line + line_end;
        }
        std::string line = tmpl->substr(0, spans[0].begin);
        for (int i = 0; i < kDataFields; ++i) {
            if (i)
                line += tmpl->substr(spans[i - 1].end, spans[i].begin - spans[i - 1].end);
            line += fields[i];
        }
        const std::string end = line_end_of(*tmpl);
        if (keep_fields) {
            std::string rest = tmpl->substr(spans[4].end, tmpl->size() - end.size() - spans[4].end);
            rest = rest.substr(0, rest.find('#'));
            while (!rest.empty() && is_space(rest.back()))
                rest.pop_back();
            line += rest;
        }
        return line + (end.empty() ? line_end : end);
    }

    std::string sector_text(const std::string* tmpl, const Sector& s) const
    {
        const std::string fields[kDataFields] = {std::to_string(s.id), std::to_string(s.wall_start),
                                                 std::to_string(s.wall_count), number_text(s.floor_height),
                                                 number_text(s.ceil_height)};
        return compose(tmpl, kSectorFields, fields, false);
    }

    std::string wall_text(const std::string* tmpl, const Wall& w, bool keep_fields) const
    {
        const std::string fields[kDataFields] = {number_text(w.p1.x), number_text(w.p1.y), number_text(w.p2.x),
                                                 number_text(w.p2.y), std::to_string(w.portal)};
        return compose(tmpl, kWallFields, fields, keep_fields);
    }

    // The line of the last wall, or null when there is none.
    const std::string* last_wall_line() const
    {
        return walls.empty() ? nullptr : &lines[*std::max_element(wall_line.begin(), wall_line.end())];
    }

    // Split wall k at p: it ends at p, and a new wall on the next line runs on to
    // its old end. Runs after it move up one; runs that hold it grow by one.
    void split(std::size_t k, glm::vec2 p)
    {
        Wall rest = walls[k];
        rest.p1 = p;
        walls[k].p2 = p;
        const std::size_t line = wall_line[k] + 1;
        insert_line(line, wall_text(&lines[wall_line[k]], rest, true));
        walls.insert(walls.begin() + static_cast<std::ptrdiff_t>(k + 1), rest);
        wall_line.insert(wall_line.begin() + static_cast<std::ptrdiff_t>(k + 1), line);
        for (std::size_t i = 1; i < sectors.size(); ++i) {
            Sector& s = sectors[i];
            if (s.wall_start > k)
                ++s.wall_start;
            else if (run_holds(s, k))
                ++s.wall_count;
        }
    }

    // Where a new line of a section goes: after the last data line of that kind,
    // else after the last header of the section; npos when the file has neither.
    std::size_t section_end(const std::vector<std::size_t>& data_lines, Header header) const
    {
        std::size_t last = kNone;
        for (std::size_t line : data_lines)
            if (line != kNone && (last == kNone || line > last))
                last = line;
        if (last != kNone)
            return last + 1;
        for (std::size_t i = lines.size(); i-- > 0;)
            if (header_of(lines[i]) == header)
                return i + 1;
        return kNone;
    }

    // Insert a data line at the end of its section, beginning the section at the
    // end of the file when it has none. Returns the line's index.
    std::size_t append_to_section(const std::vector<std::size_t>& data_lines, Header header, std::string text)
    {
        std::size_t at = section_end(data_lines, header);
        if (at == kNone) {
            insert_line(lines.size(), std::string(header == Header::sectors ? "[SECTOR]" : "[WALL]") + line_end);
            at = lines.size();
        }
        insert_line(at, std::move(text));
        return at;
    }

    // Write each number of a data line again where its value differs from the plan's;
    // text(i) is the text of number i, made only for a number that is written.
    template <class Text>
    void sync_line(std::string& line, const FieldKind (&kinds)[kDataFields], const double (&values)[kDataFields],
                   const Text& text)
    {
        Span spans[kDataFields];
        if (!data_spans(line, kinds, spans))
            return;  // never for a line the loader read; the read-back check refuses the edit
        for (int i = kDataFields; i-- > 0;) {
            const char* have = line.c_str() + spans[i].begin;
            bool same = false;
            switch (kinds[i]) {
            case FieldKind::integer:
                same = static_cast<double>(std::strtol(have, nullptr, 10)) == values[i];
                break;
            case FieldKind::count:
                same = static_cast<double>(std::strtoull(have, nullptr, 10)) == values[i];
                break;
            case FieldKind::number:
                same = static_cast<double>(std::strtof(have, nullptr)) == values[i];
                break;
            }
            if (!same)
                line.replace(spans[i].begin, spans[i].end - spans[i].begin, text(i));
        }
    }

    // Bring every data line and the start line to the plan's map.
    void sync()
    {
        const bool as_read = read && !lines_moved && sectors.size() == read->num_sectors() &&
                             walls.size() == read->num_walls();
        for (std::size_t i = 1; i < sectors.size(); ++i) {
            const Sector& s = sectors[i];
            if (as_read && same_sector(s, read->sectors[i]))
                continue;
            const double values[kDataFields] = {double(s.id), double(s.wall_start), double(s.wall_count),
                                                double(s.floor_height), double(s.ceil_height)};
            sync_line(lines[sector_line[i]], kSectorFields, values, [&](int field) {
                switch (field) {
                case 0: return std::to_string(s.id);
                case 1: return std::to_string(s.wall_start);
                case 2: return std::to_string(s.wall_count);
                case 3: return number_text(s.floor_height);
                default: return number_text(s.ceil_height);
                }
            });
        }
        for (std::size_t k = 0; k < walls.size(); ++k) {
            const Wall& w = walls[k];
            if (as_read && same_wall(w, read->walls[k]))
                continue;
            const double values[kDataFields] = {double(w.p1.x), double(w.p1.y), double(w.p2.x), double(w.p2.y),
                                                double(w.portal)};
            sync_line(lines[wall_line[k]], kWallFields, values, [&](int field) {
                switch (field) {
                case 0: return number_text(w.p1.x);
                case 1: return number_text(w.p1.y);
                case 2: return number_text(w.p2.x);
                case 3: return number_text(w.p2.y);
                default: return std::to_string(w.portal);
                }
            });
        }
        if (start_line != kNone)
            sync_start(lines[start_line]);
    }

    void sync_start(std::string& line)
    {
        const std::vector<Span> spans = start_spans(line);
        if (spans.size() < 2)
            return;
        if (spans.size() == 3) {
            if (std::strtof(line.c_str() + spans[2].begin, nullptr) != start.yaw)
                line.replace(spans[2].begin, spans[2].end - spans[2].begin, number_text(start.yaw));
        } else if (start.yaw != kDefaultStartYaw)
            line.insert(spans[1].end, " " + number_text(start.yaw));
        const float values[2] = {start.point.y, start.point.x};
        for (int i = 0; i < 2; ++i) {
            const Span& span = spans[static_cast<std::size_t>(1 - i)];
            if (std::strtof(line.c_str() + span.begin, nullptr) != values[i])
                line.replace(span.begin, span.end - span.begin, number_text(values[i]));
        }
    }

    std::string joined() const { return lines.joined(); }

    // Whether level holds exactly the plan's map.
    bool matches(const Level& level) const
    {
        if (level.num_sectors() != sectors.size() || level.num_walls() != walls.size())
            return false;
        for (std::size_t i = 1; i < sectors.size(); ++i) {
            const Sector& a = level.sectors[i];
            const Sector& b = sectors[i];
            if (a.id != b.id || a.wall_start != b.wall_start || a.wall_count != b.wall_count ||
                a.floor_height != b.floor_height || a.ceil_height != b.ceil_height)
                return false;
        }
        for (std::size_t k = 0; k < walls.size(); ++k) {
            const Wall& a = level.walls[k];
            const Wall& b = walls[k];
            if (!same_point(a.p1, b.p1) || !same_point(a.p2, b.p2) || a.portal != b.portal)
                return false;
        }
        return same_point(level.start.point, start.point) && level.start.yaw == start.yaw;
    }
};

MapDocument::Plan MapDocument::plan() const
{
    Plan p(text_);
    p.line_end = "\n";
    for (std::size_t i = 0; i < p.lines.size(); ++i) {
        const std::string end = line_end_of(p.lines[i]);
        if (!end.empty()) {
            p.line_end = end;
            break;
        }
    }
    const MapSourceLines& lines = level_.lines;
    p.sector_line.assign(level_.num_sectors(), kNone);
    p.sectors = level_.sectors;
    for (std::size_t i = 1; i < level_.num_sectors(); ++i)
        p.sector_line[i] = lines.sector_line[i] - 1;
    p.walls = level_.walls;
    p.wall_line.reserve(level_.num_walls());
    for (std::size_t k = 0; k < level_.num_walls(); ++k)
        p.wall_line.push_back(lines.wall_line[k] - 1);
    p.start_line = lines.start_line ? lines.start_line - 1 : kNone;
    p.start = level_.start;
    p.read = &level_;
    return p;
}

EditResult MapDocument::refuse(std::string reason) const
{
    EditResult result;
    result.reason = std::move(reason);
    return result;
}

std::string MapDocument::unloaded_reason() const
{
    return "the map does not load: fix its errors first";
}

//
// load_text
// The level of text_, its checks and surfaces with it.
//
void MapDocument::load_text()
{
    level_ = make_level(text_, level_.name);
    last_change_ = LevelChange{};
}

//
// commit
// Make the edit the plan holds, if its text loads back as the plan's map.
//
EditResult MapDocument::commit(Plan& p)
{
    p.sync();
    std::string text = p.joined();
    if (text == text_)
        return refuse("the edit changes nothing");

    // Most edits change a few numbers of a few lines: the level is then brought up
    // to date in place, as making it again would give it.
    LevelChange change;
    const bool in_place = update_level(level_, text_, text, change);
    Level level = in_place ? Level{} : make_level(text, level_.name);
    const Level& next = in_place ? level_ : level;
    if (!next.loaded() || !p.matches(next)) {
        std::string reason = "the edit would not read back as made";
        if (!next.loaded()) {
            const std::vector<MapDiagnostic>& errors = next.checks;
            reason = "the map would not load: " + (errors.empty() ? std::string("error ") + std::to_string(next.result)
                                                                  : errors.front().text);
        }
        if (in_place && !update_level(level_, text, text_, change))
            load_text();
        return refuse(reason);
    }

    history_bytes_ += text_.size();
    undo_.push_back(std::move(text_));
    for (const std::string& undone : redo_)
        history_bytes_ -= undone.size();
    redo_.clear();
    text_ = std::move(text);
    if (!in_place)
        level_ = std::move(level);
    last_change_ = std::move(change);
    EditResult made;
    made.made = true;
    made.report = level_.checks;
    made.note = keep_history_within_limit();
    return made;
}

int MapDocument::open_text(std::string text)
{
    text_ = std::move(text);
    saved_text_ = text_;
    saved_unknown_ = false;
    open_failed_ = false;
    clear_history();
    load_text();
    return level_.result;
}

int MapDocument::open_file(const std::string& path)
{
    std::string bytes;
    const int result = read_map_file(path.c_str(), bytes);
    level_.name = path;
    if (result != MAP_LOADED) {
        const int saved_errno = errno;
        open_text("");
        level_.result = result;
        level_.checks.clear();
        level_.diagnostics.clear();
        open_failed_ = true;
        errno = saved_errno;
        return result;
    }
    return open_text(std::move(bytes));
}

//
// change_height
// Move a floor or a ceiling up or down.
//
EditResult MapDocument::change_height(std::size_t sector, Flat flat, float delta)
{
    if (!loaded())
        return refuse(unloaded_reason());
    if (sector < 1 || sector >= level_.num_sectors())
        return refuse("sector " + std::to_string(sector) + " does not exist (" + sectors_of(level_.num_sectors()) + ")");
    if (!std::isfinite(delta))
        return refuse("a height moves by a finite step");
    Plan p = plan();
    float& height = flat == Flat::floor ? p.sectors[sector].floor_height : p.sectors[sector].ceil_height;
    height += delta;
    return commit(p);
}

//
// set_start
// Put the start at a point, looking along yaw.
//
EditResult MapDocument::set_start(glm::vec2 point, float yaw)
{
    if (!loaded())
        return refuse(unloaded_reason());
    if (!finite_point(point) || !std::isfinite(yaw))
        return refuse("the start needs finite numbers");
    Plan p = plan();
    p.start = MapStart{point, yaw};
    if (p.start_line == kNone) {
        const std::string line = "start " + number_text(point.x) + " " + number_text(point.y) + " " +
                                 number_text(yaw);
        if (level_.lines.bad_start_line) {
            // The start line the loader ignores gives way to one it reads.
            std::string& bad = p.lines[level_.lines.bad_start_line - 1];
            const std::string end = line_end_of(bad);
            bad = line + end;
            p.start_line = level_.lines.bad_start_line - 1;
        } else {
            // Before the first section header, where the loader reads a start line.
            std::size_t at = p.lines.size();
            for (std::size_t i = 0; i < p.lines.size(); ++i) {
                if (header_of(p.lines[i]) != Header::none) {
                    at = i;
                    break;
                }
            }
            p.insert_line(at, line + p.line_end);
            p.start_line = at;
        }
    }
    return commit(p);
}

//
// move_corner
// Move every wall end at a point to a grid point.
//
EditResult MapDocument::move_corner(glm::vec2 from, glm::vec2 to, float grid)
{
    if (!loaded())
        return refuse(unloaded_reason());
    if (!(grid > 0.0f) || !std::isfinite(grid))
        return refuse("the grid must be a positive size");
    if (!finite_point(to))
        return refuse("a corner moves to finite numbers");
    const glm::vec2 target = snap_to_grid(to, grid);
    Plan p = plan();
    bool found = false;
    for (Wall& w : p.walls) {
        if (same_point(w.p1, from)) {
            w.p1 = target;
            found = true;
        }
        if (same_point(w.p2, from)) {
            w.p2 = target;
            found = true;
        }
    }
    if (!found)
        return refuse("no wall ends at " + point_text(from));
    if (same_point(from, target))
        return refuse("the corner is already at " + point_text(target));
    return commit(p);
}

//
// split_wall
// Split a wall, and the other side of an opening, at a point on it.
//
EditResult MapDocument::split_wall(std::size_t wall, glm::vec2 at)
{
    if (!loaded())
        return refuse(unloaded_reason());
    if (wall >= level_.num_walls())
        return refuse("wall " + std::to_string(wall) + " does not exist (the map has " +
                      std::to_string(level_.num_walls()) + " walls)");
    const Wall& w = level_.walls[wall];
    const std::string name = "wall " + std::to_string(wall);
    if (!finite_point(at))
        return refuse(name + " is split at finite numbers");
    const OnLine on = place_on_segment(glm::dvec2(w.p1), glm::dvec2(w.p2), glm::dvec2(at));
    if (!on.on_line || !(on.t > 0.0 && on.t < 1.0) || same_point(at, w.p1) || same_point(at, w.p2))
        return refuse(point_text(at) + " is not between the ends of " + name);

    // The other side of an opening: the reversed wall in the neighbour's run.
    std::size_t other = kNone;
    if (w.portal > 0) {
        const Sector& n = level_.sectors[w.portal];
        for (std::size_t k = n.wall_start; k < n.wall_start + n.wall_count; ++k) {
            const Wall& m = level_.walls[k];
            if (k != wall && same_point(m.p1, w.p2) && same_point(m.p2, w.p1)) {
                other = k;
                break;
            }
        }
    }
    Plan p = plan();
    // The later wall first, so that the earlier keeps its number.
    if (other != kNone && other > wall) {
        p.split(other, at);
        p.split(wall, at);
    } else {
        p.split(wall, at);
        if (other != kNone)
            p.split(other, at);
    }
    return commit(p);
}

//
// add_sector
// A new sector from an outline, opening onto the walls it shares.
//
EditResult MapDocument::add_sector(const std::vector<glm::vec2>& corners, float floor, float ceiling)
{
    if (!loaded())
        return refuse(unloaded_reason());
    if (!std::isfinite(floor) || !std::isfinite(ceiling))
        return refuse("a sector's heights are finite numbers");
    for (glm::vec2 c : corners)
        if (!finite_point(c))
            return refuse("a sector's corners are finite numbers");
    std::vector<glm::dvec2> outline(corners.begin(), corners.end());
    const OutlineShape shape = check_outline_shape(outline);
    if (corners.size() < 3 || shape.fault == OutlineFault::no_area)
        return refuse("a sector needs at least 3 corners that are not on one line");
    if (shape.fault == OutlineFault::crosses || shape.fault == OutlineFault::doubles_back)
        return refuse("the outline crosses itself");

    // The solid walls of other sectors that a side of the outline runs along.
    struct Shared {
        std::size_t wall;
        std::size_t side;
        bool same_way;
    };
    const auto shared_walls = [&](const std::vector<glm::vec2>& poly) {
        std::vector<Shared> shared;
        for (std::size_t k = 0; k < level_.num_walls(); ++k) {
            const Wall& w = level_.walls[k];
            if (w.portal != 0 || sector_of_wall(level_.tables(), k) == 0 || same_point(w.p1, w.p2))
                continue;
            for (std::size_t s = 0; s < poly.size(); ++s) {
                const glm::dvec2 a(poly[s]), b(poly[(s + 1) % poly.size()]);
                const OnLine c = place_on_segment(a, b, glm::dvec2(w.p1));
                const OnLine d = place_on_segment(a, b, glm::dvec2(w.p2));
                if (!c.on_line || !d.on_line)
                    continue;
                const double lo = std::max(0.0, std::min(c.t, d.t));
                const double hi = std::min(1.0, std::max(c.t, d.t));
                if (hi - lo > kOnLineTolerance)
                    shared.push_back(Shared{k, s, d.t > c.t});
            }
        }
        return shared;
    };

    // Run against the first wall shared; with none, the way the first sector runs.
    std::vector<glm::vec2> poly = corners;
    const std::vector<Shared> first_look = shared_walls(poly);
    const auto signed_area = [](const std::vector<glm::dvec2>& c) {
        double area = 0.0;
        for (std::size_t i = 0; i < c.size(); ++i) {
            const glm::dvec2 a = c[i], b = c[(i + 1) % c.size()];
            area += a.x * b.y - b.x * a.y;
        }
        return area;
    };
    bool reverse = false;
    if (!first_look.empty())
        reverse = first_look.front().same_way;
    else if (level_.num_sectors() > 1 && level_.sectors[1].wall_count >= 3)
        reverse = (signed_area(sector_corners(level_.tables(), level_.sectors[1])) > 0.0) != (signed_area(outline) > 0.0);
    if (reverse)
        std::reverse(poly.begin(), poly.end());

    // Corners where a shared wall ends part-way along a side.
    const std::vector<Shared> shared = shared_walls(poly);
    std::vector<glm::vec2> sides;
    for (std::size_t s = 0; s < poly.size(); ++s) {
        const glm::dvec2 a(poly[s]), b(poly[(s + 1) % poly.size()]);
        std::vector<std::pair<double, glm::vec2>> cuts;
        for (const Shared& sh : shared) {
            if (sh.side != s)
                continue;
            for (glm::vec2 end : {level_.walls[sh.wall].p1, level_.walls[sh.wall].p2}) {
                const double t = place_on_segment(a, b, glm::dvec2(end)).t;
                if (t > kOnLineTolerance && t < 1.0 - kOnLineTolerance)
                    cuts.emplace_back(t, end);
            }
        }
        std::sort(cuts.begin(), cuts.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        sides.push_back(poly[s]);
        for (const auto& cut : cuts)
            if (!same_point(cut.second, sides.back()))
                sides.push_back(cut.second);
    }

    // Corners of the outline part-way along a shared wall: where that wall splits.
    std::vector<std::pair<std::size_t, std::vector<std::pair<double, glm::vec2>>>> splits;
    for (const Shared& sh : shared) {
        if (!splits.empty() && splits.back().first == sh.wall)
            continue;
        const Wall& w = level_.walls[sh.wall];
        std::vector<std::pair<double, glm::vec2>> cuts;
        for (glm::vec2 c : sides) {
            const OnLine on = place_on_segment(glm::dvec2(w.p1), glm::dvec2(w.p2), glm::dvec2(c));
            if (on.on_line && on.t > kOnLineTolerance && on.t < 1.0 - kOnLineTolerance &&
                std::none_of(cuts.begin(), cuts.end(), [&](const auto& x) { return same_point(x.second, c); }))
                cuts.emplace_back(on.t, c);
        }
        std::sort(cuts.begin(), cuts.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
        splits.emplace_back(sh.wall, std::move(cuts));
    }

    Plan p = plan();
    // Later walls first, each at its farthest cut first, so earlier numbers hold.
    std::sort(splits.begin(), splits.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
    for (const auto& [k, cuts] : splits)
        for (const auto& cut : cuts)
            p.split(k, cut.second);

    const std::size_t slot = p.sectors.size();
    Sector sector{static_cast<int>(slot), floor, ceiling, p.walls.size(), sides.size()};
    std::vector<Wall> walls;
    for (std::size_t s = 0; s < sides.size(); ++s) {
        Wall w{sides[s], sides[(s + 1) % sides.size()], 0};
        for (std::size_t k = 0; k < p.walls.size(); ++k) {
            Wall& old = p.walls[k];
            if (old.portal == 0 && same_point(old.p1, w.p2) && same_point(old.p2, w.p1)) {
                for (std::size_t i = 1; i < p.sectors.size(); ++i) {
                    if (run_holds(p.sectors[i], k)) {
                        old.portal = static_cast<int>(slot);
                        w.portal = static_cast<int>(i);
                        break;
                    }
                }
                if (w.portal)
                    break;
            }
        }
        walls.push_back(w);
    }

    const std::string* sector_tmpl = slot > 1 ? &p.lines[p.sector_line[slot - 1]] : nullptr;
    std::string sector_line = p.sector_text(sector_tmpl, sector);
    p.sector_line.push_back(p.append_to_section(p.sector_line, Header::sectors, std::move(sector_line)));
    p.sectors.push_back(sector);
    for (const Wall& w : walls) {
        std::string line = p.wall_text(p.last_wall_line(), w, false);
        p.wall_line.push_back(p.append_to_section(p.wall_line, Header::walls, std::move(line)));
        p.walls.push_back(w);
    }
    return commit(p);
}

//
// delete_sector
// Take a sector and its walls out; openings into it become solid.
//
EditResult MapDocument::delete_sector(std::size_t sector)
{
    if (!loaded())
        return refuse(unloaded_reason());
    if (sector < 1 || sector >= level_.num_sectors())
        return refuse("sector " + std::to_string(sector) + " does not exist (" + sectors_of(level_.num_sectors()) + ")");

    Plan p = plan();
    const Sector gone = p.sectors[sector];
    std::vector<bool> removed(p.walls.size(), false);
    for (std::size_t k = gone.wall_start; k < gone.wall_start + gone.wall_count; ++k) {
        bool elsewhere = false;
        for (std::size_t i = 1; i < p.sectors.size(); ++i)
            elsewhere = elsewhere || (i != sector && run_holds(p.sectors[i], k));
        removed[k] = !elsewhere;
    }

    std::vector<std::size_t> doomed_lines{p.sector_line[sector]};
    std::vector<std::size_t> removed_before(p.walls.size() + 1, 0);
    std::vector<Wall> walls;
    std::vector<std::size_t> wall_line;
    for (std::size_t k = 0; k < p.walls.size(); ++k) {
        removed_before[k + 1] = removed_before[k] + (removed[k] ? 1 : 0);
        if (removed[k]) {
            doomed_lines.push_back(p.wall_line[k]);
            continue;
        }
        Wall w = p.walls[k];
        if (w.portal == static_cast<int>(sector))
            w.portal = 0;
        else if (w.portal > static_cast<int>(sector))
            --w.portal;
        walls.push_back(w);
        wall_line.push_back(p.wall_line[k]);
    }
    p.walls = std::move(walls);
    p.wall_line = std::move(wall_line);
    p.sectors.erase(p.sectors.begin() + static_cast<std::ptrdiff_t>(sector));
    p.sector_line.erase(p.sector_line.begin() + static_cast<std::ptrdiff_t>(sector));
    for (std::size_t i = 1; i < p.sectors.size(); ++i) {
        Sector& s = p.sectors[i];
        s.wall_start -= removed_before[std::min(s.wall_start, removed_before.size() - 1)];
    }
    std::sort(doomed_lines.rbegin(), doomed_lines.rend());
    for (std::size_t line : doomed_lines)
        p.erase_line(line);
    return commit(p);
}

//
// set_field, remove_field
// One key=value word of a data line, written, replaced or taken off in place.
//
EditResult MapDocument::set_field(FieldLine kind, std::size_t index, const std::string& key, const std::string& value)
{
    return edit_field(kind, index, key, &value);
}

EditResult MapDocument::remove_field(FieldLine kind, std::size_t index, const std::string& key)
{
    return edit_field(kind, index, key, nullptr);
}

EditResult MapDocument::edit_field(FieldLine kind, std::size_t index, const std::string& key,
                                   const std::string* value)
{
    if (!loaded())
        return refuse(unloaded_reason());
    const bool sector = kind == FieldLine::sector;
    const std::string name = (sector ? "sector " : "wall ") + std::to_string(index);
    if (sector ? (index < 1 || index >= level_.num_sectors()) : index >= level_.num_walls())
        return refuse(name + " does not exist (" +
                      (sector ? sectors_of(level_.num_sectors())
                              : "the map has " + std::to_string(level_.num_walls()) + " walls") +
                      ")");
    // The field reader is the judge of a key and its value: what it warns of is refused.
    const LineFields check = parse_line_fields(kind, (" " + key + "=" + (value ? *value : "x")).c_str());
    const bool key_known = check.warnings.empty() || check.warnings[0].rfind("unknown key", 0) != 0;
    if (key.empty() || key.find_first_of("=# \t\r\n") != std::string::npos || !key_known)
        return refuse(name + ": unknown key '" + key + "'");
    if (value && (value->empty() || value->find_first_of("# \t\r\n") != std::string::npos))
        return refuse(name + ": the value of " + key + " is one word");
    if (value && !check.warnings.empty())
        return refuse(name + ": " + (key == "light" ? "a light is a number from 0 to 1, not '" + *value + "'"
                                                    : check.warnings[0]));

    Plan p = plan();
    std::string& line = p.lines[sector ? p.sector_line[index] : p.wall_line[index]];
    Span spans[kDataFields];
    if (!data_spans(line, sector ? kSectorFields : kWallFields, spans))
        return refuse(name + ": its line has no five numbers");
    const std::size_t end = line.size() - line_end_of(line).size();
    std::size_t stop = line.find('#', spans[4].end);
    if (stop == std::string::npos || stop > end)
        stop = end;

    // The words after the numbers, up to the comment.
    std::vector<Span> words;
    for (std::size_t at = skip_space(line, spans[4].end); at < stop; at = skip_space(line, at)) {
        std::size_t to = at;
        while (to < stop && !is_space(line[to]))
            ++to;
        words.push_back(Span{at, to});
        at = to;
        if (at >= stop)
            break;
    }
    const std::string prefix = key + "=";
    std::vector<Span> matches;
    for (const Span& w : words)
        if (line.compare(w.begin, prefix.size(), prefix) == 0)
            matches.push_back(w);

    if (!value) {
        if (matches.empty())
            return refuse(name + " has no " + key);
        // The last first, so that the earlier spans hold.
        for (std::size_t i = matches.size(); i-- > 0;) {
            Span cut = matches[i];
            if (cut.begin > 0 && is_space(line[cut.begin - 1]))
                --cut.begin;
            else if (cut.end < end && is_space(line[cut.end]))
                ++cut.end;
            line.erase(cut.begin, cut.end - cut.begin);
        }
    } else if (!matches.empty()) {
        // The last of equal keys is the one that counts.
        const Span& w = matches.back();
        line.replace(w.begin + prefix.size(), w.end - w.begin - prefix.size(), *value);
    } else {
        // Between the last two words of the line: between its fields, or its numbers.
        std::size_t after = spans[4].end;
        Span gap{spans[3].end, spans[4].begin};
        if (words.size() >= 2)
            gap = Span{words[words.size() - 2].end, words.back().begin};
        if (!words.empty())
            after = words.back().end;
        line.insert(after, line.substr(gap.begin, gap.end - gap.begin) + prefix + *value);
    }
    return commit(p);
}


EditResult MapDocument::undo()
{
    if (undo_.empty())
        return refuse("nothing to undo");
    history_bytes_ += text_.size();
    history_bytes_ -= undo_.back().size();
    redo_.push_back(std::move(text_));
    text_ = std::move(undo_.back());
    undo_.pop_back();
    load_text();
    EditResult made;
    made.made = true;
    made.report = level_.checks;
    made.note = keep_history_within_limit();
    return made;
}

EditResult MapDocument::redo()
{
    if (redo_.empty())
        return refuse("nothing to redo");
    history_bytes_ += text_.size();
    history_bytes_ -= redo_.back().size();
    undo_.push_back(std::move(text_));
    text_ = std::move(redo_.back());
    redo_.pop_back();
    load_text();
    EditResult made;
    made.made = true;
    made.report = level_.checks;
    made.note = keep_history_within_limit();
    return made;
}

void MapDocument::clear_history()
{
    undo_.clear();
    redo_.clear();
    history_bytes_ = 0;
}

MapHistory MapDocument::history() const
{
    return MapHistory{saved_text_, std::vector<std::string>(undo_.begin(), undo_.end()),
                      std::vector<std::string>(redo_.begin(), redo_.end())};
}

int MapDocument::restore(std::string text, MapHistory history)
{
    open_text(std::move(text));
    saved_text_ = std::move(history.saved);
    for (std::string& step : history.undo) {
        history_bytes_ += step.size();
        undo_.push_back(std::move(step));
    }
    for (std::string& step : history.redo) {
        history_bytes_ += step.size();
        redo_.push_back(std::move(step));
    }
    keep_history_within_limit();
    return level_.result;
}

namespace {

// A count of bytes as the history's notes give it: "256 MiB", "4 KiB", "1000 bytes".
std::string bytes_text(std::size_t bytes)
{
    constexpr std::size_t kKiB = 1024;
    constexpr std::size_t kMiB = kKiB * 1024;
    if (bytes >= kMiB && bytes % kMiB == 0)
        return std::to_string(bytes / kMiB) + " MiB";
    if (bytes >= kKiB && bytes % kKiB == 0)
        return std::to_string(bytes / kKiB) + " KiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// "the oldest 3 steps of undo were dropped", "the oldest step of undo was dropped".
std::string steps_dropped(const char* which, std::size_t count, const char* of)
{
    return std::string("the ") + which + (count == 1 ? " step of " : " " + std::to_string(count) + " steps of ") +
           of + (count == 1 ? " was dropped" : " were dropped");
}

}  // namespace

//
// keep_history_within_limit
// The oldest undo steps go first; the redo steps farthest ahead only once undo
// holds none, so every step kept still leads back to the text.
//
std::string MapDocument::keep_history_within_limit()
{
    std::size_t undo_dropped = 0;
    while (history_bytes_ > history_limit_ && !undo_.empty()) {
        history_bytes_ -= undo_.front().size();
        undo_.pop_front();
        ++undo_dropped;
    }
    std::size_t redo_dropped = 0;
    while (history_bytes_ > history_limit_ && !redo_.empty()) {
        history_bytes_ -= redo_.front().size();
        redo_.pop_front();
        ++redo_dropped;
    }
    if (undo_dropped == 0 && redo_dropped == 0)
        return {};
    std::string note;
    if (undo_dropped)
        note = steps_dropped("oldest", undo_dropped, "undo");
    if (redo_dropped)
        note += (note.empty() ? "" : " and ") + steps_dropped("farthest", redo_dropped, "redo");
    return note + " to keep the history within " + bytes_text(history_limit_);
}

LineItem MapDocument::item_at_line(std::size_t line) const
{
    LineItem item;
    if (!loaded() || line == 0)
        return item;
    for (std::size_t i = 1; i < level_.num_sectors(); ++i)
        if (level_.lines.sector_line[i] == line)
            return LineItem{LineItem::sector, i};
    for (std::size_t k = 0; k < level_.num_walls(); ++k)
        if (level_.lines.wall_line[k] == line)
            return LineItem{LineItem::wall, k};
    if (level_.lines.start_line == line)
        item.kind = LineItem::start;
    return item;
}

SaveResult MapDocument::save(const std::string& path)
{
    SaveResult result;
    if (open_failed_) {
        result.reason = "cannot write " + path + ": the map was never read (" +
                        (level_.result == MAP_TOO_LARGE
                             ? "it is larger than " + std::to_string(MAX_MAP_FILE_BYTES / (1024 * 1024)) + " MiB"
                             : "it could not be read") +
                        "), so there is no text to save";
        return result;
    }
    FileLeft left;
    if (const int error = write_file(path, text_, &left)) {
        result.reason = "cannot write " + path + ": " + std::strerror(error) + describe_left(path, left, text_);
        // The mark follows the file: its bytes when they are known and are not the
        // text (which a failed save may not call saved), else never clear.
        if (left.state == FileLeft::holds && left.bytes != text_)
            saved_text_ = std::move(left.bytes);
        else if (left.state != FileLeft::as_it_was)
            saved_unknown_ = true;
        return result;
    }
    saved_text_ = text_;
    saved_unknown_ = false;
    result.saved = true;
    return result;
}
