// The level as a glTF 2.0 asset, for Blender, game engines and glTF viewers.
//
// The geometry is the viewer's own: build_map_mesh's triangles (map_mesh.h), in
// world coordinates (y up, one map unit is one metre), with its texture
// coordinates unchanged and a normal for each face, the cross product of the
// triangle's edges in vertex order (glTF's counter-clockwise front). The viewer
// draws every face from both sides, so the one material is double-sided: the shipped
// brick texture, built into the tool, sampled with mirrored repeat and mipmaps as
// the viewer samples it. The image is stored bottom row first, the order in which
// the viewer uploads it, so that the same texture coordinates show the same bricks.
//
// Each sector is one node with one mesh of its triangles, both named "sector N" by
// its slot, with extras {"floor": F, "ceiling": C}; a sector that gives no triangles
// is a node without a mesh. The start is an empty node "start" at the eye's place
// (kEyeHeight above the floor of the sector under the start point, or at the eye's
// height outside every sector), turned about +y so that its -z axis, the way a glTF
// camera looks, points along the start's yaw; its extras hold {"yaw": DEGREES}.
//
// A map whose lines name surfaces (map_surfaces.h) gets one material more for each
// texture its faces name, with the image embedded (the missing-texture pattern,
// magenta and black checks, for one that no folder holds; an image that the viewer
// cannot use, read as it reads them, fails the export), and each sector's mesh
// one primitive a material; a wall's offset is added to its texture coordinates, and
// every vertex carries its sector's light as COLOR_0 (grey from black to white), which
// glTF multiplies into the base colour, so that dark sectors show dark. A map that
// names none is exported exactly as without surfaces.
//
// Reads the tables it is given (map.h) and builds their mesh for itself. Plain C++; no GL.
#pragma once

#include <string>

#include "core/map_surfaces.h"

enum class GltfForm {
    binary,  // .glb: the JSON and one binary chunk with the buffer
    text,    // .gltf: JSON alone, the buffer embedded as a base64 data URI
};

// The whole file for the level of map; name (the map file's name) is the scene's
// name. Returns an empty string and sets *error when the file cannot be made,
// among others when a number it would hold is not finite (a wall too long for its
// texture coordinate in float) and when a texture's image cannot be used ("cannot
// export texture 'x': textures/x.png is empty"); every number of a file it returns
// is finite.
// surfaces, when given, are the map's, with the folders its textures are found in.
std::string render_map_gltf(const MapTables& map, GltfForm form, const std::string& name, std::string* error,
                            const MapSurfaces* surfaces = nullptr);

// The missing-texture pattern's size in pixels, and the size of one of its checks.
constexpr int kMissingTextureSize = 64;
constexpr int kMissingTextureCheck = 32;

