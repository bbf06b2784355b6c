// The editor's commands: each runs one edit of the document and words it.
#include "core/edit_command.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/room_edits.h"
#include "core/room_outline.h"
#include "core/wall_edits.h"

namespace {

const char* flat_name(Flat flat) { return flat == Flat::floor ? "floor" : "ceiling"; }

std::string point_words(glm::vec2 p) { return format_number(p.x) + ", " + format_number(p.y); }

// The text is more than display: run_field joins it with " has no " and the key to recognise one
// particular refusal of the document, so a change of wording here must keep matching the
// document's own.
std::string item_name(FieldLine line, std::size_t index)
{
    return (line == FieldLine::sector ? "sector " : "wall ") + std::to_string(index);
}

// Only the reason is carried. The selection, note and diagnostics stay at their defaults, unlike
// the "nothing to do" results further down, which are neither made nor refused and hand the
// selection back.
CommandResult refused(std::string reason)
{
    CommandResult result;
    result.refused = true;
    result.status = std::move(reason);
    return result;
}

//
// finish
// The result of an edit the document made or refused, worded; a made edit's undo
// step takes the words as its label.
//
CommandResult finish(MapDocument& doc, const EditResult& edit, std::string words, PlanPick selection)
{
    // The edit has already run by the time it gets here, usually as an argument of the call; this
    // function only looks at the outcome. On a refusal the prepared words and selection are
    // dropped.
    if (!edit.made)
        return refused(edit.reason);
    // The label goes to whichever undo step is last, so no other edit may come between the one
    // being worded and this call. It must also precede the move of words into the status below.
    doc.label_last_step(words);
    CommandResult result;
    result.made = true;
    result.status = std::move(words);
    result.note = edit.note;
    result.diagnostics = edit.report;
    result.selection = selection;
    return result;
}

// Both forms of the command end as a difference, because change_height takes one. Setting a floor
// that stands at 0.5 to 2 becomes a delta of 1.5; a plain raise passes its amount through.
CommandResult run_height(MapDocument& doc, std::size_t sector, Flat flat, float amount, bool to_height,
                         const PlanPick& selection)
{
    float delta = amount;
    // Slot 0 and slots past the end are never looked up. For them the amount goes on unconverted,
    // and change_height gives the answer.
    if (to_height && sector >= 1 && sector < doc.map().num_sectors) {
        const Sector& s = doc.map().sectors[sector];
        delta = amount - (flat == Flat::floor ? s.floor_height : s.ceil_height);
    }
    const EditResult edit = doc.change_height(sector, flat, delta);
    if (!edit.made)
        return refused(edit.reason);
    // Read again from the document after the edit, so the words give the height the tables now
    // hold rather than one computed here.
    const Sector& s = doc.map().sectors[sector];
    const float now = flat == Flat::floor ? s.floor_height : s.ceil_height;
    return finish(doc, edit,
                  std::string(flat_name(flat)) + " of sector " + std::to_string(sector) + " to " + format_number(now),
                  selection);
}

// An empty value means that the field is to be taken off the line; any other value is written as
// it stands. The index comes from sector or wall, according to the kind of line.
CommandResult run_field(MapDocument& doc, const EditCommand& c, const PlanPick& selection)
{
    const std::size_t index = c.field_line == FieldLine::sector ? c.sector : c.wall;
    const std::string item = item_name(c.field_line, index);
    const std::string words = field_words(c.field_line, c.key);
    if (!c.value.empty())
        return finish(doc, doc.set_field(c.field_line, index, c.key, c.value),
                      words + " of " + item + " to " + c.value, selection);
    // A missing field is told from other refusals by comparing the reason's exact text, such as
    // "wall 12 has no offset". If the two wordings ever differ, clearing an absent field is
    // reported as a refusal.
    const EditResult edit = doc.remove_field(c.field_line, index, c.key);
    // The document refuses to take off a field the line does not have: for the
    // person that is no fault, only nothing to do.
    if (!edit.made && edit.reason == item + " has no " + c.key) {
        CommandResult result;
        result.status = item + ": no " + words + " to clear";
        result.selection = selection;
        return result;
    }
    return finish(doc, edit, words + " of " + item + " cleared", selection);
}

CommandResult run_history(MapDocument& doc, bool undo, const PlanPick& selection)
{
    // The label has to be read before the step is taken: afterwards the history has moved on and
    // the same call would answer for a different step.
    const std::string label = undo ? doc.undo_label() : doc.redo_label();
    const EditResult edit = undo ? doc.undo() : doc.redo();
    if (!edit.made)
        return refused(edit.reason);
    // The result is filled in by hand instead of through finish, because finish would put a new
    // label on the last undo step, and walking through the history must leave the labels alone.
    CommandResult result;
    result.made = true;
    result.status = std::string(undo ? "undo" : "redo") + (label.empty() ? "" : ": " + label);
    result.note = edit.note;
    result.diagnostics = edit.report;
    result.selection = selection;
    return result;
}

// "sector 2" or "sectors 2, 3".
std::string sectors_words(const std::vector<std::size_t>& slots)
{
    std::string words = slots.size() == 1 ? "sector " : "sectors ";
    for (std::size_t i = 0; i < slots.size(); ++i)
        words += (i ? ", " : "") + std::to_string(slots[i]);
    return words;
}

// The last count slots of doc: the sectors an edit of many has just added.
std::vector<std::size_t> last_slots(const MapDocument& doc, std::size_t count)
{
    std::vector<std::size_t> slots;
    const std::size_t n = doc.map().num_sectors;
    // Slot 0 is never returned, as the count is capped at n - 1. With 6 slots and a count of 2 the
    // loop starts at 6 - 2 = 4 and yields 4 and 5; a count of 9 is cut to 5 and yields 1 to 5.
    for (std::size_t s = n - std::min(count, n - 1); s < n; ++s)
        slots.push_back(s);
    return slots;
}

// Runs the three edits that work on many sectors. Deleting ends with an empty selection; moving
// and pasting end with the first placed sector selected and the whole placed set in the result's
// sectors.
CommandResult run_set_edit(MapDocument& doc, const EditCommand& c, const EditTool& tool)
{
    if (c.kind == EditCommand::delete_sectors)
        return finish(doc, delete_sectors(doc, c.sectors), "deleted " + sectors_words(c.sectors), PlanPick{});
    const bool move = c.kind == EditCommand::move_sectors;
    const EditResult edit = move ? move_sectors(doc, c.sectors, c.offset, tool.grid)
                                 : paste_sectors(doc, c.copy, c.point, tool.grid);
    if (!edit.made)
        return refused(edit.reason);
    // A move is treated like a paste: its sectors are looked for in the last slots of the table,
    // not under their old numbers. This holds only while move_sectors and paste_sectors put what
    // they place at the end.
    const std::vector<std::size_t> placed = last_slots(doc, move ? c.sectors.size() : c.copy.pieces.size());
    PlanPick first;
    first.kind = PlanPickKind::sector;
    first.sector = placed.empty() ? 0 : placed.front();
    // The offset or point is snapped here with the same grid that the edit was given, so the words
    // name the place actually used. For a move, the sector numbers in the words are those from
    // before the edit.
    const std::string words =
        move ? "moved " + sectors_words(c.sectors) + " by " + point_words(snap_to_grid(c.offset, tool.grid))
             : "pasted " + sectors_words(placed) + " at " + point_words(snap_to_grid(c.point, tool.grid));
    CommandResult result = finish(doc, edit, words, first);
    result.sectors = placed;
    return result;
}


// "3", "3 and 4", "3, 4 and 5".
std::string listed(const std::vector<std::size_t>& items)
{
    std::string words;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            words += i + 1 == items.size() ? " and " : ", ";
        words += std::to_string(items[i]);
    }
    return words;
}

