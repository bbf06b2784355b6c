// sectormap: the level author's companion to the viewer.
//
//   sectormap check [--werror] [--player] FILE...
//                                       every problem of each map, as FILE:LINE: error|warning: TEXT;
//                                       with --player also each sector a player cannot reach
//   sectormap svg FILE [-o OUT]         a top-down picture of the map as SVG
//   sectormap gltf FILE [-o OUT]        the level as glTF 2.0, for Blender and glTF viewers
//   sectormap edit [--dry-run] FILE COMMAND ARGS...
//                                       one edit of the editor's, saved in place (map_edit.h)
//   sectormap import WAD [MAP -o OUT [--scale N] [--closed-doors]]
//                                       a Doom-format map of WAD as a level, with its textures in
//                                       OUT's folder's textures/; without MAP, the WAD's maps
//
// Each command loads a map with the viewer's own loader; a FILE of "-" is standard
// input, named "<stdin>" in messages. The diagnostics are check's result and go to
// standard output; everything else goes to standard error: misuse and unreadable or
// unwritable files as one line beginning "sectormap: ", and the errors of a map that
// svg or gltf refuses as check writes them. Exit status: 0 when no file has an error, 1 when one has (or, with
// --werror, a warning; or a file cannot be read or written), 2 on misuse.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "core/map_checks.h"
#include "gl_nodes.h"
#include "wad_file.h"
#include "wad_import.h"
#include "wad_map.h"
#include "wad_textures.h"
#include "map_edit.h"
#include "map_gltf.h"
#include "map_source.h"
#include "map_svg.h"
#include "output_file.h"

namespace {

constexpr int kExitClean = 0;   // no file has an error
constexpr int kExitErrors = 1;  // some file has an error, or an I/O error
constexpr int kExitMisuse = 2;  // bad command line

std::string base_name(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int run_check(const std::vector<std::string>& files, bool warnings_fail, bool player)
{
    bool failed = false;
    for (const std::string& path : files) {
        const MapSource source = load_map_source(path, player);
        print_diagnostics(stdout, source);
        failed = failed || has_error(source.diagnostics, warnings_fail);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "sectormap: cannot write the diagnostics: %s\n", std::strerror(errno));
        return kExitErrors;
    }
    return failed ? kExitErrors : kExitClean;
}

int run_svg(const std::string& path, const std::string& output)
{
    const MapSource source = load_map_source(path);
    if (has_error(source.diagnostics)) {
        print_diagnostics(stderr, source);
        return kExitErrors;
    }
    const std::string svg = render_map_svg(source.level.tables(), base_name(source.name), &source.level.surfaces);
    return write_output(output.empty() ? kStdoutPath : output, svg) ? kExitClean : kExitErrors;
}

// The export's file when no -o is given: the map's path with its extension
// replaced by .glb, beside the map ("maps/hall.txt" gives "maps/hall.glb").
std::string default_gltf_output(const std::string& path)
{
    return std::filesystem::path(path).replace_extension(".glb").string();
}

// Text glTF for an OUT ending in .gltf (in any case), binary for anything else.
GltfForm gltf_form(const std::string& output)
{
    std::string extension = std::filesystem::path(output).extension().string();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".gltf" ? GltfForm::text : GltfForm::binary;
}

int run_gltf(const std::string& path, const std::string& output)
{
    const MapSource source = load_map_source(path);
    if (has_error(source.diagnostics)) {
        print_diagnostics(stderr, source);
        return kExitErrors;
    }
    std::string error;
    const std::string gltf = render_map_gltf(source.level.tables(), gltf_form(output), base_name(source.name), &error,
                                             &source.level.surfaces);
    if (gltf.empty()) {
        std::fprintf(stderr, "sectormap: %s: %s\n", output.c_str(), error.c_str());
        return kExitErrors;
    }
    return write_output(output, gltf) ? kExitClean : kExitErrors;
}

// The node builder: glbsp from PATH unless SECTORMAP_GLBSP names another program,
// with the time limit of SECTORMAP_GLBSP_SECONDS when that is a positive number.
NodeBuilder node_builder()
{
    NodeBuilder builder;
    if (const char* program = std::getenv("SECTORMAP_GLBSP"); program && *program)
        builder.program = program;
    if (const char* seconds = std::getenv("SECTORMAP_GLBSP_SECONDS"); seconds && *seconds) {
        char* end = nullptr;
        const long n = std::strtol(seconds, &end, 10);
        if (*end == '\0' && n > 0 && n <= 24 * 3600)
            builder.seconds = static_cast<int>(n);
    }
    return builder;
}

int run_import_list(const std::string& wad_path)
{
    Wad wad;
    std::string error;
    if (!read_wad_file(wad_path, wad, error)) {
        std::fprintf(stderr, "sectormap: %s: %s\n", wad_path.c_str(), error.c_str());
        return kExitErrors;
    }
    for (const WadMapEntry& entry : list_wad_maps(wad)) {
        if (entry.format == DoomMapFormat::doom)
            std::printf("%s: %zu sectors, %zu lines\n", entry.name.c_str(), entry.sectors, entry.lines);
        else
            std::printf("%s: %s, not imported\n", entry.name.c_str(),
                        entry.format == DoomMapFormat::hexen ? "Hexen format" : "UDMF");
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "sectormap: cannot write the list of maps: %s\n", std::strerror(errno));
        return kExitErrors;
    }
    return kExitClean;
}

