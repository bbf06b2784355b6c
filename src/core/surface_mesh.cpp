// The layer, light and offset of every vertex of the map mesh.
#include "core/surface_mesh.h"

#include <algorithm>
#include <cstring>

const std::string& face_texture(const MapFace& face, const MapSurfaces& surfaces)
{
    const SectorSurfaces& sector = surfaces.sectors[face.sector];
    switch (face.kind) {
    case MapFaceKind::floor:
        return sector.floor;
    case MapFaceKind::ceiling:
        return sector.ceiling;
    case MapFaceKind::solid:
        return solid_texture(surfaces.walls[face.wall]);
    case MapFaceKind::lower:
        return lower_texture(surfaces.walls[face.wall]);
    case MapFaceKind::upper:
        break;
    }
    return upper_texture(surfaces.walls[face.wall]);
}

bool face_shows_sky(const MapTables& map, const MapFace& face, const MapSurfaces& surfaces)
{
    if (!surfaces.sectors[face.sector].sky)
        return false;
    if (face.kind == MapFaceKind::ceiling)
        return true;
    return face.kind == MapFaceKind::upper && surfaces.sectors[map.walls[face.wall].portal].sky;
}

glm::vec2 face_offset(const MapFace& face, const MapSurfaces& surfaces)
{
    switch (face.kind) {
    case MapFaceKind::floor:
    case MapFaceKind::ceiling:
        return glm::vec2(0.0f);
    case MapFaceKind::solid:
        return surfaces.walls[face.wall].offset;
    case MapFaceKind::lower:
        return lower_offset(surfaces.walls[face.wall]);
    case MapFaceKind::upper:
        break;
    }
    return upper_offset(surfaces.walls[face.wall]);
}

