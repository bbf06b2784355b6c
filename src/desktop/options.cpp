// The viewer's command line.
#include "desktop/options.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "core/data_directory.h"
#include "core/map_surfaces.h"
#include "viewer/surfaces.h"

namespace {

namespace fs = std::filesystem;

// The data files, relative to a data directory laid out like the repository.
constexpr const char* kShippedMap = "map.txt";
// Used in two ways: appended to "../" when there are no arguments, and joined to the data
// directory otherwise. It must stay a relative path, since joining an absolute one with `/` would
// discard the directory.
constexpr const char* kVertexShaderFile = "vertexshader.glsl";
constexpr const char* kFragmentShaderFile = "fragmentshader.glsl";
constexpr const char* kBallTextureFile = "sources/textures/w65b_2.png";
constexpr const char* kMapTextureFile = "sources/textures/brks_y.png";

// The window's title with no arguments.
constexpr const char* kWindowTitle = "testing open gl";
// An author's window: the map's file name, then this (so two viewers can be told apart).
constexpr const char* kAuthorTitleSuffix = " \u2014 sectorwalk";

//
// parseStart
// "X,Y" or "X,Y,YAW": finite decimal numbers, map coordinates and degrees.
//
std::optional<MapStart> parseStart(const std::string& text)
{
    std::vector<float> numbers;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        const std::string piece = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        // White space may come before a number ("1, 2"), as strtof takes it.
        const std::size_t begin = piece.find_first_not_of(" \t\n\v\f\r");
        float v = 0.0f;
        if (begin == std::string::npos || !parse_decimal_number(piece.substr(begin), v))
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

// Whether text is one number and nothing else.
bool isNumber(const std::string& text)
{
    // Looser than parseStart: "inf" and "nan" pass here. That is enough for choosing the words of
    // the --start hint, which is only printed.
    char* end = nullptr;
    std::strtof(text.c_str(), &end);
    return !text.empty() && *end == '\0';
}

// An option's value or the map's name given as "": a name of nothing, never
// taken for the option left out.
const CLI::Validator kNotEmpty(
    [](std::string& value) { return value.empty() ? std::string("an empty value names nothing") : std::string(); },
    "", "not empty");

// A count of frames: a whole number of at least 1.
const CLI::Validator kPositiveCount(
    [](std::string& value) {
        char* end = nullptr;
        // strtol reports overflow through errno and never clears it, so a value left by an earlier
        // call would refuse a good count.
        errno = 0;
        const long n = std::strtol(value.c_str(), &end, 10);
        const bool whole = !value.empty() && *end == '\0' && errno == 0;
        // An empty string means accepted to CLI11; other text is the error. The INT_MAX bound
        // matters where long is wider than int, as the count is stored in an int. 0 is refused
        // because it stands for running until the window is closed, and "1e3" because strtol stops
        // at the "e".
        return whole && n >= 1 && n <= INT_MAX ? std::string() : "expected a positive count, got \"" + value + "\"";
    },
    "", "positive count");

}  // namespace

//
// parseViewerOptions
// The command line into the settings of this run, every mode decided here and
// nowhere else; help, version and misuse end the process.
//
std::optional<ViewerSettings> parseViewerOptions(int argc, char** argv, int& exitStatus)
{
    ViewerSettings settings;
    exitStatus = 0;
    if (argc <= 1) {
        // Every field of a map is ignored: it draws as designed.
        settings.mapPath = "../map.txt";
        settings.files.vertexShaderPath = std::string("../") + kVertexShaderFile;
        settings.files.fragmentShaderPath = std::string("../") + kFragmentShaderFile;
        settings.files.ballTexturePath = std::string("../") + kBallTextureFile;
        settings.files.mapTexturePath = std::string("../") + kMapTextureFile;
        settings.windowTitle = kWindowTitle;
        settings.designedStore = true;
        return settings;
    }

    CLI::App app{"Walk a sectorwalk level in first person.", "sectorwalk"};
    app.set_version_flag("--version", std::string("sectorwalk ") + SECTORWALK_VERSION);
    std::string map;
    std::string data;
    std::string start;
    app.add_option("MAP", map, "The map file to view (default: the shipped level, DIR/map.txt)")->check(kNotEmpty);
    app.add_option("--data", data, "Where the shaders and textures are: DIR/vertexshader.glsl, "
                                   "DIR/fragmentshader.glsl, DIR/surface*.glsl, DIR/sources/textures/*.png")
        ->option_text("DIR")
        ->check(CLI::ExistingDirectory);
    app.add_flag("--watch", settings.watch,
                 "Reload the map, the shaders and the textures whenever they change");
    app.add_flag("--edit", settings.edit,
                 "Edit the map in the view (PageUp/PageDown, Home, Ctrl+Z, Ctrl+Y, Ctrl+S), "
                 "watching it as --watch does");
    app.add_option("--start", start, "Start at map point X,Y looking along YAW degrees "
                                     "(0 east, -90 north), instead of the map's own start")
        ->option_text("X,Y[,YAW]")
        ->check(kNotEmpty);
    app.add_option("--screenshot", settings.screenshotPath,
                   "Draw the level after one simulated second at the start, write the picture "
                   "to FILE as PNG and exit")
        ->option_text("FILE")
        ->check(kNotEmpty);
    app.add_option("--frames", settings.frames,
                   "Run N frames, print how many frames a second they ran at, and exit "
                   "(for measuring); with --edit, when keys made edits, also how many and the "
                   "time from each edit's key to the swap of the first frame that shows it")
        ->option_text("N")
        ->check(kPositiveCount);
    app.add_flag("--playtest", settings.playtest,
                 "Start in playtest: walk as a player, stopped by walls, steps over 0.5 and low lintels");
    app.footer("Keys: mouse looks, W/A/S/D walk, space jumps, scroll zooms, H/F wire-frame/filled,\n"
               "P playtest on/off, F12 saves the picture as sectorwalk-YYYYMMDD-HHMMSS.png, Escape quits.\n"
               "With --edit: PageUp/PageDown raise/lower the floor or ceiling at the centre by 0.125\n"
               "(Shift: 1), Home sets the start, Ctrl+Z undoes, Ctrl+Shift+Z or Ctrl+Y redoes,\n"
               "Ctrl+S saves, Ctrl+R takes the file as it is on disk. With unsaved edits Escape\n"
               "asks first (as does the window's close button); pressed again, it quits without saving.");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version print on standard output; misuse names the argument on standard error.
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            exitStatus = app.exit(e);
            return std::nullopt;
        }
        std::fprintf(stderr, "sectorwalk: %s\n", e.what());
        // "--start 12 2" leaves the numbers after the first to be taken for the map.
        if (!start.empty() && start.find(',') == std::string::npos &&
            e.get_exit_code() == static_cast<int>(CLI::ExitCodes::ExtrasError)) {
            std::vector<std::string> words{start, map};
            for (const std::string& word : app.remaining())
                words.push_back(word);
            std::string joined;
            int numbers = 0;
            for (const std::string& word : words)
                if (numbers < 3 && isNumber(word))
                    joined += (numbers++ ? "," : "") + word;
            std::fprintf(stderr, "sectorwalk: --start takes one word, X,Y[,YAW], its numbers joined by commas: "
                                 "--start %s\n", joined.c_str());
        }
        std::fprintf(stderr, "Run with --help for more information.\n");
        exitStatus = kExitMisuse;
        return std::nullopt;
    }
    if (!start.empty()) {
        settings.eyeStart = parseStart(start);
        if (!settings.eyeStart) {
            std::fprintf(stderr, "sectorwalk: --start: expected X,Y or X,Y,YAW (finite numbers), got \"%s\"\n",
                         start.c_str());
            exitStatus = kExitMisuse;
            return std::nullopt;
        }
    }

    // A picture is drawn once from the files as they are: nothing to follow, and a
    // refused map ends the viewer as without --watch.
    if (!settings.screenshotPath.empty()) {
        settings.watch = false;
        settings.edit = false;
    }
    if (settings.edit)
        settings.watch = true;

    const fs::path dataDir = data.empty() ? fs::path(default_data_directory()) : fs::path(data);
    settings.mapPath = map.empty() ? (dataDir / kShippedMap).string() : map;
    settings.files.vertexShaderPath = (dataDir / kVertexShaderFile).string();
    settings.files.fragmentShaderPath = (dataDir / kFragmentShaderFile).string();
    settings.files.ballTexturePath = (dataDir / kBallTextureFile).string();
    settings.files.mapTexturePath = (dataDir / kMapTextureFile).string();
    settings.files.surfaces = true;
    settings.files.surfaceVertexShaderPath = (dataDir / kSurfaceVertexShaderFile).string();
    settings.files.surfaceFragmentShaderPath = (dataDir / kSurfaceFragmentShaderFile).string();
    settings.files.dataDirectory = dataDir.string();
    settings.windowTitle = fs::path(settings.mapPath).filename().string() + kAuthorTitleSuffix;
    settings.placeEye = true;
    settings.savesPictures = true;
    settings.explainsNoDisplay = true;
    settings.restartsLookOnReturn = true;
    settings.printsWarnings = true;
    settings.clock = ClockPrecision::doubleSeconds;
    settings.shaderReading = settings.watch ? Shader::Reading::cappedNoWait : Shader::Reading::capped;
    settings.playtestKey = true;
    return settings;
}

//
// explainMissingDisplay
// No window for want of a display: a virtual one serves as well.
//
void explainMissingDisplay()
{
    // A variable that is set but empty counts as not naming a display.
    const auto named = [](const char* variable) {
        const char* value = std::getenv(variable);
        return value && *value;
    };
    // With a display named, the window failed for some other reason and this advice would mislead.
    if (named("DISPLAY") || named("WAYLAND_DISPLAY"))
        return;
    // Ends the line of the window failure message, which openWindow prints without a newline.
    std::printf("\n");
    std::fflush(stdout);
    std::fprintf(stderr, "sectorwalk: no display to open the window on (DISPLAY is not set); to run without one, "
                         "start the viewer under a virtual X server: xvfb-run -a sectorwalk ...\n");
}
