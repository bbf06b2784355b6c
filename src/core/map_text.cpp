// The writer of a map's text: lines, spans of numbers, and the plan an edit
// writes back number by number.
#include "core/map_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/level.h"

namespace map_text {

// Rewrites a map's text so that lines an edit leaves alone keep their bytes. LineList cuts the
// text into lines and gives a line a string of its own only when asked for it; Plan pairs those
// lines with the sectors, walls and start an edit means to leave. plan_of ties each element to its
// line, edits such as split and insert_line keep indices and text in step, and sync writes the
// numbers that differ. Only after sync do joined, the whole text, or LineList::splice, the one
// changed run, reflect changes made to the plan's map.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::size_t skip_space(const std::string& line, std::size_t at)
{
    while (at < line.size() && is_space(line[at]))
        ++at;
    return at;
}

namespace {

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

}  // namespace

bool data_spans(const std::string& line, const FieldKind (&kinds)[kDataFields], Span (&spans)[kDataFields])
{
    std::size_t at = 0;
    for (int i = 0; i < kDataFields; ++i) {
        at = skip_space(line, at);
        const std::size_t end = field_end(line, at, kinds[i]);
        // Nothing converted here, either because the line ran out or because a word stands in the
        // number's place. The spans already filled in stay written, so a caller must not use them
        // after false.
        if (end == at)
            return false;
        spans[i] = Span{at, end};
        at = end;
    }
    return true;
}

std::vector<Span> start_spans(const std::string& line)
{
    std::vector<Span> spans;
    // Takes for granted that the line begins with the keyword, and steps over it without checking.
    std::size_t at = skip_space(line, 0) + std::strlen("start");
    for (;;) {
        at = skip_space(line, at);
        // A comment ends the numbers, and so does a third one: "start 1 2 90 7" gives spans for 1,
        // 2 and 90 only.
        if (at >= line.size() || line[at] == '#' || spans.size() == 3)
            return spans;
        const std::size_t end = field_end(line, at, FieldKind::number);
        if (end == at)
            return spans;
        spans.push_back(Span{at, end});
        at = end;
    }
}

// Negative zero compares equal to 0.0f, so it is replaced by plain zero before formatting.
std::string number_text(float v) { return format_number(v == 0.0f ? 0.0f : v); }

std::string line_end_of(const std::string& line)
{
    // The two-byte end is tested first, because such a line also ends in "\n" and would otherwise
    // be reported with its "\r" counted as content.
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0)
        return "\r\n";
    if (!line.empty() && line.back() == '\n')
        return "\n";
    return "";
}

// Joining the pieces gives the text back byte for byte. "a\nb" gives "a\n" and "b", and a final
// line feed does not add an empty line after it.
std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t feed = text.find('\n', at);
        const std::size_t end = feed == std::string::npos ? text.size() : feed + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

std::vector<std::size_t> line_starts(std::string_view text)
{
    std::vector<std::size_t> starts;
    // Has to cut exactly where split_lines does: "a\nb\n" gives 0 and 2, with no start at 4, since
    // no line begins at the end of the text.
    for (std::size_t at = 0; at < text.size();) {
        starts.push_back(at);
        const std::size_t feed = text.find('\n', at);
        at = feed == std::string_view::npos ? text.size() : feed + 1;
    }
    return starts;
}

// The splice's offsets count in before, so it must be made from that same text. With "a\nb\nc\n",
// at 2, length 2 and text "B\n", the result is "a\nB\nc\n".
std::string spliced(std::string_view before, const Splice& splice)
{
    std::string after;
    after.reserve(before.size() - splice.length + splice.text.size());
    after.append(before.substr(0, splice.at));
    after += splice.text;
    after.append(before.substr(splice.at + splice.length));
    return after;
}

bool splice_line_starts(std::vector<std::size_t>& starts, const Splice& splice)
{
    const std::size_t rest = splice.first_line + splice.old_lines;  // the first line after the run
    if (rest < starts.size() && !splice.text.empty() && splice.text.back() != '\n')
        return false;
    std::vector<std::size_t> added;
    for (std::size_t at = 0; at < splice.text.size();) {
        added.push_back(splice.at + at);
        const std::size_t feed = splice.text.find('\n', at);
        at = feed == std::string::npos ? splice.text.size() : feed + 1;
    }
    // The bytes after the run move by what it grew (or shrank) by.
    for (std::size_t i = rest; i < starts.size(); ++i)
        starts[i] = starts[i] - splice.length + splice.text.size();
    const auto first = starts.begin() + static_cast<std::ptrdiff_t>(splice.first_line);
    starts.erase(first, first + static_cast<std::ptrdiff_t>(splice.old_lines));
    starts.insert(starts.begin() + static_cast<std::ptrdiff_t>(splice.first_line), added.begin(), added.end());
    return true;
}

