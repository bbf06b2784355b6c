// Edits of many sectors at once: moved, deleted, copied, pasted.
#include "core/selection_edits.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "core/map_grid.h"
#include "core/map_surfaces.h"
#include "core/map_text.h"
#include "core/room_edits.h"

namespace {

// How far off a side's line a wall's end may lie and still be on it: a fraction of
// the side's length, as the edits take it.
constexpr double kOnSide = 1e-6;

// The key=value words of a data line after its five numbers, up to a comment:
// those the map reads (the field reader warns of none).
SectorCopy::Fields line_fields(const std::string& line, FieldLine kind)
{
    using namespace map_text;
    SectorCopy::Fields fields;
    Span spans[kDataFields];
    // A line without its five numbers gives no fields at all: the words after them can only be
    // found from where the fifth number ends.
    if (!data_spans(line, kind == FieldLine::sector ? kSectorFields : kWallFields, spans))
        return fields;
    const std::size_t end = line.size() - line_end_of(line).size();
    std::size_t at = spans[4].end;
    // A # at the start of a word ends the scan, since the comment begins there; a word with a #
    // further in is read whole and dropped below.
    while ((at = skip_space(line, at)) < end && line[at] != '#') {
        std::size_t to = at;
        while (to < end && !is_space(line[to]))
            ++to;
        const std::string word = line.substr(at, to - at);
        at = to;
        const std::size_t eq = word.find('=');
        // Only words with both a key and a value pass, so "a", "=b" and "a=" are skipped. The
        // split is at the first equals sign: "a=b=c" gives the key "a" and the value "b=c".
        if (eq == std::string::npos || eq == 0 || eq + 1 == word.size() || word.find('#') != std::string::npos)
            continue;
        // Each word is parsed alone, so one that the reader warns of drops only itself and not its
        // neighbours.
        if (!parse_line_fields(kind, (" " + word).c_str()).warnings.empty())
            continue;
        fields.emplace_back(word.substr(0, eq), word.substr(eq + 1));
    }
    return fields;
}

// A data line's comment after its numbers, with the white space before it; "" for none.
std::string line_comment(const std::string& line, FieldLine kind)
{
    using namespace map_text;
    Span spans[kDataFields];
    if (!data_spans(line, kind == FieldLine::sector ? kSectorFields : kWallFields, spans))
        return {};
    const std::size_t end = line.size() - line_end_of(line).size();
    std::size_t hash = line.find('#', spans[4].end);
    if (hash == std::string::npos || hash >= end)
        return {};
    // Step back over the gap before the #, but not into the fifth number, so that the comment can
    // later be put on another line with the same spacing.
    while (hash > spans[4].end && is_space(line[hash - 1]))
        --hash;
    return line.substr(hash, end - hash);
}

// Whether the segment p to q lies along the segment a to b, within it.
bool along(glm::vec2 a, glm::vec2 b, glm::vec2 p, glm::vec2 q)
{
    const glm::dvec2 d = glm::dvec2(b) - glm::dvec2(a);
    const double length2 = glm::dot(d, d);
    // A side of no length has no direction, and the division below would be by zero.
    if (length2 == 0.0)
        return false;
    for (const glm::vec2 e : {p, q}) {
        const glm::dvec2 r = glm::dvec2(e) - glm::dvec2(a);
        // How far along the side the end lies: 0 at a, 1 at b.
        const double t = glm::dot(r, d) / length2;
        // The cross product is the distance from the line times the side's length, so comparing it
        // with length2 limits the distance to a fraction of the length without a square root. For
        // a side of length 10 the limit is 1e-6 * 100 = 1e-4, which is a distance of 1e-5. Each
        // end is tested by itself, so a segment running the other way also passes.
        if (std::fabs(d.x * r.y - d.y * r.x) > kOnSide * length2 || t < -kOnSide || t > 1.0 + kOnSide)
            return false;
    }
    return true;
}

// The slots each once, those that are sectors of map, in the order given.
std::vector<std::size_t> sector_slots(const MapTables& map, const std::vector<std::size_t>& slots)
{
    // The order matters to copy_sectors, where a slot's place in this list becomes the number of
    // its piece. Slot 0 is not accepted as a sector.
    std::vector<std::size_t> kept;
    for (const std::size_t s : slots)
        if (s >= 1 && s < map.num_sectors && std::find(kept.begin(), kept.end(), s) == kept.end())
            kept.push_back(s);
    return kept;
}

EditResult refusal(std::string reason)
{
    EditResult result;
    result.reason = std::move(reason);
    return result;
}

// Stops at the first refusal with the earlier deletions already made, so it must work on a scratch
// document that the caller drops on failure. A slot must not be listed twice, or the second
// deletion would hit whatever has that number by then.
EditResult delete_in(MapDocument& scratch, std::vector<std::size_t> slots)
{
    // The highest first, so that the lower keep their slots.
    std::sort(slots.rbegin(), slots.rend());
    for (const std::size_t s : slots) {
        const EditResult edit = scratch.delete_sector(s);
        if (!edit.made)
            return edit;
    }
    EditResult made;
    made.made = true;
    return made;
}

//
// place_in
// Add the copy's pieces moved by offset to scratch: opening onto what they meet,
// then their openings to each other as the copy has them, and their walls' fields.
//
EditResult place_in(MapDocument& scratch, const SectorCopy& copy, glm::vec2 offset, bool own_groups)
{
    std::map<std::string, std::string> groups;  // a copied group's number, and the pasted one's
    // Read once, before any piece is added; the numbers then count up from here. With next at 10,
    // copied groups 4, 4 and 7 become 10, 10 and 11.
    long next = own_groups ? next_group(scratch.level()) : 0;
    std::vector<NewSector> news;
    for (const SectorCopy::Piece& piece : copy.pieces) {
        NewSector n{piece.corners, piece.floor, piece.ceiling, piece.fields};
        for (glm::vec2& c : n.corners)
            c += offset;
        if (own_groups)
            for (auto& [key, value] : n.fields)
                if (key == "group") {
                    // emplace leaves an existing entry alone, so pieces that shared a group in the
                    // copy still share one, and next moves on only when its number was taken.
                    auto [at, fresh] = groups.emplace(value, std::to_string(next));
                    if (fresh)
                        ++next;
                    value = at->second;
                }
        news.push_back(std::move(n));
    }
    // Must be read before the sectors are added: piece n of the copy is then looked up as slot
    // first + n, and a portal at or above first leads to another new piece.
    const std::size_t first = scratch.map().num_sectors;
    EditResult added = scratch.add_sectors(news);
    if (!added.made)
        return added;

    // Taken after the add, when the new sectors' walls exist. The loop only gathers portals,
    // fields and comments, and they are applied afterwards, so every wall number comes from the
    // same state of the tables.
    const MapTables map = scratch.map();
    std::vector<std::pair<std::size_t, int>> portals;
    std::vector<FieldEdit> fields;
    std::vector<std::pair<LineItem, std::string>> comments;
    for (std::size_t n = 0; n < copy.pieces.size(); ++n) {
        if (!copy.pieces[n].comment.empty())
            comments.push_back({LineItem{LineItem::sector, first + n}, copy.pieces[n].comment});
        const SectorCopy::Piece& piece = copy.pieces[n];
        const std::vector<glm::vec2>& c = news[n].corners;
        const Sector& sector = map.sectors[first + n];
        for (std::size_t k = sector.wall_start; k < sector.wall_start + sector.wall_count; ++k) {
            const Wall& w = map.walls[k];
            std::size_t side = 0;
            // Find the copied side this wall came from. Several walls may lie along one side, so
            // walls and sides cannot be matched by their count; the modulo closes the last side
            // back to the first corner.
            while (side < c.size() && !along(c[side], c[(side + 1) % c.size()], w.p1, w.p2))
                ++side;
            if (side == c.size())
                continue;
            // A side between two of the pieces opens only where the copy's did.
            const bool onto_piece = w.portal >= static_cast<int>(first);
            // opens_to holds a piece number, or -1 for none, and becomes a slot here. With first
            // at 12, a side that opened to piece 2 wants 14; a wall that now leads to 13 is
            // closed, while one that leads to slot 5, there before the paste, is left open.
            const int want = piece.opens_to[side] >= 0 ? static_cast<int>(first) + piece.opens_to[side] : 0;
            if (onto_piece && w.portal != want)
                portals.emplace_back(k, 0);
            // Every wall along the side gets the side's fields, so a side in several parts carries
            // them on each.
            for (const auto& [key, value] : piece.side_fields[side])
                fields.push_back(FieldEdit{FieldLine::wall, k, key, value});
            if (!piece.side_comments[side].empty())
                comments.push_back({LineItem{LineItem::wall, k}, piece.side_comments[side]});
        }
    }
    if (!portals.empty()) {
        const EditResult closed = scratch.set_portals(portals);
        if (!closed.made)
            return closed;
    }
    if (!fields.empty()) {
        const EditResult set = scratch.set_fields(fields);
        if (!set.made)
            return set;
    }
    if (!comments.empty()) {
        // Each comment at the end of its line, as the author wrote it there. Splits
        // and field edits above add no line, so the lines stand where the level says.
        std::vector<std::string> lines = map_text::split_lines(scratch.text());
        const MapSourceLines& source = scratch.source_lines();
        for (const auto& [item, comment] : comments) {
            // Line numbers count from 1 and the vector from 0, hence the at - 1 below.
            const std::size_t at = (item.kind == LineItem::sector ? source.sector_line : source.wall_line)[item.index];
            std::string& line = lines[at - 1];
            // Insert before the line ending, so that the line still ends where it did and the next
            // one does not run into the comment.
            line.insert(line.size() - map_text::line_end_of(line).size(), comment);
        }
        std::string text;
        for (const std::string& line : lines)
            text += line;
        const EditResult commented = scratch.apply_text(std::move(text));
        if (!commented.made)
            return commented;
    }
    return added;
}

// A document opened from doc's text, for an edit made of several.
bool open_scratch(const MapDocument& doc, MapDocument& scratch)
{
    // Edits in several steps run on this copy of the text, and doc changes only by the last
    // apply_text; a refusal halfway leaves doc as it was.
    scratch.open_text(doc.text());
    return scratch.loaded();
}

}  // namespace

