// Map mesh builder: walls as quads, sector outlines as floor and ceiling fans.
#include "core/map_mesh.h"

#include <algorithm>
#include <utility>

#include <glm/geometric.hpp>

std::vector<MapVertex> map_mesh;
MapMeshRange map_mesh_sectors[MAX_SECTORS];
std::vector<MapFace> map_mesh_faces;

namespace {

// The two triangles of the wall quad just pushed are faces of this kind.
void add_quad_faces(std::vector<MapFace>& faces, MapFaceKind kind, std::size_t sector, std::size_t wall)
{
    faces.push_back({kind, sector, wall});
    faces.push_back({kind, sector, wall});
}

}  // namespace

//
// push_wall_quad
// Append the two triangles of one wall face from a to b, bottom to top.
//
void push_wall_quad(glm::vec2 a, glm::vec2 b, float bottom, float top) { push_wall_quad(map_mesh, a, b, bottom, top); }

void push_wall_quad(std::vector<MapVertex>& vertices, glm::vec2 a, glm::vec2 b, float bottom, float top)
{
    // u runs along the wall from a, v up from this quad's own bottom edge, both
    // in world units; a zero-length wall gives u = 0, bottom above top a negative v.
    const float length = glm::distance(a, b);
    const float height = top - bottom;

    const MapVertex bottom_a{{a.x, bottom, a.y}, {0.0f, 0.0f}};
    const MapVertex bottom_b{{b.x, bottom, b.y}, {length, 0.0f}};
    const MapVertex top_b{{b.x, top, b.y}, {length, height}};
    const MapVertex top_a{{a.x, top, a.y}, {0.0f, height}};

    vertices.push_back(bottom_a);
    vertices.push_back(bottom_b);
    vertices.push_back(top_b);
    vertices.push_back(bottom_a);
    vertices.push_back(top_b);
    vertices.push_back(top_a);
}

//
// build_sector_flats
// Append the floor and ceiling fans of one sector, anchored at its first corner.
//
void build_sector_flats(const Sector* sector) { build_sector_flats(tables_of(state), *sector, map_mesh); }

void build_sector_flats(const MapTables& map, const Sector& sector, std::vector<MapVertex>& vertices)
{
    if (sector.wall_count < 3)
        return;

    // The corners are the p1 points of the run; the loader has checked that the
    // run lies within num_walls, so every index below is a loaded wall.
    const Wall* run = &map.walls[sector.wall_start];
    const float floor_y = sector.floor_height;
    const float ceil_y = sector.ceil_height;

    // A flat vertex is textured by its own map position.
    auto flat = [](glm::vec2 p, float y) { return MapVertex{{p.x, y, p.y}, {p.x, p.y}}; };

    const glm::vec2 p0 = run[0].p1;
    for (std::size_t i = 1; i + 1 < sector.wall_count; ++i) {
        const glm::vec2 pi = run[i].p1;
        const glm::vec2 pn = run[i + 1].p1;
        vertices.push_back(flat(p0, floor_y));
        vertices.push_back(flat(pi, floor_y));
        vertices.push_back(flat(pn, floor_y));
        // The ceiling lists its corners the other way round, so it turns the
        // opposite way to the floor.
        vertices.push_back(flat(p0, ceil_y));
        vertices.push_back(flat(pn, ceil_y));
        vertices.push_back(flat(pi, ceil_y));
    }
}

//
// build_map_mesh
// Throw away the old mesh and build the level's triangles anew from map.
//
void build_map_mesh()
{
    MapMesh mesh;
    mesh.vertices = std::move(map_mesh);  // its storage, used again
    mesh.faces = std::move(map_mesh_faces);
    build_map_mesh(tables_of(state), mesh);
    map_mesh = std::move(mesh.vertices);
    map_mesh_faces = std::move(mesh.faces);
    for (std::size_t i = 0; i < MAX_SECTORS; ++i)
        map_mesh_sectors[i] = i < mesh.sectors.size() ? mesh.sectors[i] : MapMeshRange{0, 0};
}

void build_map_mesh(const MapTables& map, MapMesh& mesh)
{
    std::vector<MapVertex>& vertices = mesh.vertices;
    std::vector<MapFace>& faces = mesh.faces;
    vertices.clear();
    faces.clear();
    mesh.sectors.assign(map.num_sectors, MapMeshRange{0, 0});
    // Room for every triangle first: a large level's mesh is large, and growing it
    // as it is built would copy it over and over.
    std::size_t triangles = 0;
    for (std::size_t i = 1; i < map.num_sectors; ++i) {
        const Sector& s = map.sectors[i];
        if (s.wall_count >= 3)
            triangles += 2 * (s.wall_count - 2);
        for (std::size_t j = 0; j < s.wall_count; ++j) {
            const Wall& w = map.walls[s.wall_start + j];
            const Sector& n = map.sectors[w.portal];
            triangles += w.portal == 0 ? 2
                                       : (n.floor_height > s.floor_height ? 2 : 0) +
                                             (n.ceil_height < s.ceil_height ? 2 : 0);
        }
    }
    vertices.reserve(3 * triangles);
    faces.reserve(triangles);
    for (std::size_t i = 1; i < map.num_sectors; ++i) {
        mesh.sectors[i].first = vertices.size();
        build_sector_mesh(map, i, vertices, faces);
        mesh.sectors[i].count = vertices.size() - mesh.sectors[i].first;
    }
}

