// The textures a map can name, as the editors offer them by sight: every NAME.png
// in the map's texture folders (texture_folders), the map's own folder first and
// the palette last, and each image shrunk to a thumbnail.
//
// Plain C++; no GL, no window.
#pragma once

#include <string>
#include <vector>

#include "core/map_surfaces.h"
#include "core/texture_image.h"

// Texels a side of the largest thumbnail.
constexpr int kThumbnailSize = 48;

// The names of the textures folders hold: the files NAME.png of each folder, in
// the order of folders and by name within one, NAME a texture name
// (is_texture_name). A name that an earlier folder holds is given once, at that
// folder, as find_texture would find it. A folder that cannot be listed gives none.
std::vector<std::string> texture_catalog(const std::vector<std::string>& folders);

// The keys of a line's textures, in the order the panels show them: a sector's
// "floor" and "ceiling"; a wall's "texture", "upper" and "lower".
std::vector<std::string> texture_keys(FieldLine line);

// An image shrunk for the panel: RGBA, rows as the image had them.
struct Thumbnail {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
};

// image (decoded with 4 channels) shrunk to fit most x most texels, keeping its
// shape; each texel the mean of the image's texels it covers. An image that fits
// already is copied as it is. An empty image gives an empty thumbnail.
Thumbnail shrink_to_thumbnail(const TextureImage& image, int most = kThumbnailSize);
