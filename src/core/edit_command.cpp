// The editor's commands: each runs one edit of the document and words it.
#include "core/edit_command.h"

#include <algorithm>
#include <utility>

namespace {

const char* flat_name(Flat flat) { return flat == Flat::floor ? "floor" : "ceiling"; }

std::string point_words(glm::vec2 p) { return format_number(p.x) + ", " + format_number(p.y); }

std::string item_name(FieldLine line, std::size_t index)
{
    return (line == FieldLine::sector ? "sector " : "wall ") + std::to_string(index);
}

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
    if (!edit.made)
        return refused(edit.reason);
    doc.label_last_step(words);
    CommandResult result;
    result.made = true;
    result.status = std::move(words);
    result.note = edit.note;
    result.diagnostics = edit.report;
    result.selection = selection;
    return result;
}

CommandResult run_height(MapDocument& doc, std::size_t sector, Flat flat, float amount, bool to_height,
                         const PlanPick& selection)
{
    float delta = amount;
    if (to_height && sector >= 1 && sector < doc.map().num_sectors) {
        const Sector& s = doc.map().sectors[sector];
        delta = amount - (flat == Flat::floor ? s.floor_height : s.ceil_height);
    }
    const EditResult edit = doc.change_height(sector, flat, delta);
    if (!edit.made)
        return refused(edit.reason);
    const Sector& s = doc.map().sectors[sector];
    const float now = flat == Flat::floor ? s.floor_height : s.ceil_height;
    return finish(doc, edit,
                  std::string(flat_name(flat)) + " of sector " + std::to_string(sector) + " to " + format_number(now),
                  selection);
}

CommandResult run_field(MapDocument& doc, const EditCommand& c, const PlanPick& selection)
{
    const std::size_t index = c.field_line == FieldLine::sector ? c.sector : c.wall;
    const std::string item = item_name(c.field_line, index);
    const std::string words = field_words(c.field_line, c.key);
    if (!c.value.empty())
        return finish(doc, doc.set_field(c.field_line, index, c.key, c.value),
                      words + " of " + item + " to " + c.value, selection);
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
    const std::string label = undo ? doc.undo_label() : doc.redo_label();
    const EditResult edit = undo ? doc.undo() : doc.redo();
    if (!edit.made)
        return refused(edit.reason);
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
    for (std::size_t s = n - std::min(count, n - 1); s < n; ++s)
        slots.push_back(s);
    return slots;
}

CommandResult run_set_edit(MapDocument& doc, const EditCommand& c, const EditTool& tool)
{
    if (c.kind == EditCommand::delete_sectors)
        return finish(doc, delete_sectors(doc, c.sectors), "deleted " + sectors_words(c.sectors), PlanPick{});
    const bool move = c.kind == EditCommand::move_sectors;
    const EditResult edit = move ? move_sectors(doc, c.sectors, c.offset, tool.grid)
                                 : paste_sectors(doc, c.copy, c.point, tool.grid);
    if (!edit.made)
        return refused(edit.reason);
    const std::vector<std::size_t> placed = last_slots(doc, move ? c.sectors.size() : c.copy.pieces.size());
    PlanPick first;
    first.kind = PlanPickKind::sector;
    first.sector = placed.empty() ? 0 : placed.front();
    const std::string words =
        move ? "moved " + sectors_words(c.sectors) + " by " + point_words(snap_to_grid(c.offset, tool.grid))
             : "pasted " + sectors_words(placed) + " at " + point_words(snap_to_grid(c.point, tool.grid));
    CommandResult result = finish(doc, edit, words, first);
    result.sectors = placed;
    return result;
}

}  // namespace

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

EditCommand EditCommand::split_near(std::size_t wall, glm::vec2 click)
{
    EditCommand c = split_at(wall, click);
    c.near = true;
    return c;
}

EditCommand EditCommand::sector_outline(std::vector<glm::vec2> corners)
{
    EditCommand c;
    c.kind = add_sector;
    c.corners = std::move(corners);
    return c;
}

EditCommand EditCommand::delete_slot(std::size_t sector)
{
    EditCommand c;
    c.kind = delete_sector;
    c.sector = sector;
    return c;
}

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
        const EditResult edit = doc.set_start(c.point, c.yaw);
        if (!edit.made)
            return refused(edit.reason);
        const MapStart& start = doc.map().start;
        return finish(doc, edit, "start to " + point_words(start.point) + ", yaw " + format_number(start.yaw),
                      selection);
    }
    case EditCommand::move_corner: {
        const glm::vec2 to = snap_to_grid(c.to, tool.grid);
        PlanPick moved = selection;
        if (moved.kind == PlanPickKind::corner && moved.corner == c.point)
            moved.corner = to;
        return finish(doc, doc.move_corner(c.point, c.to, tool.grid),
                      "corner " + point_words(c.point) + " to " + point_words(to), moved);
    }
    case EditCommand::split_wall: {
        glm::vec2 at = c.point;
        if (c.near && doc.loaded() && c.wall < doc.map().num_walls)
            at = split_point(doc.map().walls[c.wall], c.point, tool.grid);
        return finish(doc, doc.split_wall(c.wall, at),
                      "split wall " + std::to_string(c.wall) + " at " + point_words(at), selection);
    }
    case EditCommand::add_sector: {
        float floor = kNewSectorFloor, ceiling = kNewSectorCeiling;
        const MapTables map = doc.map();
        if (selection.kind == PlanPickKind::sector && selection.sector >= 1 && selection.sector < map.num_sectors) {
            floor = map.sectors[selection.sector].floor_height;
            ceiling = map.sectors[selection.sector].ceil_height;
        }
        const std::size_t slot = map.num_sectors > 0 ? map.num_sectors : 1;
        PlanPick added;
        added.kind = PlanPickKind::sector;
        added.sector = slot;
        return finish(doc, doc.add_sector(c.corners, floor, ceiling), "new sector " + std::to_string(slot), added);
    }
    case EditCommand::delete_sector:
        return finish(doc, doc.delete_sector(c.sector), "deleted sector " + std::to_string(c.sector), PlanPick{});
    case EditCommand::set_field:
        return run_field(doc, c, selection);
    case EditCommand::move_sectors:
    case EditCommand::delete_sectors:
    case EditCommand::paste:
        return run_set_edit(doc, c, tool);
    case EditCommand::undo:
        return run_history(doc, true, selection);
    case EditCommand::redo:
        return run_history(doc, false, selection);
    }
    return refused("unknown command");
}
