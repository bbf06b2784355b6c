// What the viewer draws each face of the map with, beside its mesh: which texture
// layer, which light, which offset.
//
// A map whose lines name surfaces (map_surfaces.h) is drawn in layers: layer 0 is
// the brick, which every face that names nothing shows, and each further layer one
// texture the faces name, in the order the mesh first names them.
// Every vertex of a level's mesh gets a SurfaceVertex in a buffer of its own, in the
// same order, so that the designed vertex layout stays as it is. Reads the faces of
// the mesh (map_mesh.h) built from the tables the surfaces were read beside; plain
// C++, no GL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "core/map_mesh.h"
#include "core/map_surfaces.h"

struct SurfaceVertex {
    glm::vec2 offset;  // world units added to the vertex's (u, v): its wall face's offset, 0 on flats
    float layer;       // 0 the brick, i the texture of names[i - 1]; kHiddenLayer: not drawn
    float light;       // the light of the sector whose run or outline built the face, 0..1
};
static_assert(sizeof(SurfaceVertex) == 4 * sizeof(float), "SurfaceVertex is uploaded as four packed floats");

// The layer of a face that is not drawn: a ceiling open to the sky, or the step
// above an opening between two sectors open to the sky (as Doom leaves it out, so
// that the sky runs on over the opening).
constexpr float kHiddenLayer = -1.0f;

// True when face is not drawn because the sky shows there (kHiddenLayer).
bool face_shows_sky(const MapTables& map, const MapFace& face, const MapSurfaces& surfaces);

// The world units added to a face's (u, v): the solid face's offset, a step's own
// (upper_offset, lower_offset) or offset; 0 on floors and ceilings.
glm::vec2 face_offset(const MapFace& face, const MapSurfaces& surfaces);

// The texture name a face shows: the sector's floor or ceiling, the wall's texture
// or step texture; "" for the brick.
const std::string& face_texture(const MapFace& face, const MapSurfaces& surfaces);

// The distinct names the faces of a mesh (MapMesh::faces, or map_mesh_faces) show,
// in the order first met, then the sky's texture when some ceiling is the sky and
// a sky line names one: layer i + 1 shows names[i]. With first_faces, it receives
// the face that first shows each name (faces.size() for the sky's when no face
// names it).
std::vector<std::string> surface_layer_names(const std::vector<MapFace>& faces, const MapSurfaces& surfaces,
                                             std::vector<std::size_t>* first_faces = nullptr);

// A face of a mesh whose texture (face_texture) an edit changed: what it showed
// before and now.
struct FaceTextureChange {
    std::size_t face;
    std::string before;
    std::string now;
};

// True when surface_layer_names, which gave names and first_faces before the faces
// of changes changed their textures (and nothing else changed: no ceiling opened
// to the sky or closed), gives the same names and first faces now, known from the
// changes alone: no name's first face shows another now, and each face that shows
// another name now comes after that name's first face. False where that is not
// so: make the names again.
bool surface_layer_names_kept(const std::vector<std::string>& names, const std::vector<std::size_t>& first_faces,
                              const std::vector<FaceTextureChange>& changes);

// The layer of the sky's texture among the layers of names; 0 when the level shows
// no sky texture (no ceiling is the sky, or no sky line names one).
std::size_t sky_layer(const std::vector<std::string>& names, const MapSurfaces& surfaces);

// One SurfaceVertex for each vertex of the mesh of faces, built from map, for the
// layers of names; a face where the sky shows gets kHiddenLayer.
std::vector<SurfaceVertex> build_surface_vertices(const MapTables& map, const std::vector<MapFace>& faces,
                                                  const MapSurfaces& surfaces, const std::vector<std::string>& names);
// The same into vertices, which keeps its room: a level built again, or another one
// in its place, reuses the memory of the one before.
void build_surface_vertices(const MapTables& map, const std::vector<MapFace>& faces, const MapSurfaces& surfaces,
                            const std::vector<std::string>& names, std::vector<SurfaceVertex>& vertices);

// Bring vertices, build_surface_vertices's of mesh (built from map) for names, to
// what it gives now that the surfaces of the given sectors (slots, increasing)
// changed, in place: the vertices of their runs (mesh.sectors) are made again.
// Holds only when no ceiling opened to the sky or closed (the steps of the
// neighbours show the sky by it) and every name the faces show is among names
// (surface_layer_names of the surfaces now). changed receives the runs of vertices
// written, in increasing order, neighbours joined. True when a vertex's layer
// changed: the draw order (surface_draw_order) is then to be made again.
bool update_surface_vertices(const MapTables& map, const MapMesh& mesh, const MapSurfaces& surfaces,
                             const std::vector<std::string>& names, const std::vector<std::size_t>& sectors,
                             std::vector<SurfaceVertex>& vertices, std::vector<MapMeshRange>& changed);

// The indices of vertices (three a triangle, map_mesh order) sorted by layer, for
// drawing in runs of one texture: runs[l] is where layer l's indices lie (first and
// count, in indices), for every layer below layers; a vertex of a layer at or past
// layers counts as layer 0, and one of kHiddenLayer is left out. Within a run the
// triangles keep their order.
std::vector<std::uint32_t> surface_draw_order(const std::vector<SurfaceVertex>& vertices, std::size_t layers,
                                              std::vector<MapMeshRange>& runs);
// The same into order, which keeps its room.
void surface_draw_order(const std::vector<SurfaceVertex>& vertices, std::size_t layers,
                        std::vector<MapMeshRange>& runs, std::vector<std::uint32_t>& order);

// Where each sector's triangles lie in a draw order (surface_draw_order's, with its
// runs): within a layer's run the triangles keep the mesh's order, so those of one
// sector and layer are one piece. pieces[first[i]] to pieces[first[i + 1] - 1] are
// sector slot i's (first has one entry a slot of sectors, then one more), in
// increasing order of layer; sectors is the mesh's ranges by slot (MapMesh::sectors).
struct SurfacePiece {
    std::size_t layer;
    MapMeshRange indices;  // first and count, in indices of the draw order
};
struct SurfaceSectorPieces {
    std::vector<std::size_t> first;
    std::vector<SurfacePiece> pieces;
};
SurfaceSectorPieces surface_sector_pieces(const std::vector<std::uint32_t>& order,
                                          const std::vector<MapMeshRange>& runs,
                                          const std::vector<MapMeshRange>& sectors);

// Bring order, runs (surface_draw_order's of vertices before an edit, for the
// layers then: those added since come after them) and pieces (surface_sector_pieces's
// of them with sectors) to what they give of vertices now for layers, where only the
// vertices of the changed sectors (slots, increasing) may have moved between layers:
// each changed sector's entries taken out of the runs of its old layers and put in
// those of its new ones where the whole sort puts them, the other sectors' pieces
// moved with their entries, without a walk of the whole order. written receives the
// range of order that changed (to its end when its size changed). False, nothing
// changed, when pieces is not of sectors or there are fewer layers than runs: sort
// the order whole.
bool update_surface_draw_order(const std::vector<SurfaceVertex>& vertices, std::size_t layers,
                               const std::vector<MapMeshRange>& sectors, const std::vector<std::size_t>& changed,
                               std::vector<std::uint32_t>& order, std::vector<MapMeshRange>& runs,
                               SurfaceSectorPieces& pieces, MapMeshRange& written);

// The missing-texture pattern: size x size RGB pixels of magenta and black checks of
// check pixels, magenta in the corner.
std::vector<unsigned char> missing_texture_pixels(int size, int check);
