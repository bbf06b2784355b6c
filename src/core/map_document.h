// The edit model: a map file as its author wrote it, the edits of the editor, undo
// and redo, and saving, for every shell that edits a level.
//
// A MapDocument holds the bytes of a map file and the map they load to. An edit
// rewrites only the numbers it changes, each in place within its line (the white
// space, the other numbers, the text after the fifth number and the line end of
// that line stay); a new line is written in the style of the lines beside it; a
// line no edit touched keeps every byte, so a document saved without edits writes
// the bytes it read. Numbers are written as the shortest text that reads back as
// the same float. Wall runs (wall_start, wall_count) and portals are renumbered
// where lines come or go, and they are the only other numbers an edit changes.
//
// Every edit is tried on the text it would give, made into a level (level.h) by the
// viewer's own loader, with no cap but the file's: an edit the loader would refuse
// is not made, and its result says why. The level of the new text is made once and
// brings its checker's diagnostics (map_checks.h), the edit's report, and its
// surfaces with it.
//
// Each concern is a file: the text and its lossless writer (map_text.h), the edits
// (map_edits.cpp, with what they take and give in map_edits.h), and this document
// with its history and file. Each undo step carries a label, the words of its edit,
// which the command layer (edit_command.h) gives it.
//
// The document owns its level and touches no global: state (map.h) is never read
// nor written. Plain C++ and POSIX files; no GL, no window, prints nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "core/level.h"
#include "core/map.h"
#include "core/map_checks.h"
#include "core/map_edits.h"
#include "core/map_surfaces.h"

// Bytes of text that undo and redo hold together, at most: past it the oldest
// steps of undo are dropped (and, once undo has none left, the farthest of redo).
constexpr std::size_t kHistoryBytes = std::size_t{256} * 1024 * 1024;  // 256 MiB

struct SaveResult {
    bool saved = false;
    std::string reason;  // why not: "cannot write FILE: REASON"
};

// A sector to add: its outline, its heights and the fields of its line (key, value:
// written " key=value" after its numbers, in this order).
struct NewSector {
    std::vector<glm::vec2> corners;
    float floor = 0.0f;
    float ceiling = 0.0f;
    std::vector<std::pair<std::string, std::string>> fields{};
};

// A field of a sector's or a wall's line to set (value) or take off (no value).
struct FieldEdit {
    FieldLine kind;
    std::size_t index;  // the sector's slot or the wall's number
    std::string key;
    std::optional<std::string> value;
};

// What a line of a map file holds, for a diagnostic that is to select it.
struct LineItem {
    enum Kind { none, sector, wall, start } kind = none;
    std::size_t index = 0;  // the sector's slot or the wall's number
};

// A document's past and future, as plain texts, for a shell that keeps the work
// across sessions: the bytes last opened or saved, the texts undo goes back to
// (oldest first) and those redo goes forward to (the next one last).
struct MapHistory {
    std::string saved;
    std::vector<std::string> undo;
    std::vector<std::string> redo;
    // The labels of those steps, in the same order; a step without one (a list
    // shorter than its texts) has an empty label.
    std::vector<std::string> undo_labels{};
    std::vector<std::string> redo_labels{};
};

namespace map_text {
struct Plan;
struct Splice;
}

class MapDocument {
public:
    // A document whose undo and redo hold at most history_bytes bytes of text
    // together (kHistoryBytes unless a test wants less).
    explicit MapDocument(std::size_t history_bytes = kHistoryBytes) : history_limit_(history_bytes) {}

    // Take text as the document's bytes, forgetting the undo history, and load it.
    // Returns the loader's result; a refused text is held (text()) and reported
    // (diagnostics()) but cannot be edited.
    int open_text(std::string text);

    // Read the file at path whole (read_map_file) and open its bytes, the level
    // named path. MAP_OPEN_FAILED or MAP_READ_FAILED (errno says why) when it cannot
    // be read, MAP_TOO_LARGE past MAX_MAP_FILE_BYTES: the document is then empty, not
    // loaded, and refuses to save (an empty text would take the place of the file it
    // never read).
    int open_file(const std::string& path);