//
// run_add
// A convex outline without holes is one sector, as it always was; a concave
// outline, or one with holes, is a room cut into convex pieces sharing one group.
// An outline the cut refuses goes to the sector's own edit, whose reasons stand.
//
CommandResult run_add(MapDocument& doc, const EditCommand& c, const PlanPick& selection)
{
    // A new room takes the floor and ceiling of the selected sector, so that it continues at the
    // same level; without a valid selected sector the defaults stand.
    float floor = kNewSectorFloor, ceiling = kNewSectorCeiling;
    const MapTables map = doc.map();
    if (selection.kind == PlanPickKind::sector && selection.sector >= 1 && selection.sector < map.num_sectors) {
        floor = map.sectors[selection.sector].floor_height;
        ceiling = map.sectors[selection.sector].ceil_height;
    }
    const RoomPieces cut = cut_room(c.corners, c.holes);
    // Holes always lead to add_room, even when the cut was refused. Without holes, a refused cut
    // or a single piece goes to add_sector, and only two or more pieces make a grouped room.
    if (c.holes.empty() && (!cut.refusal.empty() || cut.pieces.size() == 1)) {
        // The slot is worked out before the edit, as the one just past the present end: a table
        // with slots 0 to 4 has 5 slots, and the new sector is 5. An empty table gives 1, since
        // slot 0 is not used for a sector.
        const std::size_t slot = map.num_sectors > 0 ? map.num_sectors : 1;
        PlanPick added;
        added.kind = PlanPickKind::sector;
        added.sector = slot;
        return finish(doc, doc.add_sector(c.corners, floor, ceiling), "new sector " + std::to_string(slot), added);
    }
    const RoomAdded room = add_room(doc, c.corners, c.holes, floor, ceiling);
    if (!room.edit.made)
        return refused(room.edit.reason);
    PlanPick added;
    added.kind = PlanPickKind::sector;
    added.sector = room.slots.front();
    CommandResult result = finish(doc, room.edit,
                                  "new sectors " + listed(room.slots) + ", group " + std::to_string(room.group), added);
    result.group = room.group;
    return result;
}