//
// build_sector_mesh
// One sector's walls, then its flats.
//
void build_sector_mesh(const MapTables& map, std::size_t i, std::vector<MapVertex>& vertices,
                       std::vector<MapFace>& faces)
{
    const Sector& s = map.sectors[i];
    // The tables come from a load that refuses wall runs past num_walls and
    // portals that are neither 0 nor a loaded slot, so both lookups below
    // stay within the loaded tables without further tests.
    for (std::size_t j = 0; j < s.wall_count; ++j) {
        const std::size_t k = s.wall_start + j;
        const Wall& w = map.walls[k];
        if (w.portal == 0) {
            push_wall_quad(vertices, w.p1, w.p2, s.floor_height, s.ceil_height);
            add_quad_faces(faces, MapFaceKind::solid, i, k);
            continue;
        }
        // Each side of an opening builds only the faces that look into its
        // own sector. The comparisons are strict, so equal heights (and any
        // NaN) give no face.
        const Sector& n = map.sectors[w.portal];
        if (n.floor_height > s.floor_height) {
            push_wall_quad(vertices, w.p1, w.p2, s.floor_height, n.floor_height);
            add_quad_faces(faces, MapFaceKind::lower, i, k);
        }
        if (n.ceil_height < s.ceil_height) {
            push_wall_quad(vertices, w.p1, w.p2, n.ceil_height, s.ceil_height);
            add_quad_faces(faces, MapFaceKind::upper, i, k);
        }
    }
    const std::size_t flats_first = vertices.size();
    build_sector_flats(map, s, vertices);
    // The flats alternate: a floor triangle, then a ceiling triangle.
    for (std::size_t t = flats_first; t < vertices.size(); t += 6) {
        faces.push_back({MapFaceKind::floor, i, 0});
        faces.push_back({MapFaceKind::ceiling, i, 0});
    }
}

//
// update_map_mesh
// The sectors whose heights changed and those that open into them are built
// again on their own; each must give the faces it gave before.
//
bool update_map_mesh(const MapTables& map, const std::vector<std::size_t>& sectors, MapMesh& mesh,
                     std::vector<MapMeshRange>& changed)
{
    changed.clear();
    if (mesh.sectors.size() != map.num_sectors)
        return false;
    std::vector<bool> moved(map.num_sectors, false);
    for (const std::size_t slot : sectors) {
        if (slot == 0 || slot >= map.num_sectors)
            return false;
        moved[slot] = true;
    }
    // A sector's steps are built from its neighbours' heights too.
    std::vector<std::size_t> again;
    for (std::size_t i = 1; i < map.num_sectors; ++i) {
        bool affected = moved[i];
        const Sector& s = map.sectors[i];
        for (std::size_t j = 0; j < s.wall_count && !affected; ++j)
            affected = moved[static_cast<std::size_t>(map.walls[s.wall_start + j].portal)];
        if (affected)
            again.push_back(i);
    }
    std::vector<MapVertex> vertices;
    std::vector<MapFace> faces;
    std::vector<std::size_t> ends;  // where each sector's part of vertices ends
    for (const std::size_t i : again) {
        build_sector_mesh(map, i, vertices, faces);
        ends.push_back(vertices.size());
        const MapMeshRange& range = mesh.sectors[i];
        const std::size_t start = ends.size() > 1 ? ends[ends.size() - 2] : 0;
        if (vertices.size() - start != range.count || range.first + range.count > mesh.vertices.size() ||
            (range.first + range.count) / 3 > mesh.faces.size())
            return false;
        const std::size_t face = range.first / 3;
        for (std::size_t t = start / 3; t < faces.size(); ++t) {
            const MapFace& was = mesh.faces[face + t - start / 3];
            if (was.kind != faces[t].kind || was.sector != faces[t].sector || was.wall != faces[t].wall)
                return false;
        }
    }
    for (std::size_t n = 0; n < again.size(); ++n) {
        const std::size_t start = n > 0 ? ends[n - 1] : 0;
        const MapMeshRange& range = mesh.sectors[again[n]];
        std::copy(vertices.begin() + static_cast<std::ptrdiff_t>(start),
                  vertices.begin() + static_cast<std::ptrdiff_t>(ends[n]),
                  mesh.vertices.begin() + static_cast<std::ptrdiff_t>(range.first));
        if (range.count == 0)
            continue;
        if (!changed.empty() && changed.back().first + changed.back().count == range.first)
            changed.back().count += range.count;
        else
            changed.push_back(range);
    }
    return true;
}
