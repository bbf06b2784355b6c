// A level as a value: one pass of the loader over a map's bytes, then its checks.
#include "core/level.h"

#include <utility>

#include "core/map_mesh.h"
#include "core/surface_mesh.h"

//
// make_level
// The loader's one pass (the fields read in it), then the checks and the surfaces.
//
Level make_level(std::string_view bytes, std::string name, const LevelTextures* textures)
{
    Level level;
    level.name = std::move(name);
    MapSurfaceReader fields;
    level.result = load_map_tables(level.sectors, level.walls, level.start, bytes.data(), bytes.size(),
                                   &level.lines, &fields);
    // Only an accepted level's wall runs and portals are known to lie within its tables.
    if (level.loaded() && level.num_sectors() - 1 > kIndexAboveSectors)
        level.index = std::make_shared<const MapIndex>(level.tables());
    level.checks = check_map(level.tables(), level.result, level.lines);
    level.diagnostics = level.checks;
    if (!level.loaded())
        return level;
    level.surfaces = fields.take(level.tables());
    if (textures) {
        // The images are read in the order of the layers the viewer draws, for its budget.
        std::vector<std::string> layers;
        if (level.surfaces.any_field) {
            MapMesh mesh;
            build_map_mesh(level.tables(), mesh);
            layers = surface_layer_names(mesh.faces, level.surfaces);
        }
        find_map_textures(level.surfaces, textures->map_path, level.lines, textures->data_dir, layers);
    }
    merge_diagnostics(level.diagnostics, level.surfaces.diagnostics);
    return level;
}

std::string level_counts(const MapTables& map)
{
    const std::size_t sectors = map.num_sectors - 1;
    return std::to_string(sectors) + (sectors == 1 ? " sector, " : " sectors, ") + std::to_string(map.num_walls) +
           (map.num_walls == 1 ? " wall" : " walls");
}
