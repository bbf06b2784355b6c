// Doom-format WADs made by the tests from structs: the map lumps, the palette, flats,
// patches and texture definitions, as the game's formats lay them out.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "wad_file.h"

namespace test_wad {

inline void put16(std::string& out, int v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& out, std::int64_t v)
{
    for (int k = 0; k < 4; ++k)
        out += static_cast<char>((v >> (8 * k)) & 0xFF);
}
inline void put_name(std::string& out, const std::string& name)
{
    std::string n = name.substr(0, 8);
    n.resize(8, '\0');
    out += n;
}

struct Vertex {
    int x, y;
};
struct Line {
    int v1, v2, flags, special, tag, right, left;  // left -1 for none
};
struct Side {
    int x_offset, y_offset;
    std::string upper, lower, middle;
    int sector;
};
struct Sector {
    int floor, ceiling;
    std::string floor_flat, ceiling_flat;
    int light, special, tag;
};
struct Thing {
    int x, y, angle, type, flags;
};

struct Map {
    std::string name;
    std::vector<Vertex> vertices;
    std::vector<Line> lines;
    std::vector<Side> sides;
    std::vector<Sector> sectors;
    std::vector<Thing> things;

    // The map's marker and lumps, in the order the game writes them.
    std::vector<std::pair<std::string, std::string>> lumps() const
    {
        std::string t, l, s, v, sec;
        for (const Thing& x : things) {
            put16(t, x.x), put16(t, x.y), put16(t, x.angle), put16(t, x.type), put16(t, x.flags);
        }
        for (const Line& x : lines) {
            put16(l, x.v1), put16(l, x.v2), put16(l, x.flags), put16(l, x.special), put16(l, x.tag);
            put16(l, x.right), put16(l, x.left < 0 ? 0xFFFF : x.left);
        }
        for (const Side& x : sides) {
            put16(s, x.x_offset), put16(s, x.y_offset), put_name(s, x.upper), put_name(s, x.lower),
                put_name(s, x.middle), put16(s, x.sector);
        }
        for (const Vertex& x : vertices) {
            put16(v, x.x), put16(v, x.y);
        }
        for (const Sector& x : sectors) {
            put16(sec, x.floor), put16(sec, x.ceiling), put_name(sec, x.floor_flat), put_name(sec, x.ceiling_flat);
            put16(sec, x.light), put16(sec, x.special), put16(sec, x.tag);
        }
        return {{name, ""}, {"THINGS", t}, {"LINEDEFS", l}, {"SIDEDEFS", s}, {"VERTEXES", v}, {"SECTORS", sec}};
    }
};

// A patch of width x height texels, every one palette index colour.
inline std::string solid_patch(int width, int height, int colour)
{
    std::string p;
    put16(p, width), put16(p, height), put16(p, 0), put16(p, 0);
    const int header = 8 + 4 * width;
    const int column = 4 + height + 1;  // one post: top, length, pad, texels, pad; then 255
    for (int x = 0; x < width; ++x)
        put32(p, header + x * column);
    for (int x = 0; x < width; ++x) {
        p += static_cast<char>(0), p += static_cast<char>(height), p += static_cast<char>(0);
        p += std::string(height, static_cast<char>(colour));
        p += static_cast<char>(0);
        p += static_cast<char>(0xFF);
    }
    return p;
}

// A wall texture of one patch at the origin.
struct Texture {
    std::string name;
    int width, height;
    int patch;  // index into PNAMES
};

// PLAYPAL (colour i is (i, 255 - i, 7)), the flats between F_START and F_END (each
// 64 x 64 of one index), PNAMES and the patches, and TEXTURE1.
inline std::vector<std::pair<std::string, std::string>> texture_lumps(
    const std::vector<std::pair<std::string, int>>& flats, const std::vector<std::pair<std::string, std::string>>& patches,
    const std::vector<Texture>& textures)
{
    std::vector<std::pair<std::string, std::string>> lumps;
    std::string palette;
    for (int i = 0; i < 256; ++i)
        palette += static_cast<char>(i), palette += static_cast<char>(255 - i), palette += static_cast<char>(7);
    lumps.push_back({"PLAYPAL", palette});
    lumps.push_back({"F_START", ""});
    for (const auto& [name, colour] : flats)
        lumps.push_back({name, std::string(64 * 64, static_cast<char>(colour))});
    lumps.push_back({"F_END", ""});
    std::string pnames;
    put32(pnames, static_cast<std::int64_t>(patches.size()));
    for (const auto& [name, bytes] : patches)
        put_name(pnames, name);
    lumps.push_back({"PNAMES", pnames});
    lumps.push_back({"P_START", ""});
    for (const auto& patch : patches)
        lumps.push_back(patch);
    lumps.push_back({"P_END", ""});
    std::string t;
    put32(t, static_cast<std::int64_t>(textures.size()));
    std::size_t at = 4 + 4 * textures.size();
    for (std::size_t i = 0; i < textures.size(); ++i) {
        put32(t, static_cast<std::int64_t>(at));
        at += 22 + 10;
    }
    for (const Texture& x : textures) {
        put_name(t, x.name);
        put32(t, 0);
        put16(t, x.width), put16(t, x.height);
        put32(t, 0);
        put16(t, 1);
        put16(t, 0), put16(t, 0), put16(t, x.patch), put16(t, 1), put16(t, 0);
    }
    lumps.push_back({"TEXTURE1", t});
    return lumps;
}

}  // namespace test_wad
