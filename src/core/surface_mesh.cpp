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
        // Leaves the switch for the return below it, so every path ends in a return.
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

std::vector<std::string> surface_layer_names(const std::vector<MapFace>& faces, const MapSurfaces& surfaces,
                                             std::vector<std::size_t>* first_faces)
{
    std::vector<std::string> names;
    if (first_faces)
        first_faces->clear();
    // Faces come in runs of one surface (a quad's two triangles, a sector's flats):
    // the string of the face before is among names already.
    const std::string* before = nullptr;
    for (std::size_t t = 0; t < faces.size(); ++t) {
        const std::string& name = face_texture(faces[t], surfaces);
        if (&name == before)
            continue;
        before = &name;
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
            if (first_faces)
                first_faces->push_back(t);
        }
    }
    if (!surfaces.sky.empty() && has_sky_ceiling(surfaces) &&
        std::find(names.begin(), names.end(), surfaces.sky) == names.end()) {
        names.push_back(surfaces.sky);
        if (first_faces)
            first_faces->push_back(faces.size());
    }
    return names;
}

//
// surface_layer_names_kept
// A name's first face that still shows it keeps it where it was, and a face that
// now shows a name after its first face moves no name: so the names stay.
//
bool surface_layer_names_kept(const std::vector<std::string>& names, const std::vector<std::size_t>& first_faces,
                              const std::vector<FaceTextureChange>& changes)
{
    if (first_faces.size() != names.size())
        return false;
    const auto layer = [&](const std::string& name) {
        return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
    };
    for (const FaceTextureChange& c : changes) {
        if (c.before == c.now)
            continue;
        if (!c.before.empty()) {
            const std::size_t l = layer(c.before);
            if (l == names.size() || first_faces[l] == c.face)
                return false;
        }
        if (!c.now.empty()) {
            const std::size_t l = layer(c.now);
            if (l == names.size() || first_faces[l] >= c.face)
                return false;
        }
    }
    return true;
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

// The layer of a texture name among names: 0 (the pattern) for none or one not there.
float name_layer(const std::vector<std::string>& names, const std::string& name)
{
    const auto at = std::find(names.begin(), names.end(), name);
    return name.empty() || at == names.end() ? 0.0f : static_cast<float>(at - names.begin() + 1);
}

// The vertex of each of a face's three corners, its texture's layer given.
SurfaceVertex face_vertex(const MapTables& map, const MapFace& face, const MapSurfaces& surfaces, float layer)
{
    if (face_shows_sky(map, face, surfaces))
        layer = kHiddenLayer;
    return SurfaceVertex{face_offset(face, surfaces), layer, surfaces.sectors[face.sector].light};
}

SurfaceVertex face_vertex(const MapTables& map, const MapFace& face, const MapSurfaces& surfaces,
                          const std::vector<std::string>& names)
{
    return face_vertex(map, face, surfaces, name_layer(names, face_texture(face, surfaces)));
}

}  // namespace

std::vector<SurfaceVertex> build_surface_vertices(const MapTables& map, const std::vector<MapFace>& faces,
                                                  const MapSurfaces& surfaces, const std::vector<std::string>& names)
{
    std::vector<SurfaceVertex> vertices;
    build_surface_vertices(map, faces, surfaces, names, vertices);
    return vertices;
}