    const std::string& text() const { return text_; }
    // A number for the text as it stands, for a shell that keeps what it made of it:
    // it changes whenever the text is taken or changed (opened, edited, undone,
    // redone, restored), and no text of another document in the process has it,
    // but a copy of this one.
    std::uint64_t revision() const { return revision_; }
    bool loaded() const { return level_.loaded(); }
    int load_result() const { return level_.result; }
    // The level the text gives: its tables, where its lines are, its surfaces;
    // meaningful when loaded().
    const Level& level() const { return level_; }
    MapTables map() const { return level_.tables(); }
    const MapSourceLines& source_lines() const { return level_.lines; }
    // What the last edit made changed of level(): its sectors' heights alone, or
    // anything (LevelChange::whole, as after opening, an undo, a redo), for a view
    // that keeps what it made of the level before.
    const LevelChange& last_change() const { return last_change_; }
    // The checker's diagnostics of the text as it stands.
    const std::vector<MapDiagnostic>& diagnostics() const { return level_.checks; }
    // Whether the text differs from what the file holds: the bytes last opened or
    // saved, or what a failed save left there. Always true after a failed save that
    // left the file holding what is not known, until a save succeeds.
    bool modified() const { return saved_unknown_ || text_ != saved_text_; }
    // The bytes last opened or saved, or left by a failed save: what the file holds
    // unless someone else wrote it.
    const std::string& saved_text() const { return saved_text_; }
    // The sector, wall or start line on a line of the text (counted from 1).
    LineItem item_at_line(std::size_t line) const;

    // The edits. Sectors are slots (1 to num_sectors - 1), walls wall numbers.

    // Raise (delta > 0) or lower a sector's floor or ceiling by delta.
    EditResult change_height(std::size_t sector, Flat flat, float delta);
    // The same change of every sector listed, as one edit.
    EditResult change_heights(const std::vector<std::size_t>& sectors, Flat flat, float delta);
    // Set walls' portals (wall, sector slot or 0 for solid) as one edit, as listed;
    // nothing else of their lines changes. The caller keeps the openings matched
    // (the checker warns of those that are not).
    EditResult set_portals(const std::vector<std::pair<std::size_t, int>>& portals);
    // Set the start: the point the eye starts over and its yaw (degrees). Writes a
    // start line before the first section header when the map has none.
    EditResult set_start(glm::vec2 point, float yaw);
    // Move every wall end at from to the point of the grid (size grid) nearest to.
    EditResult move_corner(glm::vec2 from, glm::vec2 to, float grid);
    // Split a wall at a point strictly between its ends: the wall ends at the point,
    // and the new wall, on the line right after it, runs on from there. For an
    // opening, its other side (the reversed wall in the neighbour's run) is split
    // at the same point, so the two sides stay matched.
    EditResult split_wall(std::size_t wall, glm::vec2 at);
    // A new sector with the outline through corners and these heights: its line
    // after the last sector line (its id is its slot), its walls after the last
    // wall line. Its sides that lie along solid walls of other sectors become
    // openings both ways, those walls and the sides split where their ends differ;
    // the outline is turned, if need be, to run against the walls it shares.
    EditResult add_sector(const std::vector<glm::vec2>& corners, float floor, float ceiling);
    // Several new sectors as one edit, each as add_sector adds one, in order (the
    // first gets the next slot), with its fields on its line: where one runs along
    // another of them, the two open onto each other too. They are all turned one
    // way, by add_sector's rule for the first that shares a wall (else for the
    // first), so sectors given turning alike meet running against each other. A
    // field the map would not read is refused.
    EditResult add_sectors(const std::vector<NewSector>& sectors);
    // Remove a sector's line and the lines of its walls (those no other run holds);
    // openings into it become solid.
    EditResult delete_sector(std::size_t sector);
    // Make text the document's as one edit (one step of undo), loaded and checked as
    // any edit's text is: for an edit composed of others, made on a document opened
    // from this one's text (selection_edits.h). Refused when text does not load or
    // is the text as it stands.
    EditResult apply_text(std::string text);

    // Set a surface field (map_surfaces.h) of a sector (kind sector, its slot) or a
    // wall (kind wall, its number): floor=, ceiling=, light= on a sector line,
    // texture=, upper=, lower=, offset=U,V on a wall line. Only that word of the
    // line is rewritten; a line without it gets " key=value" after its numbers and
    // fields, before a comment, with the white space the line already uses between
    // its words. A key the line's kind does not have, a bad name or value is refused,
    // with the reason the field reader gives.
    EditResult set_field(FieldLine kind, std::size_t index, const std::string& key, const std::string& value);
    // Take a surface field off a sector's or wall's line: the word goes, and one
    // white space before it (after it, when none is before).
    EditResult remove_field(FieldLine kind, std::size_t index, const std::string& key);
    // Several fields set or taken off, in order, as one edit; refused whole when one
    // would be.
    EditResult set_fields(const std::vector<FieldEdit>& edits);
    // The surfaces the text names; the defaults for every sector and wall when none
    // (empty when the text does not load).
    const MapSurfaces& surfaces() const { return level_.surfaces; }