std::string group_words(long group) { return "group " + std::to_string(group); }

//
// run_group_height
// Every sector of the group raised alike; to a height only when they stand level.
//
CommandResult run_group_height(MapDocument& doc, const EditCommand& c, const PlanPick& selection)
{
    // The slots are gathered once and used again after the edit to read the new heights, which
    // relies on a change of height leaving the slot numbers as they are.
    const std::vector<std::size_t> slots = group_sectors(doc.level(), c.group);
    const MapTables map = doc.map();
    const auto height_of = [&](std::size_t slot) {
        const Sector& s = map.sectors[slot];
        return c.flat == Flat::floor ? s.floor_height : s.ceil_height;
    };
    float delta = c.amount;
    if (c.to_height && !slots.empty()) {
        // One delta is applied to the whole group, so a target height makes sense only from a
        // common start. With floors at 0 and 0.5, a delta of 2 meant to reach 2 would leave the
        // second at 2.5. The comparison is exact.
        for (const std::size_t slot : slots)
            if (height_of(slot) != height_of(slots.front()))
                return refused(std::string("the ") + flat_name(c.flat) + "s of " + group_words(c.group) +
                               " are not at one height: raise or lower them by +D or -D");
        delta = c.amount - height_of(slots.front());
    }
    const EditResult edit = change_group_height(doc, c.group, c.flat, delta);
    if (!edit.made)
        return refused(edit.reason);
    const MapTables after = doc.map();
    // Taking the first slot needs a made edit to imply a group with at least one sector; an empty
    // group has to be refused by change_group_height above.
    const Sector& first = after.sectors[slots.front()];
    const float now = c.flat == Flat::floor ? first.floor_height : first.ceil_height;
    // After a relative change the sectors may still differ in height, and then no single height
    // can be named. Floors at 1 and 1 raised by 0.25 read "to 1.25"; floors at 0 and 0.5 read "up
    // 0.25".
    bool level = true;
    for (const std::size_t slot : slots) {
        const Sector& s = after.sectors[slot];
        level = level && (c.flat == Flat::floor ? s.floor_height : s.ceil_height) == now;
    }
    const std::string by = level ? " to " + format_number(now)
                                 : (delta < 0.0f ? " down " : " up ") + format_number(std::fabs(delta));
    return finish(doc, edit, std::string(flat_name(c.flat)) + " of " + group_words(c.group) + by, selection);
}

