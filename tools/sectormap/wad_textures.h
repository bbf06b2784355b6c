// A WAD's flats and wall textures written as PNG images for a level's textures/.
//
// A flat is 64 x 64 palette indices, row by row, between the markers F_START (or
// FF_START) and F_END (or FF_END); it goes through the first palette of PLAYPAL
// (256 RGB triples) and is written as RGB. A wall texture is composed as TEXTURE1
// and TEXTURE2 define it (a size and a list of patches, each placed at an origin
// and named by its index into PNAMES); a patch is a picture lump: its width and
// height, then an offset for each column, each column a run of posts (a start row,
// a length, the indices) ending at 255. Texels no patch covers stay transparent, so
// a wall texture is written as RGBA.
//
// Everything is read from the WAD's bytes as outside input: each count, offset,
// size and post is checked against its lump before it is used, and a texture may
// be at most kMaxWadTextureSide texels on a side (the viewer's own limit).
// Depends on the WAD reader (wad_file.h), stb_image_write and the writer of whole
// files (src/core/file_write.h); plain C++, no GL.
#pragma once

#include "wad_file.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The longest side, in texels, of a texture written or a patch read; the viewer
// takes images of up to 8192 x 8192.
constexpr int kMaxWadTextureSide = 8192;

// Every named flat and wall texture (WAD names, as the map's sectors and sides name
// them; "-" and "" name none and are passed over, a name given twice is written
// once; names are matched without regard to case) written as DIR/NAME.png, NAME
// being texture_field_name(name): flats through the WAD's palette (PLAYPAL's
// first), wall textures composed from their patches (PNAMES, TEXTURE1, and TEXTURE2
// where present), texels no patch covers transparent (alpha 0). DIR is made when
// it is not there. Each file is written whole through a temporary and a rename.
// Warnings, each naming the texture and the lump and the index at fault, for: a name
// the WAD does not have (nothing written for it), a TEXTURE1/2 or PNAMES whose count
// or offsets reach past the lump (the entries that fit are read), a texture entry
// that reaches past its lump or whose size is not 1 to kMaxWadTextureSide (not
// written), a patch the WAD does not have or whose header, size or columns (those
// that fall within the texture) do not fit its lump (the texture written without
// that patch or those columns), a flat
// shorter than 64 x 64, a wall texture whose file would be a named flat's (the
// game keeps the two apart, as the flat STEP1 and the wall texture STEP1; the flat's
// file is kept). Returns true then. False, with error, only when nothing
// sensible can be written: no PLAYPAL (or one shorter than a palette), DIR cannot be
// made, a file cannot be written; files written before a failed one stay.
bool export_wad_textures(const Wad& wad, const std::vector<std::string>& flats,
                         const std::vector<std::string>& walls, const std::string& dir,
                         std::vector<std::string>& warnings, std::string& error);

// A wall texture's size in texels (width, height) as TEXTURE1/2 define it (for the
// pegging of its faces), if an entry of that name (without regard to case) is there
// whole with a size of 1 to kMaxWadTextureSide; the first such in TEXTURE1, then
// TEXTURE2. Each call looks through the WAD afresh (tens of microseconds for
// Freedoom's): ask once for each name.
std::optional<std::pair<int, int>> wad_wall_texture_size(const Wad& wad, std::string_view name);
