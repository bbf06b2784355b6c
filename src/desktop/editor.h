// The viewer's --edit: the map as a document (core/map_document.h) edited from the
// 3-D view, saved, undone, and followed on disk.
//
// Keys (pressed, not held): in the 3-D view PageUp / PageDown raise / lower the
// floor or ceiling at the centre of the view by 0.125 (with Shift, by 1); on a
// wall, the floor of the sector whose run holds it. Home puts the start at the
// eye, looking its way, on the plan's grid or to three decimals
// (core/start_at_eye.h). In both views Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y
// redo, Ctrl+S saves, Ctrl+R takes the file as it is on disk. Each edit's outcome is printed on standard output, one status
// line ("edit: ..." or "edit refused: REASON") followed by the diagnostics as
// `sectormap check` writes them, the textures not found among them. The window's title is the map's
// name and " — sectorwalk", with a "*" before it while there are unsaved edits.
//
// When the file changes on disk: with no unsaved edits it is opened again, as
// --watch does; with unsaved edits the status line says so, and nothing is taken
// until Ctrl+S (keep yours) or Ctrl+R (take theirs). A map that does not load
// leaves the last good level on screen (its errors printed) and cannot be edited
// until a good one loads. A file that does not exist opens as a new, empty level
// ("(new file)" in the title until the first save, which creates it). A file that
// cannot be read when it is opened again (Ctrl+R, a change on disk: deleted, made
// unreadable, a directory now) leaves the document and its unsaved edits as they
// are, and the status line says so ("edit: cannot read PATH: your edits are kept").
//
// With unsaved edits, a request to quit (Escape, the window's close button) asks
// first, on the status line; the next one quits without saving, and a save in
// between answers it. Without unsaved edits Escape quits at once.
#pragma once

#include <cstddef>
#include <string>

#include "core/edit_command.h"
#include "core/map_document.h"
#include "viewer/session.h"

// What the status line asks when the author would quit with unsaved edits.
constexpr const char* kUnsavedEditsQuestion = "unsaved edits: Escape again quits without saving, Ctrl+S saves";

class MapEditor {
public:
    explicit MapEditor(std::string path);

    // The start-up load: the document opened from the file, its map the level; a
    // refused one leaves the empty level. True when it loaded.
    bool openAtStart(ViewerSession& session);

    // A key pressed with these modifiers (GLFW's key and mod bits), with the plan
    // shown or the 3-D view, the plan's grid step being grid (map units).
    void keyPressed(ViewerSession& session, int key, int mods, bool planShown, float grid);

    // The watcher saw the file change.
    void fileChanged(ViewerSession& session);

    // A request to quit: Escape down (fresh when it was pressed since the last
    // frame's poll, not held on from before) or the window's close button (always
    // fresh). True when the viewer may close now: there are no unsaved edits, or
    // the request is fresh and follows the question an earlier one asked, with no
    // other status line between. Otherwise a fresh request asks
    // (kUnsavedEditsQuestion, on the status line and standard output) and the
    // viewer stays; a held one does nothing.
    bool quitRequested(bool fresh);

    // "*map.txt — sectorwalk" while there are unsaved edits, else without the "*";
    // "map.txt (new file) — sectorwalk" for a file not yet made.
    std::string title() const;
    const MapDocument& document() const { return doc_; }
    MapDocument& document() { return doc_; }
    // The last status line: the last edit's report, or why it was not made.
    const std::string& status() const { return status_; }
    // What `sectormap check` says of the document, in its words: while it loads,
    // the session's report of its level on screen (the checks, the fields' warnings
    // and the textures', as they stand after the last look at its images); else
    // the document's errors.
    const std::vector<MapDiagnostic>& diagnostics(const ViewerSession& session) const;

    // Run a command (core/edit_command.h) on document() with the tool's state (the
    // plan's grid and selection), show its level and report it: the status line
    // "edit: WORDS; COUNTS" (and the history's note), or "edit refused: REASON",
    // then the diagnostics. Returns what it did, for the caller's selection.
    CommandResult run(ViewerSession& session, const EditCommand& command, const EditTool& tool = {});
    // How many commands run has made since the start (undo and redo among them);
    // refused ones and files taken from disk are not counted.
    std::size_t editsMade() const { return editsMade_; }

    // Set a surface field of a sector or wall; an empty value takes the field off.
    // Run and reported as run does.
    void setField(ViewerSession& session, FieldLine kind, std::size_t index, const std::string& key,
                  const std::string& value);

private:
    void openDocument(ViewerSession& session);
    void show(ViewerSession& session);
    void report(const std::string& status, const std::vector<MapDiagnostic>& diagnostics);
    void save();

    std::string path_;
    MapDocument doc_;
    bool theirsWaiting_ = false;  // the file changed on disk under unsaved edits
    bool newFile_ = false;        // the file did not exist when opened, and no save has made it
    bool quitAsked_ = false;      // the status line is the unsaved-edits question
    std::string status_;
    bool started_ = false;    // past the start-up load, where the viewer places the eye itself
    bool shownOnce_ = false;  // a map has loaded: not the empty level
    std::size_t editsMade_ = 0;
};
