// The layer, light and offset of every vertex of the map mesh.
#include "core/surface_mesh.h"

#include <algorithm>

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
    // Faces come in runs of one surface (a quad's two triangles, a sector's flats):
    // the string of the face before is among names already.
    const std::string* before = nullptr;
    for (const MapFace& face : faces) {
        const std::string& name = face_texture(face, surfaces);
        if (&name == before)
            continue;
        before = &name;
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
std::vector<SurfaceVertex> build_surface_vertices(const MapTables& map, const std::vector<MapFace>& faces,
                                                  const MapSurfaces& surfaces, const std::vector<std::string>& names)
{
    std::vector<SurfaceVertex> vertices;
    vertices.reserve(faces.size() * 3);
    // The layer of the string of the face before, found again only for another string.
    const std::string* before = nullptr;
    float before_layer = 0.0f;
    for (const MapFace& face : faces) {
        const std::string& name = face_texture(face, surfaces);
        if (&name != before) {
            const auto at = std::find(names.begin(), names.end(), name);
            before = &name;
            before_layer = name.empty() || at == names.end() ? 0.0f : static_cast<float>(at - names.begin() + 1);
        }
        float layer = before_layer;
        if (face_shows_sky(map, face, surfaces))
            layer = kHiddenLayer;
        const SurfaceVertex v{face_offset(face, surfaces), layer, surfaces.sectors[face.sector].light};
        vertices.push_back(v);
        vertices.push_back(v);
        vertices.push_back(v);
    }
    return vertices;
}

//
// surface_draw_order
// Each layer's vertices counted, then placed. A vertex's layer is worked out again
// only where it differs from the vertex before's, which it seldom does.
//
std::vector<std::uint32_t> surface_draw_order(const std::vector<SurfaceVertex>& vertices, std::size_t layers,
                                              std::vector<MapMeshRange>& runs)
{
    constexpr std::size_t kHidden = static_cast<std::size_t>(-1);  // the layer of a vertex not drawn
    const auto layer_of = [&](const SurfaceVertex& v) {
        if (v.layer == kHiddenLayer)
            return kHidden;
        const std::size_t layer = v.layer >= 0.0f ? static_cast<std::size_t>(v.layer) : 0;
        return layer < layers ? layer : 0;
    };
    // The layers of vertices in turn; a NaN layer is never equal to the one
    // before, so it is worked out each time.
    const auto each_layer = [&](auto take) {
        float before = 0.0f;
        std::size_t before_layer = kHidden;
        for (std::size_t k = 0; k < vertices.size(); ++k) {
            if (k == 0 || !(vertices[k].layer == before)) {
                before = vertices[k].layer;
                before_layer = layer_of(vertices[k]);
            }
            if (before_layer != kHidden)
                take(k, before_layer);
        }
    };
    runs.assign(layers, MapMeshRange{0, 0});
    each_layer([&](std::size_t, std::size_t layer) { ++runs[layer].count; });
    std::size_t first = 0;
    for (MapMeshRange& run : runs) {
        run.first = first;
        first += run.count;
    }
    std::vector<std::uint32_t> order(first);
    std::vector<std::size_t> next(layers);
    for (std::size_t l = 0; l < layers; ++l)
        next[l] = runs[l].first;
    each_layer([&](std::size_t k, std::size_t layer) { order[next[layer]++] = static_cast<std::uint32_t>(k); });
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
