// The viewer's --edit: keys to edits of the document, the level shown from it.
#include "desktop/editor.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include <GLFW/glfw3.h>

#include "core/camera.h"
#include "core/map_pick.h"
#include "core/player.h"
#include "core/start_at_eye.h"
#include "desktop/reload.h"

namespace {

std::string file_name(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

MapEditor::MapEditor(std::string path) : path_(std::move(path)) {}

// The document's level on screen, drawn with the surfaces its text names; an edit
// of heights is brought into the one on screen in place.
void MapEditor::show(ViewerSession& session)
{
    session.showLevel(doc_.level(), doc_.last_change(), path_);
}

//
// open
// The document from the file; a refused map keeps the last good level on screen.
// At the start a file that does not exist is a new level, empty until the author
// draws it; later, a file that cannot be read leaves the document as it is.
//
void MapEditor::openDocument(ViewerSession& session)
{
    MapDocument opened;
    const int result = opened.open_file(path_);
    const int openErrno = errno;
    // Past the start a file that cannot be read (gone, unreadable, a directory now)
    // is no level to take: the document, and its unsaved edits, stay.
    const bool unreadable = result == MAP_OPEN_FAILED || result == MAP_READ_FAILED || result == MAP_TOO_LARGE;
    if (started_ && unreadable) {
        report("edit: cannot read " + path_ +
                   (doc_.modified() ? ": your edits are kept" : ": the level stays as it was last read"),
               {});
        return;
    }
    theirsWaiting_ = false;
    doc_ = std::move(opened);
    newFile_ = result == MAP_OPEN_FAILED && openErrno == ENOENT;
    if (newFile_) {
        doc_.open_text("");
        show(session);
        report("new file " + path_ + ": Tab shows the plan, N and clicks draw a sector, Ctrl+S creates the file",
               {});
        return;
    }
    if (result == MAP_LOADED) {
        show(session);
        // The first good map after the empty level puts the eye at its start, as
        // --watch does; later ones leave it where it stands.
        if (!shownOnce_ && started_)
            placeCameraAtStart(doc_.map().start);
        shownOnce_ = true;
        report("opened " + path_ + ": " + level_counts(doc_.map()), diagnostics(session));
        return;
    }
    if (result == MAP_OPEN_FAILED || result == MAP_READ_FAILED)
        report("edit: cannot read " + path_, {});
    else
        report("edit: " + path_ + " does not load; fix its errors and save it", doc_.diagnostics());
}

bool MapEditor::openAtStart(ViewerSession& session)
{
    openDocument(session);
    started_ = true;
    return doc_.loaded();
}

//
// report
// One status line, then the diagnostics as sectormap check writes them.
//
void MapEditor::report(const std::string& status, const std::vector<MapDiagnostic>& diagnostics)
{
    status_ = status;
    quitAsked_ = false;
    std::printf("%s\n", status.c_str());
    for (const MapDiagnostic& d : diagnostics)
        std::printf("%s\n", format_diagnostic(path_, d).c_str());
    std::fflush(stdout);
}

CommandResult MapEditor::run(ViewerSession& session, const EditCommand& command, const EditTool& tool)
{
    const CommandResult result = run_command(doc_, command, tool);
    if (result.refused) {
        report("edit refused: " + result.status, {});
        return result;
    }
    if (result.made) {
        show(session);
        ++editsMade_;
    }
    report("edit: " + result.status + "; " + level_counts(doc_.map()) + (result.note.empty() ? "" : "; " + result.note),
           result.made ? diagnostics(session) : std::vector<MapDiagnostic>{});
    return result;
}

const std::vector<MapDiagnostic>& MapEditor::diagnostics(const ViewerSession& session) const
{
    return doc_.loaded() ? session.lastLoad().diagnostics : doc_.diagnostics();
}

void MapEditor::setField(ViewerSession& session, FieldLine kind, std::size_t index, const std::string& key,
                         const std::string& value)
{
    run(session, EditCommand::field(kind, index, key, value));
}

void MapEditor::save()
{
    if (!doc_.loaded()) {
        report("edit refused: the map does not load: nothing to save", {});
        return;
    }
    if (!doc_.modified() && !theirsWaiting_ && !newFile_) {
        report("edit: no edits to save", {});
        return;
    }
    const SaveResult saved = doc_.save(path_);
    if (!saved.saved) {
        report("edit refused: " + saved.reason, {});
        return;
    }
    theirsWaiting_ = false;
    newFile_ = false;
    report("saved " + path_, {});
}

void MapEditor::keyPressed(ViewerSession& session, int key, int mods, bool planShown, float grid)
{
    const bool control = (mods & GLFW_MOD_CONTROL) != 0;
    const bool shift = (mods & GLFW_MOD_SHIFT) != 0;
    // PageUp, PageDown and Home edit what the 3-D view shows; the plan has its own.
    if (planShown && (key == GLFW_KEY_PAGE_UP || key == GLFW_KEY_PAGE_DOWN || key == GLFW_KEY_HOME))
        return;
    if (key == GLFW_KEY_PAGE_UP || key == GLFW_KEY_PAGE_DOWN) {
        // The floor or ceiling at the centre of the view; a wall's sector's floor.
        const float step = shift ? kHeightBigStep : kHeightStep;
        run(session, EditCommand::raise_aimed(pick_in_view(session.tables(), camera.position, camera.front),
                                              key == GLFW_KEY_PAGE_UP ? step : -step));
    } else if (key == GLFW_KEY_HOME) {
        const MapStart start =
            start_at_eye(session.tables(), glm::vec2(camera.position.x, camera.position.z), camera.yaw, grid);
        run(session, EditCommand::start_at(start.point, start.yaw));
    } else if (control && key == GLFW_KEY_Z && !shift) {
        run(session, EditCommand::undo_last());
    } else if (control && ((key == GLFW_KEY_Z && shift) || key == GLFW_KEY_Y)) {
        run(session, EditCommand::redo_next());
    } else if (control && key == GLFW_KEY_S) {
        save();
    } else if (control && key == GLFW_KEY_R) {
        openDocument(session);
    }
}

//
// fileChanged
// Our own save, or theirs: taken at once without unsaved edits, else offered.
//
void MapEditor::fileChanged(ViewerSession& session)
{
    std::string bytes;
    const bool readable = read_map_file(path_.c_str(), bytes) == MAP_LOADED;
    if (readable && doc_.loaded() && bytes == doc_.saved_text())
        return;  // what we saved, or the same bytes written again
    if (!doc_.modified()) {
        openDocument(session);
        return;
    }
    theirsWaiting_ = true;
    report("edit: " + path_ + " changed on disk: Ctrl+S saves your edits over it, Ctrl+R takes it as it is", {});
}

bool MapEditor::quitRequested(bool fresh)
{
    if (!doc_.modified())
        return true;
    if (!fresh)
        return false;
    if (quitAsked_)
        return true;
    report(kUnsavedEditsQuestion, {});
    quitAsked_ = true;
    return false;
}

std::string MapEditor::title() const
{
    return std::string(doc_.modified() ? "*" : "") + file_name(path_) + (newFile_ ? " (new file)" : "") +
           " \xe2\x80\x94 sectorwalk";
}
