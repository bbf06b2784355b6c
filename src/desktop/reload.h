// The viewer's --watch: the map, the GL programs and the textures are loaded again
// whenever their files change, while the viewer runs on: the two designed textures,
// and the images a map's surfaces name (a new, changed or removed NAME.png in any
// of its folders shows at once).
//
// No file is ever waited on: a pipe (FIFO) in place of a file is a file that cannot
// be read now, reported as the map's read failure, the shaders' or the textures'.
// What reloads keeps the last good version of each thing: a map that the loader
// refuses leaves the last good level on screen, its mesh and the map's buffer (its
// errors are printed as `sectormap check` prints them, FILE:LINE: error: TEXT); a
// shader pair that does not compile or link leaves the last good program (the GL's
// report printed by Shader); an image that does not load leaves the last good
// texture ("Failed to load texture"). Nothing else changes: the eye stays where it
// stands, the ball flies on. Everything is printed on standard output.
//
// Needs the viewer's current GL context. Loads maps through the viewer's session.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glad/gl.h>

#include "desktop/options.h"
#include "viewer/scene.h"
#include "viewer/session.h"
#include "desktop/watch.h"
#include "viewer/shader.h"

// The diagnostics of a map load, as `sectormap check` writes them (FILE:LINE:
// error: TEXT or FILE:LINE: warning: TEXT, FILE being path; FILE: error: TEXT for
// one about the whole file, except the loader's own "Could not open file" line),
// each ending with a line end: an accepted map's warnings, a refused map's errors.
std::string diagnosticLines(const std::string& path, const MapLoadReport& report);
// The same, printed on standard output and flushed.
void printDiagnostics(const std::string& path, const MapLoadReport& report);

// Load the map at path into the session's level. When the loader refuses it, print
// its errors as `sectormap check` prints them (FILE:LINE: error: TEXT; FILE: error:
// TEXT for one about the whole file, except the loader's own "Could not open file"
// line); the level before stays. True when the map loaded.
bool loadMapKeepingLast(ViewerSession& session, const std::string& path);

// Build the GL program from the two files; when it linked, make it the one in use
// (its sampler set to unit 0) and delete the old one, else delete the new one.
// True when it replaced the old one.
bool reloadProgram(Shader& shader, const std::string& vertexPath, const std::string& fragmentPath);

// Make a texture from the image at path; when it got an image, delete the old
// texture and put the new one in its place, else delete the new one. True when it
// replaced the old one.
bool reloadTexture(GLuint& texture, const std::string& path);

// The name to read an opened file by: the empty name, which opens nothing, for a pipe.
const char* readableName(const FileOpenedNow& file);

// The files of a watching viewer, followed once a frame.
class SceneWatch {
public:
    // Follow the settings' map, shader and texture files from now on; the
    // settings outlive the watch.
    explicit SceneWatch(const ViewerSettings& settings);

    // The start-up load: over the session's empty level, the map if it loads (its
    // warnings printed), else its errors printed. True when the map loaded.
    bool loadAtStart(ViewerSession& session);

    // The session's start-up (ViewerSession::start), a pipe in place of either
    // texture reported as an image that does not load.
    void startSession(ViewerSession& session) const;

    // Before the frame's simulation: reload whatever changed. A map that loads is
    // the session's level (its mesh and the map's buffer with it); the first one
    // after the empty level also puts the eye at the start (--start, or the map's own).
    void update(ViewerSession& session);

    // From now on a change of the map file calls changed instead of loading it
    // (an editor's document follows the file itself).
    void followMapWith(std::function<void()> changed) { mapChanged_ = std::move(changed); }

    // After the frame's buffer swap: for a map that this frame was the first to
    // show, print "reloaded FILE: N sectors, M walls" (N without the reserved slot
    // 0), so that the line's time is the time of that frame, and after it the
    // map's warnings (diagnosticLines).
    void afterSwap();

private:
    // Follow the images the session's level could take its surfaces from.
    void followSurfaceImages(const ViewerSession& session);

    const ViewerSettings& settings_;
    FileWatcher watcher_;
    std::unique_ptr<FileWatcher> imageWatcher_;  // the surfaces' images; rebuilt with each level
    std::vector<std::string> followedImages_;
    FileWatcher::Clock::time_point nextImageLook_{};  // when to ask again where the images are
    bool levelShown_ = false;  // a map has loaded: not the empty level
    std::string pendingLine_;  // printed after the next swap; empty when none
    std::function<void()> mapChanged_;  // set: called for a map change instead of a load
};
