/*
 * Backs a texture picker with three independent functions that share no state. One lists folders
 * into a single name list, one gives the keys a kind of line takes, and one averages blocks of
 * pixels into a small RGBA copy. File system errors shorten the listing instead of throwing.
 */
#include "core/texture_catalog.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

std::vector<std::string> texture_catalog(const std::vector<std::string>& folders)
{
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const std::string& folder : folders) {
        std::vector<std::string> here;
        std::error_code error;
        std::filesystem::directory_iterator it(folder, error);
        // A successful increment clears error, so a failed is_regular_file skips only its own
        // entry, while a failed open or increment ends this folder.
        for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
            const std::filesystem::path& path = it->path();
            if (path.extension() != ".png" || !it->is_regular_file(error))
                continue;
            const std::string name = path.stem().string();
            if (is_texture_name(name) && !seen.count(name))
                here.push_back(name);
        }
        // Directory iteration has no specified order, so sorting each folder separately makes the
        // result repeatable and keeps folder precedence.
        std::sort(here.begin(), here.end());
        for (const std::string& name : here)
            seen.insert(name);
        names.insert(names.end(), here.begin(), here.end());
    }
    return names;
}

std::vector<std::string> texture_keys(FieldLine line)
{
    if (line == FieldLine::sector)
        return {"floor", "ceiling"};
    return {"texture", "upper", "lower"};
}

Thumbnail shrink_to_thumbnail(const TextureImage& image, int most)
{
    Thumbnail thumb;
    if (!image.pixels || image.width <= 0 || image.height <= 0 || image.channels != 4 || most <= 0)
        return thumb;
    const int longer = std::max(image.width, image.height);
    // Rounded up so the longer side never exceeds most: 96 x 64 with most 48 gives (96 + 47) / 48
    // = 2, hence 48 x 32.
    const int factor = (longer + most - 1) / most;  // image texels a thumbnail texel spans, each way
    // A thin image could divide to 0: 200 x 2 has factor 5, and 2 / 5 is raised to 1.
    thumb.width = std::max(1, image.width / factor);
    thumb.height = std::max(1, image.height / factor);
    thumb.rgba.resize(static_cast<std::size_t>(thumb.width) * thumb.height * 4);
    const unsigned char* pixels = image.pixels.get();
    for (int y = 0; y < thumb.height; ++y)
        for (int x = 0; x < thumb.width; ++x) {
            unsigned long sum[4] = {0, 0, 0, 0};
            unsigned long count = 0;
            // The bounds stop at the image's edge, as a block can be larger than a thin side.
            for (int sy = y * factor; sy < std::min(image.height, (y + 1) * factor); ++sy)
                for (int sx = x * factor; sx < std::min(image.width, (x + 1) * factor); ++sx) {
                    const unsigned char* p = pixels + (static_cast<std::size_t>(sy) * image.width + sx) * 4;
                    for (int c = 0; c < 4; ++c)
                        sum[c] += p[c];
                    ++count;
                }
            unsigned char* out = thumb.rgba.data() + (static_cast<std::size_t>(y) * thumb.width + x) * 4;
            // Adding half of count rounds to nearest: a sum of 7 over 4 texels gives 2, not 1.
            for (int c = 0; c < 4; ++c)
                out[c] = static_cast<unsigned char>((sum[c] + count / 2) / count);
        }
    return thumb;
}