//
// run_import
// Read the map, have it cut into pieces, make the level, write its textures and
// then the level; nothing is written when any step before fails.
//
int run_import(const std::string& wad_path, const std::string& map_name, const std::string& output,
               ImportOptions options)
{
    const auto fail = [&](const std::string& error) {
        std::fprintf(stderr, "sectormap: %s: %s\n", wad_path.c_str(), error.c_str());
        return kExitErrors;
    };
    Wad wad;
    std::string error;
    if (!read_wad_file(wad_path, wad, error))
        return fail(error);
    DoomMap map;
    std::vector<std::string> warnings;
    if (!read_doom_map(wad, doom_map_name(map_name), map, warnings, error))
        return fail(error);
    GlNodes nodes;
    if (!build_gl_nodes(wad, map, node_builder(), nodes, error))
        return fail(error);
    options.source = base_name(wad_path);
    options.wall_texture_size = [&](std::string_view name) { return wad_wall_texture_size(wad, name); };
    ImportedLevel level;
    if (!import_doom_map(map, nodes, options, level, error))
        return fail(error);
    warnings.insert(warnings.end(), level.warnings.begin(), level.warnings.end());
    const std::string textures = (std::filesystem::path(output).parent_path() / "textures").string();
    if (!export_wad_textures(wad, level.flats, level.walls, textures, warnings, error)) {
        for (const std::string& w : warnings)
            std::fprintf(stderr, "sectormap: %s: warning: %s\n", wad_path.c_str(), w.c_str());
        return fail(error);
    }
    for (const std::string& w : warnings)
        std::fprintf(stderr, "sectormap: %s: warning: %s\n", wad_path.c_str(), w.c_str());
    if (!write_output(output, level.text))
        return kExitErrors;
    std::fprintf(stderr, "left out: %zu things, %zu line specials\n", level.things_left_out, level.specials_left_out);
    return kExitClean;
}

// What the command line asked for, once parsed.
struct CommandLine {
    std::vector<std::string> check_files;
    bool werror = false;
    bool player = false;
    std::string svg_file, svg_output;
    std::string gltf_file, gltf_output;
    std::string import_wad, import_map, import_output;
    double import_scale = kDefaultImportScale;
    bool closed_doors = false;
    std::string edit_file;
    bool dry_run = false;
};

// The names of app's commands, for messages: "check, svg, gltf, import and edit".
std::string command_list(const CLI::App& app)
{
    std::vector<std::string> names;
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
        names.push_back(sub->get_name());
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return list;
}

//
// misuse
// Say what is wrong with the command line, on one line of standard error, and give
// the exit status of misuse. command is the subcommand concerned, or null.
//
int misuse(const CLI::App* command, const std::string& what)
{
    const std::string prefix = command ? command->get_name() + ": " : "";
    const std::string help = command ? "sectormap " + command->get_name() + " --help" : "sectormap --help";
    std::fprintf(stderr, "sectormap: %s%s (see %s)\n", prefix.c_str(), what.c_str(), help.c_str());
    return kExitMisuse;
}