// Whether the line of sector slot has a key= word before its comment.
bool line_has_field(const MapDocument& doc, std::size_t slot, const std::string& key)
{
    // The table gives each slot the number of its line in the text, counted from 1, with 0 for a
    // slot that has no line.
    const std::vector<std::size_t>& lines = doc.source_lines().sector_line;
    if (slot >= lines.size() || lines[slot] == 0)
        return false;
    const std::string& text = doc.text();
    std::size_t at = 0;
    for (std::size_t line = 1; line < lines[slot]; ++line) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            return false;
        at = end + 1;
    }
    // On a last line without a newline, find returns npos; the length is then still larger than
    // what remains, and substr stops at the end of the text.
    std::string words = text.substr(at, text.find('\n', at) - at);
    words = words.substr(0, words.find('#'));
    const std::string word = key + "=";
    // A match counts only at the start of the line or after a blank, so the key offset is not
    // found inside lower_offset=. The search goes on after a false match, as the real word may
    // follow it.
    for (std::size_t from = words.find(word); from != std::string::npos; from = words.find(word, from + 1))
        if (from == 0 || words[from - 1] == ' ' || words[from - 1] == '\t')
            return true;
    return false;
}

//
// run_group_field
// A field set on every sector of the group; cleared from those that have it, and
// nothing to do (no refusal) when none has.
//
CommandResult run_group_field(MapDocument& doc, const EditCommand& c, const PlanPick& selection)
{
    const std::string words = field_words(FieldLine::sector, c.key) + " of " + group_words(c.group);
    if (!c.value.empty())
        return finish(doc, set_group_field(doc, c.group, c.key, &c.value), words + " to " + c.value, selection);
    const std::vector<std::size_t> slots = group_sectors(doc.level(), c.group);
    // An empty group is sent to set_group_field so that its answer is the one shown. Further down
    // it would look like a group whose sectors merely lack the field.
    if (slots.empty())
        return finish(doc, set_group_field(doc, c.group, c.key, nullptr), words + " cleared", selection);
    // Lines without the field are left out, because the document refuses to remove what is not
    // there. The removals go in a single set_fields call, since finish labels just one undo step.
    std::vector<FieldEdit> edits;
    for (const std::size_t slot : slots)
        if (line_has_field(doc, slot, c.key))
            edits.push_back(FieldEdit{FieldLine::sector, slot, c.key, std::nullopt});
    if (edits.empty()) {
        CommandResult result;
        result.status = group_words(c.group) + ": no " + field_words(FieldLine::sector, c.key) + " to clear";
        result.selection = selection;
        return result;
    }
    return finish(doc, doc.set_fields(edits), words + " cleared", selection);
}

CommandResult run_walls(MapDocument& doc, const WallsEdited& edited, const PlanPick& selection)
{
    return finish(doc, edited.edit, edited.words, selection);
}

//
// run_aimed_offset
// The aimed wall face's offset moved: the solid face's offset=, or the step's own
// (upper_offset=, lower_offset=) on an opening, starting from what the step shows.
//
CommandResult run_aimed_offset(MapDocument& doc, const EditCommand& c, const PlanPick& selection)
{
    if (c.aim.kind == ViewPickKind::none)
        return refused("nothing at the centre of the view to move the texture of");
    if (c.aim.kind != ViewPickKind::wall)
        return refused(std::string("a ") + (c.aim.kind == ViewPickKind::floor ? "floor" : "ceiling") +
                       " has no offset: aim at a wall");
    const MapTables map = doc.map();
    // The wall number is used to index both the map's walls and their surfaces, so it has to lie
    // within both tables.
    if (c.aim.wall >= map.num_walls || c.aim.wall >= doc.level().surfaces.walls.size())
        return refused("wall " + std::to_string(c.aim.wall) + " does not exist");
    const Wall& w = map.walls[c.aim.wall];
    const WallSurfaces& surfaces = doc.level().surfaces.walls[c.aim.wall];
    std::string key = "offset";
    glm::vec2 offset = surfaces.offset;
    if (w.portal && static_cast<std::size_t>(w.portal) < map.num_sectors) {
        // The height of the aimed point decides which step is meant: at or below the floor beyond
        // the opening it is the lower one, otherwise the upper. With that floor at 0.5, a point at
        // y 0.3 moves lower_offset and one at 2 moves upper_offset.
        const bool lower = c.aim.point.y <= map.sectors[w.portal].floor_height;
        key = lower ? "lower_offset" : "upper_offset";
        offset = lower ? lower_offset(surfaces) : upper_offset(surfaces);
    }
    // The command holds a difference while the field holds the full value, so the sum is written:
    // 0.25,0 moved by 0.5,0 is stored as 0.75,0.
    offset += c.offset;
    const std::string value = format_number(offset.x) + "," + format_number(offset.y);
    return finish(doc, doc.set_field(FieldLine::wall, c.aim.wall, key, value),
                  field_words(FieldLine::wall, key) + " of wall " + std::to_string(c.aim.wall) + " to " + value,
                  selection);
}