std::string_view LineList::text_line(std::size_t i) const
{
    // The last line has no following start to end it, so it runs to the end of the text.
    const std::vector<std::size_t>& at = starts();
    const std::size_t end = i + 1 < at.size() ? at[i + 1] : text_.size();
    return text_.substr(at[i], end - at[i]);
}

LineList::Entry LineList::text_entry(std::size_t i) const
{
    const std::vector<std::size_t>& at = starts();
    const std::size_t end = i + 1 < at.size() ? at[i + 1] : text_.size();
    return Entry{at[i], end - at[i], kInText};
}

// Gives the same kind of answer in both states of the list, so joined and splice need not care
// which one holds. Before a line comes or goes, asked_ is searched first, because a string there
// may have been changed and replaces the text's bytes.
LineList::Entry LineList::entry(std::size_t i) const
{
    if (moved_)
        return entries_[i];
    // Pairs sort by line first, and 0 is the lowest second value, so this finds the pair for line
    // i if there is one, or else the place where it belongs.
    const auto asked = std::lower_bound(asked_.begin(), asked_.end(), std::make_pair(i, std::size_t{0}));
    if (asked != asked_.end() && asked->first == i)
        return Entry{0, 0, asked->second};
    return text_entry(i);
}

// Const, yet it hands out a string that can be written to; the storage is mutable. The reference
// stays good through later calls, inserts and erases because own_ is a deque that only grows at
// its end, and entries refer to it by index.
std::string& LineList::operator[](std::size_t i) const
{
    if (moved_) {
        Entry& e = entries_[i];
        if (e.own == kInText) {
            own_.emplace_back(text_.substr(e.at, e.length));
            e.own = own_.size() - 1;
        }
        return own_[e.own];
    }
    const auto asked = std::lower_bound(asked_.begin(), asked_.end(), std::make_pair(i, std::size_t{0}));
    if (asked != asked_.end() && asked->first == i)
        return own_[asked->second];
    own_.emplace_back(text_line(i));
    // Inserting at the place found keeps asked_ sorted, which the binary searches here and in
    // entry depend on.
    asked_.insert(asked, std::make_pair(i, own_.size() - 1));
    return own_.back();
}

void LineList::move_lines()
{
    if (moved_)
        return;
    // entry must still see the old state while the list is built, so asked_ is cleared and moved_
    // set only afterwards. The extra place reserved serves an insert that follows.
    const std::size_t n = starts().size();
    entries_.reserve(n + 1);
    for (std::size_t i = 0; i < n; ++i)
        entries_.push_back(entry(i));
    asked_.clear();
    moved_ = true;
}

void LineList::insert(std::size_t at, std::string line)
{
    move_lines();
    // The string lives in own_, so the entry's place and length in the text go unused and are 0.
    own_.push_back(std::move(line));
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), Entry{0, 0, own_.size() - 1});
}

void LineList::erase(std::size_t at)
{
    move_lines();
    // Only the entry goes. A string the line had in own_ stays there, so references to it remain
    // good.
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
}

std::string LineList::joined() const
{
    const std::size_t n = size();
    std::size_t bytes = 0;
    // A first pass adds up the sizes so that the result is allocated once.
    for (std::size_t i = 0; i < n; ++i)
        bytes += bytes_of(entry(i)).size();
    std::string all;
    all.reserve(bytes);
    // Lines that follow each other in the text go in one piece.
    std::size_t run_at = 0, run_length = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Entry e = entry(i);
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
    // The last run has no following line to flush it.
    all.append(text_.substr(run_at, run_length));
    return all;
}

// A line still in the text is compared by place, not by bytes, which is quick but counts an equal
// line from elsewhere as different. That can only make the changed run longer, never wrong. A
// string of its own is compared by content, so a line asked for but left unchanged still counts as
// alike.
bool LineList::holds(const Entry& e, std::size_t t) const
{
    const std::string_view line = text_line(t);
    if (e.own == kInText)
        return e.at == static_cast<std::size_t>(line.data() - text_.data()) && e.length == line.size();
    return own_[e.own] == line;
}

