// The viewer's command line: `sectorwalk [OPTIONS] [MAP]`.
//
// With no arguments at all the viewer reads its fixed paths relative to the working
// directory ("../map.txt", the shaders and textures beside it). Any argument selects
// the author's mode: the map by any path, the data (shaders, textures) from --data or
// from the project's own data directory, and the options below.
#pragma once

#include <optional>
#include <string>

#include "core/map.h"

struct ViewerOptions {
    bool fixedPaths = true;  // no arguments: the paths relative to the working directory
    std::string mapPath;
    std::string vertexShaderPath;
    std::string fragmentShaderPath;
    std::string ballTexturePath;
    std::string mapTexturePath;
    // The shader pair of maps whose lines name surfaces, and the data directory whose
    // sources/textures/ their textures are looked for in; both empty with no
    // arguments, which draw every map as designed.
    std::string surfaceVertexShaderPath;
    std::string surfaceFragmentShaderPath;
    std::string dataDirectory;
    bool watch = false;                  // follow changes of the map, shaders and textures
    bool edit = false;                   // edit the map (desktop/editor.h); watches as --watch does
    std::optional<MapStart> start;       // overrides the map's start line
    std::string screenshotPath;          // draw once, write this PNG, exit; empty: run
    int frames = 0;                      // run this many frames, print the frame rate, exit; 0: until closed
    bool playtest = false;               // start in playtest (core/body.h); P turns it on and off
};

// Exit status of a bad command line.
constexpr int kExitMisuse = 2;

// Parse argc/argv. Returns nullopt and sets exitStatus when the process is to end
// now: 0 after --help or --version (printed on standard output), kExitMisuse after a
// bad command line (the offending argument named on standard error).
std::optional<ViewerOptions> parseViewerOptions(int argc, char** argv, int& exitStatus);

// After the window could not be made in the author's mode: when no display is named
// (neither DISPLAY nor WAYLAND_DISPLAY), say on standard error how to run the viewer
// without one. Standard output is flushed first, so the line follows the designed one.
void explainMissingDisplay();