SectorCopy copy_sectors(const MapDocument& doc, const std::vector<std::size_t>& wanted, float grid)
{
    SectorCopy copy;
    if (!doc.loaded())
        return copy;
    const MapTables map = doc.map();
    const std::vector<std::size_t> slots = sector_slots(map, wanted);
    const std::vector<std::string> lines = map_text::split_lines(doc.text());
    const MapSourceLines& source = doc.source_lines();
    // Returns a reference, so the empty line for a number outside the text is static and outlives
    // the call; such a line yields no fields and no comment.
    const auto line_of = [&](std::size_t file_line) -> const std::string& {
        static const std::string none;
        return file_line >= 1 && file_line <= lines.size() ? lines[file_line - 1] : none;
    };
    // Start inside out, so that the first corner sets both bounds.
    glm::vec2 lo(INFINITY), hi(-INFINITY);
    for (const std::size_t s : slots) {
        const Sector& sector = map.sectors[s];
        SectorCopy::Piece piece;
        piece.floor = sector.floor_height;
        piece.ceiling = sector.ceil_height;
        piece.fields = line_fields(line_of(source.sector_line[s]), FieldLine::sector);
        piece.comment = line_comment(line_of(source.sector_line[s]), FieldLine::sector);
        for (std::size_t k = sector.wall_start; k < sector.wall_start + sector.wall_count; ++k) {
            const Wall& w = map.walls[k];
            // Each wall gives its first end, so corner n starts side n, and side_fields,
            // side_comments and opens_to must get one entry per wall in the same order.
            piece.corners.push_back(w.p1);
            lo = glm::min(lo, w.p1);
            hi = glm::max(hi, w.p1);
            piece.side_fields.push_back(line_fields(line_of(source.wall_line[k]), FieldLine::wall));
            piece.side_comments.push_back(line_comment(line_of(source.wall_line[k]), FieldLine::wall));
            // A negative portal is raised to 0 before the cast, which would otherwise make a huge
            // slot; 0 is not among the slots.
            const auto onto = std::find(slots.begin(), slots.end(), static_cast<std::size_t>(std::max(w.portal, 0)));
            // With slots 5, 2, 9, a portal to 2 is stored as 1 and one to 7 as -1, because 7 is
            // not copied.
            piece.opens_to.push_back(w.portal > 0 && onto != slots.end() ? static_cast<int>(onto - slots.begin())
                                                                          : -1);
        }
        copy.pieces.push_back(std::move(piece));
    }
    // The middle of the box around all corners: (1, 2) to (5, 8) gives (3, 5) before snapping.
    // With no pieces the bounds are still infinite and their sum is not a number, hence the test.
    if (!copy.pieces.empty())
        copy.anchor = snap_to_grid((lo + hi) * 0.5f, grid);
    return copy;
}