Splice LineList::splice() const
{
    const std::size_t n = size();
    const std::size_t old_n = starts().size();
    Splice s;
    // The lines alike at the start, then at the end (not reaching back into those).
    std::size_t first = 0;
    if (moved_) {
        while (first < n && first < old_n && holds(entries_[first], first))
            ++first;
    } else {
        // No line has come or gone, so list and text have equally many lines and only those asked
        // for can differ. Starting from n, first falls to the lowest changed line.
        first = n;
        for (const auto& [line, own] : asked_)
            if (line < first && own_[own] != text_line(line))
                first = line;
    }
    std::size_t last = 0;  // lines alike at the end
    if (moved_) {
        // The bounds on last keep the two ends from claiming the same line when neighbours are
        // alike, in the old text as well as in the list.
        while (last < n - first && last < old_n - first && holds(entries_[n - 1 - last], old_n - 1 - last))
            ++last;
    } else {
        last = n - first;
        for (const auto& [line, own] : asked_)
            if (line >= first && n - 1 - line < last && own_[own] != text_line(line))
                last = n - 1 - line;
    }
    s.first_line = first;
    s.old_lines = old_n - first - last;
    s.at = first < old_n ? starts()[first] : text_.size();
    const std::size_t end = last > 0 ? starts()[old_n - last] : text_.size();
    s.length = end - s.at;
    for (std::size_t i = first; i < n - last; ++i)
        s.text += bytes_of(entry(i));
    return s;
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

Header header_of(const std::string& line)
{
    const std::size_t at = skip_space(line, 0);
    // The bracket must be the first thing after white space, but the name may come later in the
    // line. "# [WALL]" is therefore no header, and a line with both names counts as sectors.
    if (at >= line.size() || line[at] != '[')
        return Header::none;
    if (line.find("[SECTOR]", at) != std::string::npos)
        return Header::sectors;
    if (line.find("[WALL]", at) != std::string::npos)
        return Header::walls;
    return Header::none;
}

bool same_point(glm::vec2 a, glm::vec2 b) { return a.x == b.x && a.y == b.y; }

// The first test keeps the subtraction from wrapping below zero, and subtracting avoids a sum of
// start and count that could overflow. A run of no walls holds none.
bool run_holds(const Sector& s, std::size_t k) { return k >= s.wall_start && k - s.wall_start < s.wall_count; }

void Plan::shift_lines(std::size_t at, int delta)
{
    lines_moved = true;
    const auto shift = [&](std::size_t& line) {
        // kNone is the largest value and would pass the >= test, so it is ruled out first to stay
        // "no line".
        if (line != kNone && line >= at)
            line = static_cast<std::size_t>(static_cast<long long>(line) + delta);
    };
    for (std::size_t& line : sector_line)
        shift(line);
    for (std::size_t& line : wall_line)
        shift(line);
    shift(start_line);
}

void Plan::insert_line(std::size_t at, std::string text)
{
    // With "a" as an unended last line, appending "b\n" gives "a\n" and "b": the end moves to the
    // old last line, and the file still finishes without one. If the new text has no end to lend,
    // the plan's own is used.
    if (at == lines.size() && at > 0 && line_end_of(lines[at - 1]).empty()) {
        const std::string end = line_end_of(text);
        lines[at - 1] += end.empty() ? line_end : end;
        text.resize(text.size() - end.size());
    }
    // Indices at or past the place move up before the caller records the new line's index, so that
    // one must be stored only after this call.
    shift_lines(at, +1);
    lines.insert(at, std::move(text));
}

void Plan::erase_line(std::size_t at)
{
    // Must be read before the erase, while the line is still there.
    const bool last_without_end = at + 1 == lines.size() && line_end_of(lines[at]).empty();
    lines.erase(at);
    // Starts one past the erased line, so an index still equal to at would be left pointing at the
    // line that took its place.
    shift_lines(at + 1, -1);
    if (last_without_end && !lines.empty()) {
        std::string& last = lines.back();
        last.resize(last.size() - line_end_of(last).size());
    }
}

// Copies the template's gaps between its numbers and puts the new fields in their place. With
// keep_fields, "  0 0 4 0 -1 brick # north\n" and the fields 2 0 4 0 -1 give "  2 0 4 0 -1
// brick\n". The comment is dropped in either case, as it belongs to the old line.
std::string Plan::compose(const std::string* tmpl, const FieldKind (&kinds)[kDataFields],
                          const std::string (&fields)[kDataFields], bool keep_fields) const
{
    Span spans[kDataFields];
    // A template whose five numbers cannot be found is treated like none at all.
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
        // Cutting at the comment leaves the blanks that stood before it; they would trail on the
        // new line.
        while (!rest.empty() && is_space(rest.back()))
            rest.pop_back();
        line += rest;
    }
    return line + (end.empty() ? line_end : end);
}