    bool can_undo() const { return !undo_.empty(); }
    bool can_redo() const { return !redo_.empty(); }
    // Go back to the bytes before the last edit made, or forward again. Every step
    // kept gives back the bytes it held; the steps dropped to keep the history
    // within its bytes are told in the result's note, as for an edit.
    EditResult undo();
    EditResult redo();
    // The label of the step undo would go back over, and of the one redo would go
    // forward over: the words of its edit (edit_command.h), empty when none was
    // given or there is no such step.
    const std::string& undo_label() const;
    const std::string& redo_label() const;
    // Give the step the last edit made (the newest of undo) its label.
    void label_last_step(std::string label);
    // Forget the undo and redo histories; the text stays.
    void clear_history();
    // The history, and a document made again from its text and history: undo and
    // redo then go where they went (a history past the document's bytes loses its
    // oldest steps, as an edit would). Returns the text's load result.
    MapHistory history() const;
    int restore(std::string text, MapHistory history);
    // Bytes of text that undo and redo hold now, and at most.
    std::size_t history_bytes() const { return history_bytes_; }
    std::size_t history_limit() const { return history_limit_; }

    // Write the text to path: to a temporary file beside it, with the mode of the
    // file it replaces, then renamed over it; through a symbolic link, to the file
    // the link leads to. A file with more than one hard link is written in place
    // instead, so every link sees the new bytes (file_write.h). Afterwards the
    // document is no longer modified. A failed save leaves it modified, and its
    // reason says what the file holds when that is not what it held before. A
    // document whose open_file failed is not saved.
    SaveResult save(const std::string& path);
    // The text is now what the file holds, written by the shell its own way (the
    // page's download): the document is no longer modified. Refused, as save
    // refuses, for a document whose open_file failed.
    SaveResult saved_elsewhere();

private:
    map_text::Plan plan() const;
    EditResult commit(map_text::Plan& plan);
    // Take text and its level as the document's, the text before as a step of undo;
    // with in_place, level_ is already brought to text, as change says. With splice,
    // text is what it made of the text before.
    EditResult adopt(std::string text, Level level, LevelChange change = {}, bool in_place = false,
                     const map_text::Splice* splice = nullptr);
    EditResult refuse(std::string reason) const;
    void load_text();
    std::string unloaded_reason() const;
    std::string never_read_reason(const std::string& path) const;
    EditResult edit_field(FieldLine kind, std::size_t index, const std::string& key, const std::string* value);
    // The field edit made in the plan; why not, or "" when made.
    std::string edit_field_in(map_text::Plan& p, FieldLine kind, std::size_t index, const std::string& key,
                              const std::string* value) const;
    // The level of a document not yet opened: empty, and not loaded.
    static Level unopened_level()
    {
        Level level;
        level.result = MAP_OPEN_FAILED;
        return level;
    }

    // Give the text as it now stands its revision.
    void text_changed();

    std::string text_;
    std::uint64_t revision_ = 0;
    std::string saved_text_;
    bool saved_unknown_ = false;  // a failed save left the file holding what is not known
    bool open_failed_ = false;    // open_file could not read the file: no text to save
    Level level_ = unopened_level();
    LevelChange last_change_;  // of level_, by the last edit made or text loaded
    // Where each line of text_ begins, kept across edits for their plans: found when
    // a plan first needs it, brought along by each edit's splice, and forgotten
    // when the text is taken whole (opened, undone, redone, given).
    mutable std::vector<std::size_t> line_starts_;
    mutable bool line_starts_known_ = false;
    // Drop the oldest steps until the history is within its bytes; what was dropped,
    // for a result's note ("" when nothing).
    std::string keep_history_within_limit();

    std::size_t history_limit_;      // bytes of undo_ and redo_ together, at most
    std::size_t history_bytes_ = 0;  // bytes of undo_ and redo_ together
    std::deque<std::string> undo_;   // the texts before each edit made, oldest first
    std::deque<std::string> redo_;   // the texts undone, the latest undone last
    std::deque<std::string> undo_labels_;  // per step of undo_, its edit's words
    std::deque<std::string> redo_labels_;  // per step of redo_
};