//
// run_aimed_light
// The light of the aimed sector (a wall's: the sector whose run holds it) moved,
// kept from 0 to 1 and to hundredths, so steps of 0.05 stay round.
//
CommandResult run_aimed_light(MapDocument& doc, const EditCommand& c, const PlanPick& selection)
{
    if (c.aim.kind == ViewPickKind::none)
        return refused("nothing at the centre of the view to light");
    if (c.aim.sector < 1 || c.aim.sector >= doc.level().surfaces.sectors.size())
        return refused("sector " + std::to_string(c.aim.sector) + " does not exist");
    const float light = doc.level().surfaces.sectors[c.aim.sector].light;
    // Clamped first, then rounded: 0.98 raised by 0.05 gives 1, and 0.3 raised by 0.05 gives 0.35.
    // Rounding at each step keeps float error from building up in the map's text over many steps.
    const float now = std::round(std::clamp(light + c.amount, 0.0f, 1.0f) * 100.0f) / 100.0f;
    const std::string item = "sector " + std::to_string(c.aim.sector);
    // At either end of the range a further step changes nothing. No edit is made then, so the undo
    // history gains no empty step.
    if (now == light) {
        CommandResult result;
        result.status = item + ": light is " + format_number(light) + " already";
        result.selection = selection;
        return result;
    }
    const std::string value = format_number(now);
    return finish(doc, doc.set_field(FieldLine::sector, c.aim.sector, "light", value),
                  "light of " + item + " to " + value, selection);
}

}  // namespace

// The offset is kept as given; snapping waits until the command is run, when the tool's grid is
// known. The same goes for the point of a paste.
EditCommand EditCommand::move_set(std::vector<std::size_t> sectors, glm::vec2 offset)
{
    EditCommand c;
    c.kind = move_sectors;
    c.sectors = std::move(sectors);
    c.offset = offset;
    return c;
}

EditCommand EditCommand::delete_set(std::vector<std::size_t> sectors)
{
    EditCommand c;
    c.kind = delete_sectors;
    c.sectors = std::move(sectors);
    return c;
}

EditCommand EditCommand::paste_at(SectorCopy copy, glm::vec2 point)
{
    EditCommand c;
    c.kind = paste;
    c.copy = std::move(copy);
    c.point = point;
    return c;
}

EditCommand EditCommand::raise_group(long group, Flat flat, float delta)
{
    EditCommand c;
    c.kind = group_height;
    c.group = group;
    c.flat = flat;
    c.amount = delta;
    return c;
}

// The shared amount field carries the target height here instead of a difference; to_height tells
// run_group_height to convert it against the heights found when the command runs.
EditCommand EditCommand::group_height_to(long group, Flat flat, float value)
{
    EditCommand c = raise_group(group, flat, value);
    c.to_height = true;
    return c;
}

EditCommand EditCommand::group_set(long group, std::string key, std::string value)
{
    EditCommand c;
    c.kind = group_field;
    c.group = group;
    c.key = std::move(key);
    c.value = std::move(value);
    return c;
}

EditCommand EditCommand::solid(std::size_t wall)
{
    EditCommand c;
    c.kind = close_wall;
    c.wall = wall;
    return c;
}