std::string Plan::sector_text(const std::string* tmpl, const Sector& s) const
{
    const std::string fields[kDataFields] = {std::to_string(s.id), std::to_string(s.wall_start),
                                             std::to_string(s.wall_count), number_text(s.floor_height),
                                             number_text(s.ceil_height)};
    // Words after a sector template's fifth number are not carried over.
    return compose(tmpl, kSectorFields, fields, false);
}

std::string Plan::wall_text(const std::string* tmpl, const Wall& w, bool keep_fields) const
{
    const std::string fields[kDataFields] = {number_text(w.p1.x), number_text(w.p1.y), number_text(w.p2.x),
                                             number_text(w.p2.y), std::to_string(w.portal)};
    return compose(tmpl, kWallFields, fields, keep_fields);
}

const std::string* Plan::last_wall_line() const
{
    // Picks the wall standing lowest in the file, which need not be the one with the highest
    // index. The pointer leads to the line's own string, so it survives later inserts.
    return walls.empty() ? nullptr : &lines[*std::max_element(wall_line.begin(), wall_line.end())];
}

void Plan::split(std::size_t k, glm::vec2 p)
{
    // The copy takes the portal and the old end point along, so both halves keep the same portal.
    Wall rest = walls[k];
    rest.p1 = p;
    walls[k].p2 = p;
    const std::size_t line = wall_line[k] + 1;
    // The template is the old wall's line, whose numbers still show the old end; sync corrects
    // them later. The insert shifts wall_line before the new index goes in, which keeps that index
    // from being shifted as well.
    insert_line(line, wall_text(&lines[wall_line[k]], rest, true));
    walls.insert(walls.begin() + static_cast<std::ptrdiff_t>(k + 1), rest);
    wall_line.insert(wall_line.begin() + static_cast<std::ptrdiff_t>(k + 1), line);
    // Wall indices, not line indices, move here. With runs of 4 walls at 0 and at 4, splitting
    // wall 2 makes the first run 5 walls long and moves the second to start at 5.
    for (std::size_t i = 1; i < sectors.size(); ++i) {
        Sector& s = sectors[i];
        if (s.wall_start > k)
            ++s.wall_start;
        else if (run_holds(s, k))
            ++s.wall_count;
    }
}

std::size_t Plan::section_end(const std::vector<std::size_t>& data_lines, Header header) const
{
    std::size_t last = kNone;
    // Takes the highest line whatever the order of the elements, skipping slots without a line,
    // such as sector slot 0.
    for (std::size_t line : data_lines)
        if (line != kNone && (last == kNone || line > last))
            last = line;
    if (last != kNone)
        return last + 1;
    // Counts down with the test before the decrement, since an unsigned index can't go below 0.
    // The last of several such headers wins.
    for (std::size_t i = lines.size(); i-- > 0;)
        if (header_of(lines[i]) == header)
            return i + 1;
    return kNone;
}

// Only existing indices are shifted; entering the returned one in sector_line or wall_line is left
// to the caller.
std::size_t Plan::append_to_section(const std::vector<std::size_t>& data_lines, Header header, std::string text)
{
    std::size_t at = section_end(data_lines, header);
    if (at == kNone) {
        // For a file "x" without a line end this gives "x\n" and "[WALL]"; the insert below then
        // returns the end to the header, and the data line becomes the unended last one.
        insert_line(lines.size(), std::string(header == Header::sectors ? "[SECTOR]" : "[WALL]") + line_end);
        at = lines.size();
    }
    insert_line(at, std::move(text));
    return at;
}

