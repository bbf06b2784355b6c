// The editor's commands: what the person did (raise the floor the aim picks, set
// the start at the eye, move a corner, split a wall, draw or delete a sector, set or
// clear a field, undo, redo), run on a document (map_document.h) with the selection
// and the tool's state, giving back the status line, the diagnostics and what
// changed. The desktop editor, the page's editor and `sectormap edit` all run
// these, so a key or a command means the same edit and the same words in each.
//
// The status words (docs/editing.md has their table) name the edit and its result
// with numbers in the saved file's shortest form (format_number): "floor of sector
// 3 to 0.125", "floor texture of sector 2 to tiles", "undo: floor of sector 3 to
// 0.125". A made edit's undo step carries its words as its label. A command that
// changes nothing is not a refusal ("sector 3: no ceiling texture to clear").
//
// Plain C++ and GLM; no GL, no window, prints nothing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "core/map_document.h"
#include "core/map_pick.h"
#include "core/map_surfaces.h"
#include "core/selection_edits.h"

// World units: a new sector's heights when no sector is selected to take them from.
constexpr float kNewSectorFloor = 0.0f;
constexpr float kNewSectorCeiling = 3.0f;

// What the person did, with what it applies to.
struct EditCommand {
    enum Kind {
        height,         // a sector's floor or ceiling: by amount, or to it (to_height)
        aimed_height,   // the floor or ceiling the aim picks (aim), by amount
        start,          // the start to point, looking along yaw
        move_corner,    // every wall end at point to the grid point nearest to
        split_wall,     // wall split at point (exactly), or at split_point of near with the grid
        add_sector,     // a sector with the outline through corners
        delete_sector,  // sector, and its walls
        set_field,      // key=value on a sector's (field_line sector) or a wall's line; an empty value clears it
        move_sectors,   // sectors moved by offset, snapped to the grid
        delete_sectors, // sectors, and their walls
        paste,          // copy put with its anchor at point, snapped to the grid
        group_height,   // the floor or ceiling of every sector of group: by amount, or to it (to_height)
        group_field,    // key=value on the line of every sector of group; an empty value clears it
        close_wall,     // wall and its other side made solid
        open_wall,      // wall opened onto the reversed wall of another sector, both ways
        align_wall,     // the textures of the walls that follow wall round its sector lined up with it
        aimed_offset,   // the offset of the face the aim picks (a wall's), by offset
        aimed_light,    // the light of the sector the aim picks, by amount
        aimed_align,    // align_wall of the wall the aim picks
        undo,
        redo,
    };
    Kind kind = undo;
    std::size_t sector = 0;      // height, delete_sector; a field's sector
    std::size_t wall = 0;        // split_wall; a field's wall
    Flat flat = Flat::floor;     // height
    float amount = 0.0f;         // height, aimed_height: world units up (< 0 down), or the height to set
    bool to_height = false;      // height: amount is the height itself
    ViewPick aim{};              // aimed_height: what the centre of the view picks
    glm::vec2 point{0.0f};       // start, move_corner (from), split_wall (exact point)
    glm::vec2 to{0.0f};          // move_corner
    bool near = false;           // split_wall: point is a click near the wall, split at split_point
    float yaw = 0.0f;            // start: degrees
    std::vector<glm::vec2> corners;               // add_sector: the outline
    std::vector<std::vector<glm::vec2>> holes;    // add_sector: holes in it (pillars)
    long group = 0;                               // group_height, group_field
    glm::vec2 offset{0.0f};      // aimed_offset: world units added to (U, V); move_sectors: the move
    FieldLine field_line = FieldLine::sector;
    std::string key, value;      // set_field
    std::vector<std::size_t> sectors;  // move_sectors, delete_sectors
    SectorCopy copy{};           // paste

    // The commands, by what they take.
    static EditCommand raise(std::size_t sector, Flat flat, float delta);
    static EditCommand height_to(std::size_t sector, Flat flat, float height);
    static EditCommand raise_aimed(const ViewPick& aim, float delta);
    static EditCommand start_at(glm::vec2 point, float yaw);
    static EditCommand corner(glm::vec2 from, glm::vec2 to);
    static EditCommand split_at(std::size_t wall, glm::vec2 at);
    static EditCommand split_near(std::size_t wall, glm::vec2 click);
    // An outline without holes that is convex stays one sector; a concave one, or
    // one with holes, is a room of convex sectors with one group (room_edits.h).
    static EditCommand sector_outline(std::vector<glm::vec2> corners,
                                      std::vector<std::vector<glm::vec2>> holes = {});
    static EditCommand raise_group(long group, Flat flat, float delta);
    static EditCommand group_height_to(long group, Flat flat, float height);
    static EditCommand group_set(long group, std::string key, std::string value);
    static EditCommand solid(std::size_t wall);
    static EditCommand open(std::size_t wall);
    static EditCommand align(std::size_t wall);
    static EditCommand offset_aimed(const ViewPick& aim, glm::vec2 by);
    static EditCommand light_aimed(const ViewPick& aim, float delta);
    static EditCommand align_aimed(const ViewPick& aim);
    static EditCommand delete_slot(std::size_t sector);
    static EditCommand field(FieldLine line, std::size_t index, std::string key, std::string value);
    static EditCommand move_set(std::vector<std::size_t> sectors, glm::vec2 offset);
    static EditCommand delete_set(std::vector<std::size_t> sectors);
    static EditCommand paste_at(SectorCopy copy, glm::vec2 point);
    static EditCommand undo_last();
    static EditCommand redo_next();
};

// The state of the tool a command is given with.
struct EditTool {
    float grid = kGridSizes[0];  // map units: the grid a corner, a split and a drawn outline snap to
    PlanPick selection{};        // what is selected: a new sector takes a selected sector's heights
    // The sectors selected together (Shift+click, a box): what is moved, deleted and
    // copied as one. Empty when the selection is one thing (selection alone).
    std::vector<std::size_t> sectors{};
};

// What a command did.
struct CommandResult {
    bool made = false;     // the document changed: the level is to be shown again
    bool refused = false;  // the edit was not made, and status says why
    // The status line: the edit's words ("floor of sector 3 to 0.125"), the reason
    // it was refused, or why nothing changed ("sector 3: no ceiling texture to
    // clear"). Without the history's note, which is apart.
    std::string status;
    std::string note;                         // the history's steps dropped, when made; else empty
    std::vector<MapDiagnostic> diagnostics;   // when made: the checker's of the new map
    PlanPick selection{};                     // what to select now: the new sector, the moved corner, none for a deleted sector
    std::vector<std::size_t> sectors{};       // the sectors to select together now: those moved or pasted; else empty
    long group = kNoGroup;                    // a room drawn: its group, which is selected whole
};

// Run command on doc with the tool's state. Refusals come from the document's edits
// (their reasons) or from the command itself ("nothing at the centre of the view
// to raise or lower").
CommandResult run_command(MapDocument& doc, const EditCommand& command, const EditTool& tool = {});

// The step of offset a key moves a face's texture by, and with Shift; the step of
// light. World units, and light from 0 to 1.
constexpr float kOffsetStep = 1.0f / 16.0f;
constexpr float kOffsetShiftStep = 0.25f;
constexpr float kLightStep = 0.05f;

// The words of a field ("floor texture", "light", "upper offset") on a line of kind.
std::string field_words(FieldLine line, const std::string& key);