EditResult paste_sectors(MapDocument& doc, const SectorCopy& copy, glm::vec2 at, float grid)
{
    if (!doc.loaded())
        return refusal("the map does not load: fix its errors first");
    if (copy.empty())
        return refusal("nothing copied to paste");
    // Written as a negation so that a NaN grid is refused too.
    if (!(grid > 0.0f) || !std::isfinite(grid))
        return refusal("the grid must be a positive size");
    if (!std::isfinite(at.x) || !std::isfinite(at.y))
        return refusal("a paste goes to finite numbers");
    MapDocument scratch;
    if (!open_scratch(doc, scratch))
        return refusal("the map does not load: fix its errors first");
    // Both points are snapped, so with the grid the copy was made on, the offset is a whole number
    // of steps and corners on the grid stay on it. The pasted sectors get group numbers of their
    // own, apart from those they were copied from.
    const EditResult placed = place_in(scratch, copy, snap_to_grid(at, grid) - copy.anchor, true);
    if (!placed.made)
        return placed;
    return doc.apply_text(scratch.text());
}

EditResult move_sectors(MapDocument& doc, const std::vector<std::size_t>& wanted, glm::vec2 by, float grid)
{
    if (!doc.loaded())
        return refusal("the map does not load: fix its errors first");
    if (!(grid > 0.0f) || !std::isfinite(grid))
        return refusal("the grid must be a positive size");
    if (!std::isfinite(by.x) || !std::isfinite(by.y))
        return refusal("sectors move by finite numbers");
    // One bad slot refuses the whole move before anything changes; sector_slots would drop it
    // silently.
    for (const std::size_t s : wanted)
        if (s < 1 || s >= doc.map().num_sectors)
            return doc.delete_sector(s);  // its refusal names the sectors there are
    const std::vector<std::size_t> slots = sector_slots(doc.map(), wanted);
    if (slots.empty())
        return refusal("no sector selected to move");
    const glm::vec2 step = snap_to_grid(by, grid);
    if (step == glm::vec2(0.0f))
        return refusal("a move of less than half a grid step moves nothing");
    // Must come before the deletion, which takes away the lines and walls it reads. The anchor is
    // not used here, since the step is already an offset.
    const SectorCopy copy = copy_sectors(doc, slots, grid);
    MapDocument scratch;
    if (!open_scratch(doc, scratch))
        return refusal("the map does not load: fix its errors first");
    // The old sectors go first, or a short move would meet the walls it is leaving.
    if (EditResult gone = delete_in(scratch, slots); !gone.made)
        return gone;
    // Groups keep their numbers here, so moved sectors stay grouped with those left in place.
    const EditResult placed = place_in(scratch, copy, step, false);
    if (!placed.made)
        return placed;
    return doc.apply_text(scratch.text());
}

EditResult delete_sectors(MapDocument& doc, const std::vector<std::size_t>& wanted)
{
    if (!doc.loaded())
        return refusal("the map does not load: fix its errors first");
    for (const std::size_t s : wanted)
        if (s < 1 || s >= doc.map().num_sectors)
            return doc.delete_sector(s);  // its refusal names the sectors there are
    const std::vector<std::size_t> slots = sector_slots(doc.map(), wanted);
    if (slots.empty())
        return refusal("no sector selected to delete");
    MapDocument scratch;
    if (!open_scratch(doc, scratch))
        return refusal("the map does not load: fix its errors first");
    if (EditResult gone = delete_in(scratch, slots); !gone.made)
        return gone;
    return doc.apply_text(scratch.text());
}
