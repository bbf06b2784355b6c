// The viewer's command line.
#include "desktop/options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "core/data_directory.h"
#include "viewer/surfaces.h"

namespace {

namespace fs = std::filesystem;

// The data files, relative to a data directory laid out like the repository.
constexpr const char* kShippedMap = "map.txt";
constexpr const char* kVertexShaderFile = "vertexshader.glsl";
constexpr const char* kFragmentShaderFile = "fragmentshader.glsl";
constexpr const char* kBallTextureFile = "sources/textures/w65b_2.png";
constexpr const char* kMapTextureFile = "sources/textures/brks_y.png";

//
// parseStart
// "X,Y" or "X,Y,YAW": finite numbers, map coordinates and degrees.
//
std::optional<MapStart> parseStart(const std::string& text)
{
    std::vector<float> numbers;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        const std::string piece = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        char* end = nullptr;
        const float v = std::strtof(piece.c_str(), &end);
        if (piece.empty() || *end != '\0' || !std::isfinite(v))
            return std::nullopt;
        numbers.push_back(v);
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    if (numbers.size() < 2 || numbers.size() > 3)
        return std::nullopt;
    return MapStart{glm::vec2(numbers[0], numbers[1]), numbers.size() == 3 ? numbers[2] : kDefaultStartYaw};
}

}  // namespace

//
// parseViewerOptions
// The command line into options; help, version and misuse end the process.
//
std::optional<ViewerOptions> parseViewerOptions(int argc, char** argv, int& exitStatus)
{
    ViewerOptions options;
    exitStatus = 0;
    if (argc <= 1) {
        options.mapPath = "../map.txt";
        options.vertexShaderPath = std::string("../") + kVertexShaderFile;
        options.fragmentShaderPath = std::string("../") + kFragmentShaderFile;
        options.ballTexturePath = std::string("../") + kBallTextureFile;
        options.mapTexturePath = std::string("../") + kMapTextureFile;
        return options;
    }

    CLI::App app{"Walk a sectorwalk level in first person.", "sectorwalk"};
    app.set_version_flag("--version", std::string("sectorwalk ") + SECTORWALK_VERSION);
    std::string map;
    std::string data;
    std::string start;
    app.add_option("MAP", map, "The map file to view (default: the shipped level, DIR/map.txt)");
    app.add_option("--data", data, "Where the shaders and textures are: DIR/vertexshader.glsl, "
                                   "DIR/fragmentshader.glsl, DIR/surface*.glsl, DIR/sources/textures/*.png")
        ->option_text("DIR")
        ->check(CLI::ExistingDirectory);
    app.add_flag("--watch", options.watch,
                 "Reload the map, the shaders and the textures whenever they change");
    app.add_option("--start", start, "Start at map point X,Y looking along YAW degrees "
                                     "(0 east, -90 north), instead of the map's own start")
        ->option_text("X,Y[,YAW]");
    app.add_option("--screenshot", options.screenshotPath,
                   "Draw the level after one simulated second at the start, write the picture "
                   "to FILE as PNG and exit")
        ->option_text("FILE");
    app.add_option("--frames", options.frames,
                   "Run N frames, print how many frames a second they ran at, and exit "
                   "(for measuring)")
        ->option_text("N")
        ->check(CLI::PositiveNumber);
    app.footer("Keys: mouse looks, W/A/S/D walk, space jumps, scroll zooms, H/F wire-frame/filled,\n"
               "F12 saves the picture as sectorwalk-YYYYMMDD-HHMMSS.png, Escape quits.");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version print on standard output; misuse names the argument on standard error.
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            exitStatus = app.exit(e);
            return std::nullopt;
        }
        std::fprintf(stderr, "sectorwalk: %s\nRun with --help for more information.\n", e.what());
        exitStatus = kExitMisuse;
        return std::nullopt;
    }
    if (!start.empty()) {
        options.start = parseStart(start);
        if (!options.start) {
            std::fprintf(stderr, "sectorwalk: --start: expected X,Y or X,Y,YAW (finite numbers), got \"%s\"\n",
                         start.c_str());
            exitStatus = kExitMisuse;
            return std::nullopt;
        }
    }

    // A picture is drawn once from the files as they are: nothing to follow, and a
    // refused map ends the viewer as without --watch.
    if (!options.screenshotPath.empty())
        options.watch = false;

    const fs::path dataDir = data.empty() ? fs::path(default_data_directory()) : fs::path(data);
    options.fixedPaths = false;
    options.mapPath = map.empty() ? (dataDir / kShippedMap).string() : map;
    options.vertexShaderPath = (dataDir / kVertexShaderFile).string();
    options.fragmentShaderPath = (dataDir / kFragmentShaderFile).string();
    options.ballTexturePath = (dataDir / kBallTextureFile).string();
    options.mapTexturePath = (dataDir / kMapTextureFile).string();
    options.surfaceVertexShaderPath = (dataDir / kSurfaceVertexShaderFile).string();
    options.surfaceFragmentShaderPath = (dataDir / kSurfaceFragmentShaderFile).string();
    options.dataDirectory = dataDir.string();
    return options;
}