std::vector<std::string> surface_layer_names(const std::vector<MapFace>& faces, const MapSurfaces& surfaces)
{
    std::vector<std::string> names;
    for (const MapFace& face : faces) {
        const std::string& name = face_texture(face, surfaces);
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    if (!surfaces.sky.empty() && has_sky_ceiling(surfaces) &&
        std::find(names.begin(), names.end(), surfaces.sky) == names.end())
        names.push_back(surfaces.sky);
    return names;
}

std::size_t sky_layer(const std::vector<std::string>& names, const MapSurfaces& surfaces)
{
    if (surfaces.sky.empty() || !has_sky_ceiling(surfaces))
        return 0;
    const auto at = std::find(names.begin(), names.end(), surfaces.sky);
    return at == names.end() ? 0 : static_cast<std::size_t>(at - names.begin()) + 1;
}

//
// build_surface_vertices
// Three vertices a face, each with its face's layer and offset and its sector's light.
//
namespace {

// The vertex of each of a face's three corners.
SurfaceVertex face_vertex(const MapTables& map, const MapFace& face, const MapSurfaces& surfaces,
                          const std::vector<std::string>& names)
{
    const std::string& name = face_texture(face, surfaces);
    const auto at = std::find(names.begin(), names.end(), name);
    float layer = name.empty() || at == names.end() ? 0.0f : static_cast<float>(at - names.begin() + 1);
    if (face_shows_sky(map, face, surfaces))
        layer = kHiddenLayer;
    return SurfaceVertex{face_offset(face, surfaces), layer, surfaces.sectors[face.sector].light};
}

}  // namespace

std::vector<SurfaceVertex> build_surface_vertices(const MapTables& map, const std::vector<MapFace>& faces,
                                                  const MapSurfaces& surfaces, const std::vector<std::string>& names)
{
    std::vector<SurfaceVertex> vertices;
    vertices.reserve(faces.size() * 3);
    for (const MapFace& face : faces)
        vertices.insert(vertices.end(), 3, face_vertex(map, face, surfaces, names));
    return vertices;
}

//
// update_surface_vertices
// The faces of each sector's run made again, and written where they differ.
//
bool update_surface_vertices(const MapTables& map, const MapMesh& mesh, const MapSurfaces& surfaces,
                             const std::vector<std::string>& names, const std::vector<std::size_t>& sectors,
                             std::vector<SurfaceVertex>& vertices, std::vector<MapMeshRange>& changed)
{
    changed.clear();
    bool layers_moved = false;
    for (const std::size_t slot : sectors) {
        const MapMeshRange run = mesh.sectors[slot];
        for (std::size_t t = run.first / 3; t < (run.first + run.count) / 3; ++t) {
            const SurfaceVertex v = face_vertex(map, mesh.faces[t], surfaces, names);
            SurfaceVertex& kept = vertices[3 * t];
            if (std::memcmp(&kept, &v, sizeof v) == 0)
                continue;
            layers_moved = layers_moved || kept.layer != v.layer;
            std::fill(vertices.begin() + static_cast<std::ptrdiff_t>(3 * t),
                      vertices.begin() + static_cast<std::ptrdiff_t>(3 * t + 3), v);
            if (!changed.empty() && changed.back().first + changed.back().count == 3 * t)
                changed.back().count += 3;
            else
                changed.push_back({3 * t, 3});
        }
    }
    return layers_moved;
}

std::vector<std::uint32_t> surface_draw_order(const std::vector<SurfaceVertex>& vertices, std::size_t layers,
                                              std::vector<MapMeshRange>& runs)
{
    const auto layer_of = [&](const SurfaceVertex& v) {
        const std::size_t layer = v.layer >= 0.0f ? static_cast<std::size_t>(v.layer) : 0;
        return layer < layers ? layer : 0;
    };
    const auto hidden = [](const SurfaceVertex& v) { return v.layer == kHiddenLayer; };
    runs.assign(layers, MapMeshRange{0, 0});
    for (const SurfaceVertex& v : vertices)
        if (!hidden(v))
            ++runs[layer_of(v)].count;
    std::size_t first = 0;
    for (MapMeshRange& run : runs) {
        run.first = first;
        first += run.count;
    }
    std::vector<std::uint32_t> order(first);
    std::vector<std::size_t> next(layers);
    for (std::size_t l = 0; l < layers; ++l)
        next[l] = runs[l].first;
    for (std::size_t k = 0; k < vertices.size(); ++k)
        if (!hidden(vertices[k]))
            order[next[layer_of(vertices[k])]++] = static_cast<std::uint32_t>(k);
    return order;
}

//
// surface_sector_pieces
// Each layer's run walked once with the sector of its vertices, which only grows
// within a run; then the pieces put in slot order, each slot's in layer order.
//
SurfaceSectorPieces surface_sector_pieces(const std::vector<std::uint32_t>& order,
                                          const std::vector<MapMeshRange>& runs,
                                          const std::vector<MapMeshRange>& sectors)
{
    struct Found {
        std::size_t slot;
        SurfacePiece piece;
    };
    std::vector<Found> found;
    for (std::size_t layer = 0; layer < runs.size(); ++layer) {
        std::size_t slot = 0;
        for (std::size_t at = runs[layer].first; at < runs[layer].first + runs[layer].count; ++at) {
            const std::size_t vertex = order[at];
            while (slot < sectors.size() && vertex >= sectors[slot].first + sectors[slot].count)
                ++slot;
            if (slot == sectors.size() || vertex < sectors[slot].first)
                continue;  // a vertex of no sector's range
            if (!found.empty() && found.back().slot == slot && found.back().piece.layer == layer &&
                found.back().piece.indices.first + found.back().piece.indices.count == at)
                ++found.back().piece.indices.count;
            else
                found.push_back({slot, {layer, {at, 1}}});
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.slot < b.slot; });
    SurfaceSectorPieces pieces;
    pieces.first.assign(sectors.size() + 1, 0);
    for (const Found& f : found)
        ++pieces.first[f.slot + 1];
    for (std::size_t i = 1; i < pieces.first.size(); ++i)
        pieces.first[i] += pieces.first[i - 1];
    pieces.pieces.reserve(found.size());
    for (const Found& f : found)
        pieces.pieces.push_back(f.piece);
    return pieces;
}

std::vector<unsigned char> missing_texture_pixels(int size, int check)
{
    constexpr int kRgb = 3;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * kRgb);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const bool magenta = (x / check + y / check) % 2 == 0;
            unsigned char* p = &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                                        static_cast<std::size_t>(x)) * kRgb];
            p[0] = magenta ? 255 : 0;
            p[1] = 0;
            p[2] = magenta ? 255 : 0;
        }
    return pixels;
}