template <class Text>
void Plan::sync_line(std::string& line, const FieldKind (&kinds)[kDataFields], const double (&values)[kDataFields],
                     const Text& text)
{
    Span spans[kDataFields];
    if (!data_spans(line, kinds, spans))
        return;  // never for a line the loader read; the read-back check refuses the edit
    // Runs from the last number to the first, because a replacement of another length moves
    // everything after it and would make the later spans wrong.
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
            // Values are compared, not spelling: "1.50" stays as written when the plan holds 1.5.
            // Widening a float to double is exact, so nothing is lost in the comparison.
            same = static_cast<double>(std::strtof(have, nullptr)) == values[i];
            break;
        }
        if (!same)
            line.replace(spans[i].begin, spans[i].end - spans[i].begin, text(i));
    }
}

void Plan::sync()
{
    // Comparing by index with the level read makes sense only while its elements still match the
    // plan's one to one. After a line has come or gone, each data line is checked against its text
    // instead.
    const bool as_read =
        read && !lines_moved && sectors.size() == read->num_sectors() && walls.size() == read->num_walls();
    for (std::size_t i = 1; i < sectors.size(); ++i) {
        const Sector& s = sectors[i];
        // Skipping here also avoids asking the list for the line, which would make a string of it.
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

void Plan::sync_start(std::string& line)
{
    const std::vector<Span> spans = start_spans(line);
    // Without both coordinates there is nothing to rewrite, and the line stays as it is.
    if (spans.size() < 2)
        return;
    if (spans.size() == 3) {
        if (std::strtof(line.c_str() + spans[2].begin, nullptr) != start.yaw)
            line.replace(spans[2].begin, spans[2].end - spans[2].begin, number_text(start.yaw));
    } else if (start.yaw != kDefaultStartYaw)
        line.insert(spans[1].end, " " + number_text(start.yaw));
    // y comes before x for the same reason that the yaw was handled first: edits go from right to
    // left so that the spans not yet used stay valid.
    const float values[2] = {start.point.y, start.point.x};
    for (int i = 0; i < 2; ++i) {
        const Span& span = spans[static_cast<std::size_t>(1 - i)];
        if (std::strtof(line.c_str() + span.begin, nullptr) != values[i])
            line.replace(span.begin, span.end - span.begin, number_text(values[i]));
    }
}

std::string Plan::joined() const { return lines.joined(); }

// Compares by value and exactly, with no tolerance, so 0 and -0 match but the smallest other
// difference does not. Slot 0 is left out, as it stands for no sector.
bool Plan::matches(const Level& level) const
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

namespace {

void read_plan(Plan& p, const std::string& text, const Level& level)
{
    // The line end of the first line that has one.
    const std::size_t feed = text.find('\n');
    // "a\r\nb\n" gives "\r\n", since only the first feed counts. The check that feed is above 0
    // guards the look at the byte before it, and a text without a feed gets "\n".
    p.line_end = feed == std::string::npos ? "\n" : feed > 0 && text[feed - 1] == '\r' ? "\r\n" : "\n";
    const MapSourceLines& lines = level.lines;
    p.sector_line.assign(level.num_sectors(), kNone);
    p.sectors = level.sectors;
    // The level counts lines from 1 and the plan from 0. Slot 0 keeps the kNone it was assigned.
    for (std::size_t i = 1; i < level.num_sectors(); ++i)
        p.sector_line[i] = lines.sector_line[i] - 1;
    p.walls = level.walls;
    p.wall_line.reserve(level.num_walls());
    for (std::size_t k = 0; k < level.num_walls(); ++k)
        p.wall_line.push_back(lines.wall_line[k] - 1);
    // A start line of 0 means none was read; subtracting 1 without the test would depend on
    // wrapping to give kNone.
    p.start_line = lines.start_line ? lines.start_line - 1 : kNone;
    p.start = level.start;
    // Kept as a pointer, so the level must outlive the plan and stay unchanged until the last
    // sync.
    p.read = &level;
}

}  // namespace

Plan plan_of(const std::string& text, const Level& level)
{
    // The plan's lines are views into text, which must therefore outlive the plan.
    Plan p(text);
    read_plan(p, text, level);
    return p;
}

Plan plan_of(const std::string& text, const std::vector<std::size_t>& starts, const Level& level)
{
    // Saves searching the text for its lines, but the plan then refers to the caller's starts,
    // which must match the text and not change while the plan is in use.
    Plan p(text, starts);
    read_plan(p, text, level);
    return p;
}

}  // namespace map_text