EditCommand EditCommand::open(std::size_t wall)
{
    EditCommand c;
    c.kind = open_wall;
    c.wall = wall;
    return c;
}

EditCommand EditCommand::align(std::size_t wall)
{
    EditCommand c;
    c.kind = align_wall;
    c.wall = wall;
    return c;
}

// The aim is stored whole, and by is a difference. Which offset field is changed, and from what
// value, is settled only when the command runs.
EditCommand EditCommand::offset_aimed(const ViewPick& aim, glm::vec2 by)
{
    EditCommand c;
    c.kind = aimed_offset;
    c.aim = aim;
    c.offset = by;
    return c;
}

EditCommand EditCommand::light_aimed(const ViewPick& aim, float delta)
{
    EditCommand c;
    c.kind = aimed_light;
    c.aim = aim;
    c.amount = delta;
    return c;
}

EditCommand EditCommand::align_aimed(const ViewPick& aim)
{
    EditCommand c;
    c.kind = aimed_align;
    c.aim = aim;
    return c;
}

EditCommand EditCommand::raise(std::size_t sector, Flat flat, float delta)
{
    EditCommand c;
    c.kind = height;
    c.sector = sector;
    c.flat = flat;
    c.amount = delta;
    return c;
}

EditCommand EditCommand::height_to(std::size_t sector, Flat flat, float value)
{
    EditCommand c = raise(sector, flat, value);
    c.to_height = true;
    return c;
}

EditCommand EditCommand::raise_aimed(const ViewPick& aim, float delta)
{
    EditCommand c;
    c.kind = aimed_height;
    c.aim = aim;
    c.amount = delta;
    return c;
}

EditCommand EditCommand::start_at(glm::vec2 point, float yaw)
{
    EditCommand c;
    c.kind = start;
    c.point = point;
    c.yaw = yaw;
    return c;
}

// The from point should be the corner's exact position: run_command compares it for equality with
// the selected corner to let the selection follow the move.
EditCommand EditCommand::corner(glm::vec2 from, glm::vec2 to)
{
    EditCommand c;
    c.kind = move_corner;
    c.point = from;
    c.to = to;
    return c;
}

EditCommand EditCommand::split_at(std::size_t wall, glm::vec2 at)
{
    EditCommand c;
    c.kind = split_wall;
    c.wall = wall;
    c.point = at;
    return c;
}

// Unlike split_at, the point is only a click near the wall; the near flag makes run_command
// replace it with the result of split_point before splitting.
EditCommand EditCommand::split_near(std::size_t wall, glm::vec2 click)
{
    EditCommand c = split_at(wall, click);
    c.near = true;
    return c;
}

EditCommand EditCommand::sector_outline(std::vector<glm::vec2> corners, std::vector<std::vector<glm::vec2>> holes)
{
    EditCommand c;
    c.kind = add_sector;
    c.corners = std::move(corners);
    c.holes = std::move(holes);
    return c;
}

EditCommand EditCommand::delete_slot(std::size_t sector)
{
    EditCommand c;
    c.kind = delete_sector;
    c.sector = sector;
    return c;
}

// An empty value asks for the field to be cleared. The index is stored in sector or in wall
// depending on the line, and run_field picks it up by the same test.
EditCommand EditCommand::field(FieldLine line, std::size_t index, std::string key, std::string value)
{
    EditCommand c;
    c.kind = set_field;
    c.field_line = line;
    (line == FieldLine::sector ? c.sector : c.wall) = index;
    c.key = std::move(key);
    c.value = std::move(value);
    return c;
}

EditCommand EditCommand::undo_last()
{
    EditCommand c;
    c.kind = undo;
    return c;
}

EditCommand EditCommand::redo_next()
{
    EditCommand c;
    c.kind = redo;
    return c;
}

std::string field_words(FieldLine line, const std::string& key)
{
    // These keys name textures, and a bare "floor" in a message would read like the height. Other
    // keys only have their underscores turned into blanks, as in "upper offset" for upper_offset.
    if (line == FieldLine::sector && (key == "floor" || key == "ceiling"))
        return key + " texture";
    if (line == FieldLine::wall && (key == "upper" || key == "lower"))
        return key + " texture";
    std::string words = key;
    for (char& c : words)
        if (c == '_')
            c = ' ';
    return words;
}

