// The viewer's command line: `sectorwalk [OPTIONS] [MAP]`.
//
// With no arguments at all the viewer reads its fixed paths relative to the working
// directory ("../map.txt", the shaders and textures beside it). Any argument selects
// the author's mode: the map by any path, the data (shaders, textures) from --data or
// from the project's own data directory, and the options below.
#pragma once

#include <optional>
#include <string>

#include "core/frame.h"
#include "core/map.h"
#include "viewer/session.h"
#include "viewer/shader.h"

// What this run of the viewer does: the command line resolved once, into what the
// shell needs and nothing else. The fields below the files are the modes; with no
// arguments each keeps the viewer as designed.
struct ViewerSettings {
    ViewerFiles files;      // the shaders and textures (files.surfaces: an author's viewer)
    std::string mapPath;
    std::string windowTitle;
    // With no arguments (fixed paths) the eye stays where it always started,
    // whatever start line the map has, and no key is the viewer's own (no F12).
    bool placeEye = false;          // put the eye at eyeStart, or at the map's start line
    std::optional<MapStart> eyeStart;  // --start: overrides the map's start line
    bool savesPictures = false;     // F12 writes a picture of the next frame
    bool explainsNoDisplay = false; // without a display, say how to run without one
    bool restartsLookOnReturn = false;  // the pointer's return to the window is no turn
    bool printsWarnings = false;    // the map's warnings, or a refused one's errors, as sectormap check writes them
    // With no arguments the map is read into the designed store (31 sectors and
    // 128 walls at most); with a map, into a level with no cap but the file's.
    bool designedStore = false;
    // With no arguments the frame clock is float seconds since start, as it always
    // was; an author's viewer stays open all day, and holds the time in double.
    ClockPrecision clock = ClockPrecision::floatSeconds;
    // With no arguments the shader sources are read as designed; an author's viewer
    // caps them, and a watching one never waits on a file.
    Shader::Reading shaderReading = Shader::Reading::whole;
    bool playtestKey = false;       // P turns playtest on and off
    bool playtest = false;          // start in playtest (core/body.h)
    bool watch = false;             // follow the map, shaders and textures; a refused map then leaves the empty level
    bool edit = false;              // edit the map (desktop/editor.h); watches as watch does
    std::string screenshotPath;     // non-empty: draw once, write this PNG, exit
    int frames = 0;                 // above 0: run this many frames, print the frame rate (and the
                                    // edits' times to their frames), exit
};

// Exit status of a bad command line.
constexpr int kExitMisuse = 2;

// Parse argc/argv into the settings of this run. Returns nullopt and sets
// exitStatus when the process is to end now: 0 after --help or --version (printed
// on standard output), kExitMisuse after a bad command line (the offending argument
// named on standard error).
std::optional<ViewerSettings> parseViewerOptions(int argc, char** argv, int& exitStatus);

// After the window could not be made in the author's mode: when no display is named
// (neither DISPLAY nor WAYLAND_DISPLAY), say on standard error how to run the viewer
// without one. Standard output is flushed first, so the line follows the designed one.
void explainMissingDisplay();
