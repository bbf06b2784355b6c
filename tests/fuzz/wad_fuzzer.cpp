// wad_fuzzer: a libFuzzer target that takes arbitrary bytes as a WAD and reads every
// map of it as sectormap import does: the directory, each map's lumps, and the GL
// lumps the WAD itself holds (as a node builder's output would), then makes the
// level of each map that reads. Every refusal is a message; nothing may crash, leak,
// read out of bounds or take unbounded memory.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gl_nodes.h"
#include "wad_file.h"
#include "wad_import.h"
#include "wad_map.h"

namespace {

// A broken promise of the import: print it and stop, so the fuzzer keeps the input.
void broken(const char* what, const std::string& map)
{
    std::fprintf(stderr, "wad_fuzzer: broken: %s (map %s)\n", what, map.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Wad wad;
    std::string error;
    if (!read_wad(std::string(reinterpret_cast<const char*>(data), size), wad, error))
        return 0;
    for (const WadMapEntry& entry : list_wad_maps(wad)) {
        DoomMap map;
        std::vector<std::string> warnings;
        if (!read_doom_map(wad, entry.name, map, warnings, error)) {
            if (error.empty())
                broken("a map refused without a message", entry.name);
            continue;
        }
        GlNodes nodes;
        if (!read_gl_nodes(wad, entry.name, map.lines.size(), nodes, error))
            continue;
        ImportOptions options;
        // Some textures of a known size, so that the pegging reduces offsets.
        options.wall_texture_size = [](std::string_view name) -> std::optional<std::pair<int, int>> {
            if (name.size() % 2 == 0)
                return std::make_pair(64, static_cast<int>(name.size()) * 16);
            return std::nullopt;
        };
        ImportedLevel level;
        if (import_doom_map(map, nodes, options, level, error)) {
            if (level.text.find("[SECTOR]\n") == std::string::npos)
                broken("a level without its sector section", entry.name);
            if (level.sectors != nodes.pieces.size())
                broken("a piece not written as a sector", entry.name);
        } else if (error.empty()) {
            broken("a level refused without a message", entry.name);
        }
    }
    return 0;
}