// Whether output names the map file itself (by any path, link or hard link), so
// that writing it would destroy the map. Standard output is never the map.
bool is_the_map(const std::string& map, const std::string& output)
{
    std::error_code ec;
    return !output.empty() && output != kStdoutPath && map != kStdinPath && std::filesystem::equivalent(map, output, ec);
}

//
// leftover_misuse
// The first argument that app's parse left over, named in a misuse message; 0 when
// nothing was left. Left over are unknown options and arguments beyond the last
// FILE; a "--" that ended the options is not one of them.
//
int leftover_misuse(const CLI::App& app, const CLI::App* command)
{
    for (const std::string& arg : app.remaining()) {
        if (arg == "--")
            continue;
        if (arg.size() > 1 && arg[0] == '-')
            return misuse(command, "unknown option '" + arg + "'");
        if (!command)
            return misuse(command, "unknown command '" + arg + "'; the commands are " + command_list(app));
        return misuse(command, "unexpected argument '" + arg + "'");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Past a file-size limit a write fails with EFBIG and is reported; the signal
    // would end the program without a word, with a temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    CLI::App app{"Check sectorwalk map files, draw them as pictures and export them as glTF.", "sectormap"};
    app.set_version_flag("--version", std::string("sectormap ") + SECTORMAP_VERSION);
    // Unknown commands, options and arguments are named by leftover_misuse.
    app.allow_extras();
    app.footer(
        "A FILE of - reads the map from standard input; messages name it <stdin>.\n"
        "check prints its diagnostics on standard output, as FILE:LINE: error: TEXT or\n"
        "FILE:LINE: warning: TEXT. Everything else goes to standard error: misuse, files that\n"
        "cannot be read or written, and the errors of a map that svg or gltf refuses.\n"
        "Exit status: 0 when no file has an error, 1 when one has (with check --werror, also\n"
        "a warning) or a file cannot be read or written, 2 on misuse.");

    CommandLine cl;
    CLI::App* check = app.add_subcommand("check", "Report every problem of each map file, one line each");
    check->allow_extras();
    check->add_option("FILE", cl.check_files, "Map files to check (- for standard input)")->required();
    check->add_flag("--werror", cl.werror, "Treat warnings as errors: exit with 1 when any file has one");
    check->add_flag("--player", cl.player,
                    "Also warn of each sector a player cannot reach from the start by walking, falling and jumping");

    CLI::App* svg = app.add_subcommand("svg", "Draw a top-down picture of a map as SVG (north up)");
    svg->allow_extras();
    svg->add_option("FILE", cl.svg_file, "Map file to draw (- for standard input)")->required();
    svg->add_option("-o,--output", cl.svg_output, "Write the SVG to OUT instead of standard output")
        ->option_text("OUT");

    CLI::App* gltf = app.add_subcommand("gltf", "Export a map as glTF 2.0, one node and mesh per sector");
    gltf->allow_extras();
    gltf->add_option("FILE", cl.gltf_file, "Map file to export (- for standard input)")->required();
    gltf->add_option("-o,--output", cl.gltf_output,
                     "Where to write (default: FILE's name with .glb); .gltf gives text glTF, - standard output")
        ->option_text("OUT");

    CLI::App* import = app.add_subcommand("import", "Make a level of a Doom-format map of a WAD, or list the WAD's maps");
    import->allow_extras();
    import->add_option("WAD", cl.import_wad, "The WAD file")->required();
    import->add_option("MAP", cl.import_map, "The map to import (E1M1, MAP01); without it the WAD's maps are listed");
    import->add_option("-o,--output", cl.import_output, "Where to write the level; its textures go to textures/ beside it")
        ->option_text("OUT");
    import->add_option("--scale", cl.import_scale, "Doom units to one world unit (default 48)")->option_text("N");
    import->add_flag("--closed-doors", cl.closed_doors, "Keep closed doors shut rather than opening them");

    CLI::App* edit = app.add_subcommand("edit", "Make one edit of the editor's to a map file and save it in place");
    // Everything after FILE is the edit's words, negative numbers among them.
    edit->prefix_command();
    edit->add_option("FILE", cl.edit_file, "Map file to edit")->required();
    edit->add_flag("--dry-run", cl.dry_run, "Print the new text on standard output instead of saving it");
    edit->footer(
        "Edits: sector X,Y X,Y X,Y ... [--hole X,Y X,Y X,Y ...]... |\n"
        "floor SLOT +D|-D|=H | ceiling SLOT +D|-D|=H | floor group N ... | ceiling group N ... |\n"
        "set sector SLOT KEY=VALUE... | set wall WALL KEY=VALUE... | set group N KEY=VALUE...\n"
        "(KEY= clears) | split WALL [X,Y] | delete SLOT[,SLOT...] | move SLOT[,SLOT...] DX DY |\n"
        "copy SLOT[,SLOT...] X Y | start X Y [YAW] | solid WALL | open WALL | align WALL.\n"
        "The status line goes to standard output, then the map's diagnostics as check writes\n"
        "them. A refused edit writes nothing and exits 1.");

    const std::vector<CLI::App*> commands = {check, svg, gltf, import, edit};
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // The command whose arguments were being read, if any.
        const CLI::App* command = nullptr;
        for (const CLI::App* c : commands)
            if (c->parsed())
                command = c;
        return misuse(command, e.what());
    }

    if (const int status = leftover_misuse(app, nullptr))
        return status;
    for (const CLI::App* c : commands)
        if (c->parsed() && c != edit)
            if (const int status = leftover_misuse(*c, c))
                return status;

    if (edit->parsed()) {
        std::vector<std::string> words;
        for (const std::string& word : edit->remaining())
            if (word == "--dry-run")
                cl.dry_run = true;
            else
                words.push_back(word);
        if (cl.edit_file == kStdinPath)
            return misuse(edit, "a map from standard input cannot be saved in place; give its file");
        return run_edit(cl.edit_file, words, cl.dry_run);
    }

    if (check->parsed()) {
        std::size_t from_stdin = 0;
        for (const std::string& f : cl.check_files)
            from_stdin += f == kStdinPath;
        if (from_stdin > 1)
            return misuse(check, "standard input (-) can be read only once");
        return run_check(cl.check_files, cl.werror, cl.player);
    }
    if (svg->parsed()) {
        if (is_the_map(cl.svg_file, cl.svg_output))
            return misuse(svg, "the output " + cl.svg_output + " is the map itself");
        return run_svg(cl.svg_file, cl.svg_output);
    }
    if (gltf->parsed()) {
        if (cl.gltf_output.empty()) {
            if (cl.gltf_file == kStdinPath)
                return misuse(gltf, "a map from standard input needs -o OUT (- for standard output)");
            cl.gltf_output = default_gltf_output(cl.gltf_file);
        }
        if (is_the_map(cl.gltf_file, cl.gltf_output))
            return misuse(gltf, "the output " + cl.gltf_output + " is the map itself");
        return run_gltf(cl.gltf_file, cl.gltf_output);
    }
    if (import->parsed()) {
        if (cl.import_map.empty()) {
            if (!cl.import_output.empty())
                return misuse(import, "-o needs a MAP to import");
            return run_import_list(cl.import_wad);
        }
        if (cl.import_output.empty() || cl.import_output == kStdoutPath)
            return misuse(import, "a map needs -o OUT, a file beside which its textures/ go");
        if (!std::isfinite(cl.import_scale) || cl.import_scale <= 0)
            return misuse(import, "--scale needs a positive number of Doom units");
        if (is_the_map(cl.import_wad, cl.import_output))
            return misuse(import, "the output " + cl.import_output + " is the WAD itself");
        ImportOptions options;
        options.scale = cl.import_scale;
        options.closed_doors = cl.closed_doors;
        return run_import(cl.import_wad, cl.import_map, cl.import_output, options);
    }
    return misuse(nullptr, "no command given; the commands are " + command_list(app));
}