//
// run_command
// One command on the document: the edit, its words, and what to select after it.
//
CommandResult run_command(MapDocument& doc, const EditCommand& c, const EditTool& tool)
{
    const PlanPick selection = tool.selection;
    switch (c.kind) {
    case EditCommand::height:
        return run_height(doc, c.sector, c.flat, c.amount, c.to_height, selection);
    case EditCommand::aimed_height: {
        if (c.aim.kind == ViewPickKind::none)
            return refused("nothing at the centre of the view to raise or lower");
        // A wall's face raises the floor of the sector whose run holds it.
        const Flat flat = c.aim.kind == ViewPickKind::ceiling ? Flat::ceiling : Flat::floor;
        return run_height(doc, c.aim.sector, flat, c.amount, false, selection);
    }
    case EditCommand::start: {
        // The outcome is checked before the words are built, because they quote the start as the
        // document now holds it, and only a made edit has put the new one there.
        const EditResult edit = doc.set_start(c.point, c.yaw);
        if (!edit.made)
            return refused(edit.reason);
        const MapStart& start = doc.map().start;
        return finish(doc, edit, "start to " + point_words(start.point) + ", yaw " + format_number(start.yaw),
                      selection);
    }
    case EditCommand::move_corner: {
        // Needed for the words and the selection only: move_corner gets the raw target and the
        // same grid, and both snaps must agree for the selection to land on the moved corner.
        const glm::vec2 to = snap_to_grid(c.to, tool.grid);
        PlanPick moved = selection;
        // A selection on the moved corner goes along with it; any other selection is kept. If the
        // edit is refused, finish discards this changed copy.
        if (moved.kind == PlanPickKind::corner && moved.corner == c.point)
            moved.corner = to;
        return finish(doc, doc.move_corner(c.point, c.to, tool.grid),
                      "corner " + point_words(c.point) + " to " + point_words(to), moved);
    }
    case EditCommand::split_wall: {
        glm::vec2 at = c.point;
        // The wall is read only in a loaded document and within range. Otherwise the raw point
        // goes on to split_wall, which answers for it.
        if (c.near && doc.loaded() && c.wall < doc.map().num_walls)
            at = split_point(doc.map().walls[c.wall], c.point, tool.grid);
        return finish(doc, doc.split_wall(c.wall, at),
                      "split wall " + std::to_string(c.wall) + " at " + point_words(at), selection);
    }
    case EditCommand::add_sector:
        return run_add(doc, c, selection);
    case EditCommand::delete_sector:
        return finish(doc, doc.delete_sector(c.sector), "deleted sector " + std::to_string(c.sector), PlanPick{});
    case EditCommand::set_field:
        return run_field(doc, c, selection);
    case EditCommand::move_sectors:
    case EditCommand::delete_sectors:
    case EditCommand::paste:
        return run_set_edit(doc, c, tool);
    case EditCommand::group_height:
        return run_group_height(doc, c, selection);
    case EditCommand::group_field:
        return run_group_field(doc, c, selection);
    case EditCommand::close_wall:
        return run_walls(doc, close_wall(doc, c.wall), selection);
    case EditCommand::open_wall:
        return run_walls(doc, open_wall(doc, c.wall), selection);
    case EditCommand::align_wall:
        return run_walls(doc, align_walls(doc, c.wall), selection);
    case EditCommand::aimed_offset:
        return run_aimed_offset(doc, c, selection);
    case EditCommand::aimed_light:
        return run_aimed_light(doc, c, selection);
    case EditCommand::aimed_align:
        if (c.aim.kind != ViewPickKind::wall)
            return refused("no wall at the centre of the view to line up the walls after");
        return run_walls(doc, align_walls(doc, c.aim.wall), selection);
    case EditCommand::undo:
        return run_history(doc, true, selection);
    case EditCommand::redo:
        return run_history(doc, false, selection);
    }
    // Each case above returns, so this is reached only by a kind outside those listed, such as a
    // new enumerator that has not been given a case.
    return refused("unknown command");
}
