// The map mesh builder: turns the loaded sector map into one triangle list.
//
// Solid walls span their sector from floor to ceiling; a portal only fills the
// steps where the neighbour's floor is higher or its ceiling lower; every sector
// with three or more walls gets a floor fan and a ceiling fan. Texture coordinates
// are in world units. Reads the tables it is given (map.h) into a caller's mesh; the
// designed build_map_mesh fills the globals below from state. Depends on GLM only.
#pragma once

#include <cstddef>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "core/map.h"

struct MapVertex {
    glm::vec3 pos;  // world position, y up
    glm::vec2 uv;   // texture coordinates in world units
};
static_assert(sizeof(MapVertex) == 5 * sizeof(float), "MapVertex is uploaded as five packed floats");

// The level's triangles, three vertices a triangle. Written only by build_map_mesh.
extern std::vector<MapVertex> map_mesh;

// A run of map_mesh: count vertices from index first (both multiples of three).
struct MapMeshRange {
    std::size_t first;
    std::size_t count;
};

// Which triangles each sector gave: those of slot i are map_mesh_sectors[i]. The
// ranges follow one another in slot order and together cover map_mesh; slot 0 and
// the slots from num_sectors on are empty. Written only by build_map_mesh, with
// map_mesh.
extern MapMeshRange map_mesh_sectors[MAX_SECTORS];

// What a triangle of map_mesh is a face of: which sector built it, and for a wall
// face which wall and which of its faces, so that each can be drawn with its own
// surface (map_surfaces.h).
enum class MapFaceKind : unsigned char {
    floor,    // a sector's floor fan
    ceiling,  // a sector's ceiling fan
    solid,    // a solid wall, floor to ceiling
    lower,    // the step below an opening, up to the neighbour's floor
    upper,    // the step above an opening, down from the neighbour's ceiling
};

struct MapFace {
    MapFaceKind kind;
    std::size_t sector;  // the slot whose run (or outline) gave the triangle
    std::size_t wall;    // the wall of a wall face; 0 for floors and ceilings
};

// One entry a triangle of map_mesh, in the same order (map_mesh_faces[t] is the face
// of vertices 3t to 3t + 2). Written only by build_map_mesh, with map_mesh.
extern std::vector<MapFace> map_mesh_faces;

// A level's mesh, owned by its caller: the triangles, which sector gave each run of
// them (sectors[i] for slot i, slot 0 empty; as many as the tables' slots), and the
// face of each triangle, as the globals above hold them for state.
struct MapMesh {
    std::vector<MapVertex> vertices;
    std::vector<MapMeshRange> sectors;
    std::vector<MapFace> faces;
};

// Empty mesh and build it from map, which a load accepted (wall runs within
// num_walls, portals 0 or a loaded slot).
void build_map_mesh(const MapTables& map, MapMesh& mesh);

// Append the triangles of slot i of map (its walls, then its floor and ceiling)
// and their faces: its part of build_map_mesh's mesh.
void build_sector_mesh(const MapTables& map, std::size_t i, std::vector<MapVertex>& vertices,
                       std::vector<MapFace>& faces);

// Bring mesh, build_map_mesh's of map before the heights of the given sectors
// changed (nothing else of map changed), to what build_map_mesh gives of map now,
// in place: those sectors and the ones that open into them are built again. changed
// receives the runs of vertices written, in increasing order, neighbours joined.
// False when a sector built again gives other faces than before (a step that comes
// or goes), mesh then unchanged: build it whole instead.
bool update_map_mesh(const MapTables& map, const std::vector<std::size_t>& sectors, MapMesh& mesh,
                     std::vector<MapMeshRange>& changed);

// Empty map_mesh and rebuild it, map_mesh_sectors and map_mesh_faces, from state,
// by the same code. Expects a store that load_sectors accepted.
void build_map_mesh();

// Append one wall quad (six vertices) from a to b, between heights bottom and top,
// to vertices; the designed form appends to map_mesh.
void push_wall_quad(std::vector<MapVertex>& vertices, glm::vec2 a, glm::vec2 b, float bottom, float top);
void push_wall_quad(glm::vec2 a, glm::vec2 b, float bottom, float top);

// Append the floor and ceiling fans of one sector of map to vertices; nothing for
// fewer than 3 walls. The designed form reads state and appends to map_mesh.
void build_sector_flats(const MapTables& map, const Sector& sector, std::vector<MapVertex>& vertices);
void build_sector_flats(const Sector* sector);