void build_surface_vertices(const MapTables& map, const std::vector<MapFace>& faces, const MapSurfaces& surfaces,
                            const std::vector<std::string>& names, std::vector<SurfaceVertex>& vertices)
{
    vertices.clear();
    vertices.reserve(faces.size() * 3);
    // The layer of the string of the face before, found again only for another string.
    const std::string* before = nullptr;
    float before_layer = 0.0f;
    for (const MapFace& face : faces) {
        const std::string& name = face_texture(face, surfaces);
        if (&name != before) {
            before = &name;
            before_layer = name_layer(names, name);
        }
        const SurfaceVertex v = face_vertex(map, face, surfaces, before_layer);
        vertices.push_back(v);
        vertices.push_back(v);
        vertices.push_back(v);
    }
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

//
// surface_draw_order
// Each layer's vertices counted, then placed. A vertex's layer is worked out again
// only where it differs from the vertex before's, which it seldom does.
//
std::vector<std::uint32_t> surface_draw_order(const std::vector<SurfaceVertex>& vertices, std::size_t layers,
                                              std::vector<MapMeshRange>& runs)
{
    std::vector<std::uint32_t> order;
    surface_draw_order(vertices, layers, runs, order);
    return order;
}

void surface_draw_order(const std::vector<SurfaceVertex>& vertices, std::size_t layers,
                        std::vector<MapMeshRange>& runs, std::vector<std::uint32_t>& order)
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
    order.resize(first);
    std::vector<std::size_t> next(layers);
    for (std::size_t l = 0; l < layers; ++l)
        next[l] = runs[l].first;
    each_layer([&](std::size_t k, std::size_t layer) { order[next[layer]++] = static_cast<std::uint32_t>(k); });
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

//
// update_surface_draw_order
// Each changed sector's entries, by layer, put where the whole sort puts them: at
// the place in the layer's run of the first entry past the sector's vertices. The
// span from the first such place to the last is made again in one pass, the
// entries between the places moved by what the places before them took or gave.
//
namespace {

// One place of the old order where a changed sector's entries of one layer go.
struct OrderSplice {
    std::size_t at;       // in the old order
    std::size_t removed;  // old entries of the sector there
    std::size_t slot;
    std::size_t layer;
    std::vector<std::uint32_t> entries;  // its entries now, increasing
};

}  // namespace

bool update_surface_draw_order(const std::vector<SurfaceVertex>& vertices, std::size_t layers,
                               const std::vector<MapMeshRange>& sectors, const std::vector<std::size_t>& changed,
                               std::vector<std::uint32_t>& order, std::vector<MapMeshRange>& runs,
                               SurfaceSectorPieces& pieces, MapMeshRange& written)
{
    written = {0, 0};
    if (pieces.first.size() != sectors.size() + 1 || runs.size() > layers || runs.empty() ||
        (!changed.empty() && changed.back() >= sectors.size()))
        return false;
    const auto layer_of = [&](const SurfaceVertex& v) {
        const std::size_t layer = v.layer >= 0.0f ? static_cast<std::size_t>(v.layer) : 0;
        return layer < layers ? layer : 0;
    };
    runs.resize(layers, MapMeshRange{order.size(), 0});

    std::vector<OrderSplice> splices;
    for (const std::size_t slot : changed) {
        const MapMeshRange range = sectors[slot];
        std::vector<std::vector<std::uint32_t>> by_layer(layers);
        for (std::size_t v = range.first; v < range.first + range.count; ++v)
            if (vertices[v].layer != kHiddenLayer)
                by_layer[layer_of(vertices[v])].push_back(static_cast<std::uint32_t>(v));
        std::vector<std::size_t> removed(layers, 0);
        std::vector<std::size_t> old_at(layers, order.size() + 1);
        for (std::size_t p = pieces.first[slot]; p < pieces.first[slot + 1]; ++p) {
            removed[pieces.pieces[p].layer] = pieces.pieces[p].indices.count;
            old_at[pieces.pieces[p].layer] = pieces.pieces[p].indices.first;
        }
        for (std::size_t l = 0; l < layers; ++l) {
            if (removed[l] == 0 && by_layer[l].empty())
                continue;
            std::size_t at = old_at[l];
            if (removed[l] == 0) {
                const auto run_begin = order.begin() + static_cast<std::ptrdiff_t>(runs[l].first);
                const auto run_end = run_begin + static_cast<std::ptrdiff_t>(runs[l].count);
                at = static_cast<std::size_t>(
                    std::lower_bound(run_begin, run_end, static_cast<std::uint32_t>(range.first)) - order.begin());
            }
            splices.push_back({at, removed[l], slot, l, std::move(by_layer[l])});
        }
    }
    if (splices.empty())
        return true;
    // Two places alike: the end of a layer's run before the start of the next's, and
    // within a run the sector whose vertices come first.
    std::sort(splices.begin(), splices.end(), [&](const OrderSplice& a, const OrderSplice& b) {
        if (a.at != b.at)
            return a.at < b.at;
        if (a.layer != b.layer)
            return a.layer < b.layer;
        return sectors[a.slot].first < sectors[b.slot].first;
    });

    // The span made again.
    const std::size_t from = splices.front().at;
    const std::size_t to = splices.back().at + splices.back().removed;
    std::vector<std::uint32_t> span;
    span.reserve(to - from + splices.size());
    std::size_t at = from;
    for (const OrderSplice& s : splices) {
        span.insert(span.end(), order.begin() + static_cast<std::ptrdiff_t>(at),
                    order.begin() + static_cast<std::ptrdiff_t>(s.at));
        span.insert(span.end(), s.entries.begin(), s.entries.end());
        at = s.at + s.removed;
    }
    const std::size_t old_size = order.size();
    if (span.size() == to - from)
        std::copy(span.begin(), span.end(), order.begin() + static_cast<std::ptrdiff_t>(from));
    else {
        order.erase(order.begin() + static_cast<std::ptrdiff_t>(from), order.begin() + static_cast<std::ptrdiff_t>(to));
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(from), span.begin(), span.end());
    }
    written = {from, order.size() == old_size ? span.size() : order.size() - from};

    // What the places before an old position took or gave: the runs and the other
    // sectors' pieces moved by it.
    const auto moved = [&](std::size_t old_position) {
        std::ptrdiff_t by = 0;
        for (const OrderSplice& s : splices) {
            // A place at a piece of a sector not changed is one put before it.
            if (s.at > old_position)
                break;
            by += static_cast<std::ptrdiff_t>(s.entries.size()) - static_cast<std::ptrdiff_t>(s.removed);
        }
        return by;
    };
    std::vector<std::ptrdiff_t> run_change(layers, 0);
    for (const OrderSplice& s : splices)
        run_change[s.layer] += static_cast<std::ptrdiff_t>(s.entries.size()) - static_cast<std::ptrdiff_t>(s.removed);
    std::size_t first = 0;
    for (std::size_t l = 0; l < layers; ++l) {
        runs[l].first = first;
        runs[l].count = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(runs[l].count) + run_change[l]);
        first += runs[l].count;
    }
    for (SurfacePiece& piece : pieces.pieces)
        if (piece.indices.first >= from)
            piece.indices.first = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(piece.indices.first) +
                                                           moved(piece.indices.first));

    // The changed sectors' pieces: where their entries lie now, in increasing order
    // of layer.
    std::vector<std::vector<SurfacePiece>> now(changed.size());
    {
        std::ptrdiff_t by = 0;
        for (const OrderSplice& s : splices) {
            const std::size_t n = static_cast<std::size_t>(
                std::lower_bound(changed.begin(), changed.end(), s.slot) - changed.begin());
            if (!s.entries.empty())
                now[n].push_back({s.layer, {static_cast<std::size_t>(static_cast<std::ptrdiff_t>(s.at) + by),
                                            s.entries.size()}});
            by += static_cast<std::ptrdiff_t>(s.entries.size()) - static_cast<std::ptrdiff_t>(s.removed);
        }
    }
    std::vector<SurfacePiece> all;
    all.reserve(pieces.pieces.size() + splices.size());
    std::vector<std::size_t> firsts(sectors.size() + 1, 0);
    std::size_t next_changed = 0;
    for (std::size_t slot = 0; slot < sectors.size(); ++slot) {
        firsts[slot] = all.size();
        if (next_changed < changed.size() && changed[next_changed] == slot) {
            std::vector<SurfacePiece>& mine = now[next_changed++];
            std::sort(mine.begin(), mine.end(),
                      [](const SurfacePiece& a, const SurfacePiece& b) { return a.layer < b.layer; });
            all.insert(all.end(), mine.begin(), mine.end());
        } else
            all.insert(all.end(), pieces.pieces.begin() + static_cast<std::ptrdiff_t>(pieces.first[slot]),
                       pieces.pieces.begin() + static_cast<std::ptrdiff_t>(pieces.first[slot + 1]));
    }
    firsts[sectors.size()] = all.size();
    pieces.first = std::move(firsts);
    pieces.pieces = std::move(all);
    return true;
}

std::vector<unsigned char> missing_texture_pixels(int size, int check)
{
    constexpr int kRgb = 3;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * kRgb);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // check must not be zero. With check 2, pixel (2, 0) sums to 1 and is black, (2, 2)
            // sums to 2 and is magenta.
            const bool magenta = (x / check + y / check) % 2 == 0;
            // Rows are packed without padding: at size 4, pixel (1, 2) starts at byte (2 * 4 + 1)
            // * 3 = 27.
            unsigned char* p = &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                                        static_cast<std::size_t>(x)) * kRgb];
            p[0] = magenta ? 255 : 0;
            p[1] = 0;
            p[2] = magenta ? 255 : 0;
        }
    return pixels;
}
