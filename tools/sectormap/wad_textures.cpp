// A WAD's flats and wall textures, decoded through its palette and written as PNG.
#include "wad_textures.h"

#include "core/file_write.h"

#include <stb/stb_image_write.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

namespace {

constexpr std::size_t kPaletteBytes = 256 * 3;     // one palette: 256 RGB triples
constexpr int kFlatSide = 64;                       // texels; a flat is square
constexpr std::size_t kFlatBytes = kFlatSide * kFlatSide;
constexpr std::size_t kTextureHeaderBytes = 22;     // name, masked, width, height, column directory, patch count
constexpr std::size_t kTexturePatchBytes = 10;      // origin x, origin y, patch, step direction, colour map
constexpr std::size_t kPictureHeaderBytes = 8;      // width, height, left offset, top offset
constexpr std::size_t kNameBytes = 8;
constexpr unsigned char kEndOfColumn = 255;         // a post's start row that ends its column
// The most posts a column is read with: past this it is damaged (a column of a
// texture of the largest height needs no more), and reading on would only cost time.
constexpr std::size_t kMaxPostsInColumn = kMaxWadTextureSide;
constexpr int kRgba = 4;                            // channels of a wall texture's image
constexpr int kRgb = 3;                             // channels of a flat's image

bool same_name(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        if (upper(a[i]) != upper(b[i]))
            return false;
    }
    return true;
}

// Whether the 8-byte, NUL-padded name at offset at of bytes is name, without regard
// to case; read in place, as a search over every entry does.
bool name_at_is(std::string_view bytes, std::size_t at, std::string_view name)
{
    if (name.size() > kNameBytes)
        return false;
    if (name.size() < kNameBytes && bytes[at + name.size()] != '\0')
        return false;
    return same_name(bytes.substr(at, name.size()), name);
}

std::string bytes_of(std::size_t size)
{
    return std::to_string(size) + (size == 1 ? " byte" : " bytes");
}

// An image being composed: width x height texels of channels bytes, rows from the top.
struct Canvas {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<unsigned char> texels;

    Canvas(int w, int h, int c)
        : width(w), height(h), channels(c),
          texels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * static_cast<std::size_t>(c), 0)
    {
    }
    // Texel (x, y) as the palette's colour index, opaque.
    void put(int x, int y, std::string_view palette, unsigned char index)
    {
        unsigned char* texel = &texels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                        static_cast<std::size_t>(x)) * static_cast<std::size_t>(channels)];
        std::memcpy(texel, palette.data() + std::size_t{index} * 3, 3);
        if (channels == kRgba)
            texel[3] = 255;
    }
};

void append_png(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

//
// write_png
// The canvas as a PNG file at path, written whole through a temporary. "" or why not.
//
std::string write_png(const Canvas& canvas, const std::string& path)
{
    std::string png;
    if (!stbi_write_png_to_func(append_png, &png, canvas.width, canvas.height, canvas.channels, canvas.texels.data(),
                                canvas.width * canvas.channels))
        return "cannot encode " + path + " as PNG";
    if (const int failure = write_file(path, png); failure != 0)
        return "cannot write " + path + ": " + std::strerror(failure);
    return "";
}

// Whether lump index lies between flat markers (F_START or FF_START, then F_END or FF_END).
std::vector<bool> flat_lumps(const Wad& wad)
{
    std::vector<bool> flat(wad.lumps.size(), false);
    bool inside = false;
    for (std::size_t i = 0; i < wad.lumps.size(); ++i) {
        const std::string& name = wad.lumps[i].name;
        if (name == "F_START" || name == "FF_START")
            inside = true;
        else if (name == "F_END" || name == "FF_END")
            inside = false;
        else
            flat[i] = inside;
    }
    return flat;
}

// The last lump named name (without regard to case) whose place among the flat
// markers is in_flats, or wad.lumps.size(): the one the game takes.
std::size_t find_last(const Wad& wad, const std::vector<bool>& flat, std::string_view name, bool in_flats)
{
    for (std::size_t i = wad.lumps.size(); i-- > 0;)
        if (flat[i] == in_flats && same_name(wad.lumps[i].name, name))
            return i;
    return wad.lumps.size();
}

// The last lump named name, the one the game takes, or wad.lumps.size().
std::size_t find_last_lump(const Wad& wad, std::string_view name)
{
    for (std::size_t i = wad.lumps.size(); i-- > 0;)
        if (wad.lumps[i].name == name)
            return i;
    return wad.lumps.size();
}

// One entry of TEXTURE1 or TEXTURE2 whose header lies within its lump.
struct TextureEntry {
    std::string name;             // as the entry spells it
    const char* lump = "";        // "TEXTURE1" or "TEXTURE2"
    std::size_t index = 0;        // in that lump's list
    std::string_view bytes;       // from the entry's first byte to the end of its lump
    int width = 0;
    int height = 0;

    std::string where() const { return name + " (" + lump + " entry " + std::to_string(index) + ")"; }
    bool sized() const { return width >= 1 && width <= kMaxWadTextureSide && height >= 1 && height <= kMaxWadTextureSide; }
};

//
// texture_entries
// Every entry of TEXTURE1, then TEXTURE2, whose header fits its lump; only those
// named only (without regard to case) when it is given. What does not fit is told
// in warnings, when given.
//
std::vector<TextureEntry> texture_entries(const Wad& wad, std::vector<std::string>* warnings,
                                          std::optional<std::string_view> only = std::nullopt)
{
    std::vector<TextureEntry> entries;
    for (const char* lump_name : {"TEXTURE1", "TEXTURE2"}) {
        const std::size_t lump = find_last_lump(wad, lump_name);
        if (lump == wad.lumps.size())
            continue;
        const std::string_view bytes = lump_bytes(wad, lump);
        const std::string lump_size = bytes_of(bytes.size());
        if (bytes.size() < 4) {
            if (warnings)
                warnings->push_back(std::string(lump_name) + " (" + lump_size + ") is too short for its count of textures");
            continue;
        }
        const std::int32_t count = read_i32(bytes, 0);
        std::size_t fitting = (bytes.size() - 4) / 4;
        if (count < 0 || static_cast<std::size_t>(count) > fitting) {
            if (warnings)
                warnings->push_back(std::string(lump_name) + ": its count of textures (" + std::to_string(count) +
                                    ") reaches past the lump (" + lump_size + "); the " +
                                    std::to_string(count < 0 ? 0 : fitting) + " that fit are read");
            if (count < 0)
                fitting = 0;
        } else {
            fitting = static_cast<std::size_t>(count);
        }
        for (std::size_t i = 0; i < fitting; ++i) {
            const std::int32_t offset = read_i32(bytes, 4 + 4 * i);
            if (offset < 0 || static_cast<std::size_t>(offset) > bytes.size() ||
                bytes.size() - static_cast<std::size_t>(offset) < kTextureHeaderBytes) {
                if (warnings)
                    warnings->push_back(std::string(lump_name) + " entry " + std::to_string(i) + ": its offset (" +
                                        std::to_string(offset) + ") reaches past the lump (" + lump_size + ")");
                continue;
            }
            if (only && !name_at_is(bytes, static_cast<std::size_t>(offset), *only))
                continue;
            TextureEntry entry;
            entry.bytes = bytes.substr(static_cast<std::size_t>(offset));
            entry.name = read_lump_name(entry.bytes, 0);
            entry.lump = lump_name;
            entry.index = i;
            entry.width = read_i16(entry.bytes, 12);
            entry.height = read_i16(entry.bytes, 14);
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

// The entry the game takes for name: the first of that name with a size in range,
// else the first of that name, else none.
const TextureEntry* find_texture(const std::vector<TextureEntry>& entries, std::string_view name)
{
    const TextureEntry* first = nullptr;
    for (const TextureEntry& entry : entries) {
        if (!same_name(entry.name, name))
            continue;
        if (entry.sized())
            return &entry;
        if (!first)
            first = &entry;
    }
    return first;
}

// What the composition of wall textures shares: the palette, the patch names and
// where the lumps are.
struct Patches {
    const Wad& wad;
    std::string_view palette;
    std::vector<bool> flat;
    std::vector<std::string> names;  // PNAMES, the entries that fit
    bool have_pnames = false;
};

//
// draw_patch
// The picture lump index drawn into canvas with its top left at (x0, y0), clipped
// to the canvas; columns outside the canvas are not read. Columns whose offset or
// posts do not lie within the lump, or that have more than kMaxPostsInColumn posts,
// are left out, and told in warnings with where (the texture and the patch).
//
void draw_patch(const Patches& patches, std::size_t index, int x0, int y0, Canvas& canvas, const std::string& where,
                std::vector<std::string>& warnings)
{
    const std::string_view bytes = lump_bytes(patches.wad, index);
    const std::string lump_size = bytes_of(bytes.size());
    if (bytes.size() < kPictureHeaderBytes) {
        warnings.push_back(where + " is too short for a picture's header (" + lump_size + ")");
        return;
    }
    const int width = read_i16(bytes, 0);
    const int height = read_i16(bytes, 2);
    if (width < 1 || width > kMaxWadTextureSide || height < 1 || height > kMaxWadTextureSide) {
        warnings.push_back(where + ": its size " + std::to_string(width) + " x " + std::to_string(height) +
                           " is not 1 to " + std::to_string(kMaxWadTextureSide) + " texels a side");
        return;
    }
    const std::size_t columns = static_cast<std::size_t>(width);
    if ((bytes.size() - kPictureHeaderBytes) / 4 < columns) {
        warnings.push_back(where + ": its " + std::to_string(columns) + " column offsets reach past its lump (" +
                           lump_size + ")");
        return;
    }
    // Posts: a start row, a length, an unused byte, the indices, an unused byte;
    // 255 ends the column. A start row no greater than the last one's is relative to
    // it, as in the tall patches of the field; in others rows only grow. The column
    // at offset is walked, each post given to visit (its top row, the offset of its
    // first index, its length); "" when it ends within the lump, else what is wrong.
    const auto walk = [&bytes, &lump_size](std::size_t column, std::size_t at, const auto& visit) -> std::string {
        const std::string column_name = "column " + std::to_string(column);
        long long last_top = -1;
        for (std::size_t posts = 0;; ++posts) {
            if (at >= bytes.size())
                return column_name + "'s posts run past the end of its lump (" + lump_size + ")";
            const unsigned char delta = static_cast<unsigned char>(bytes[at]);
            if (delta == kEndOfColumn)
                return "";
            if (posts == kMaxPostsInColumn)
                return column_name + " has more than " + std::to_string(kMaxPostsInColumn) + " posts";
            if (bytes.size() - at < 3 || bytes.size() - at - 3 < static_cast<unsigned char>(bytes[at + 1]))
                return column_name + "'s post at byte " + std::to_string(at) + " reaches past its lump (" + lump_size +
                       ")";
            const std::size_t length = static_cast<unsigned char>(bytes[at + 1]);
            const long long top = delta <= last_top ? last_top + delta : delta;
            visit(top, at + 3, length);
            last_top = top;
            at += 4 + length;
        }
    };
    std::string first_fault;
    std::size_t faults = 0;
    for (std::size_t column = 0; column < columns; ++column) {
        // Only the columns that fall within the canvas are read.
        const long long x = x0 + static_cast<long long>(column);
        if (x < 0 || x >= canvas.width)
            continue;
        const std::int32_t offset = read_i32(bytes, kPictureHeaderBytes + 4 * column);
        std::string fault;
        if (offset < 0 || static_cast<std::size_t>(offset) >= bytes.size())
            fault = "column " + std::to_string(column) + " points past its lump (offset " + std::to_string(offset) +
                    ", " + lump_size + ")";
        else
            fault = walk(column, static_cast<std::size_t>(offset), [](long long, std::size_t, std::size_t) {});
        if (!fault.empty()) {
            if (faults++ == 0)
                first_fault = fault;
            continue;
        }
        walk(column, static_cast<std::size_t>(offset), [&](long long top, std::size_t at, std::size_t length) {
            for (std::size_t i = 0; i < length; ++i) {
                const long long y = y0 + top + static_cast<long long>(i);
                if (y >= 0 && y < canvas.height)
                    canvas.put(static_cast<int>(x), static_cast<int>(y), patches.palette,
                               static_cast<unsigned char>(bytes[at + i]));
            }
        });
    }
    if (faults > 0)
        warnings.push_back(where + ": " + first_fault + "; " + std::to_string(faults) + " of its " +
                           std::to_string(columns) + " columns left out");
}

//
// compose_wall
// The texture of entry, its patches drawn in order onto a transparent canvas of its
// size, which the caller has checked. A patch that cannot be found, or whose place
// does not fit the entry's lump, is left out and told in warnings.
//
Canvas compose_wall(const Patches& patches, const TextureEntry& entry, std::vector<std::string>& warnings)
{
    Canvas canvas(entry.width, entry.height, kRgba);
    const std::string texture = "wall texture " + entry.where();
    const std::int16_t count = read_i16(entry.bytes, 20);
    const std::size_t fitting = (entry.bytes.size() - kTextureHeaderBytes) / kTexturePatchBytes;
    std::size_t used = count < 0 ? 0 : static_cast<std::size_t>(count);
    if (count < 0 || used > fitting) {
        used = count < 0 ? 0 : fitting;
        warnings.push_back(texture + ": its count of patches (" + std::to_string(count) + ") reaches past " +
                           entry.lump + " (" + bytes_of(entry.bytes.size()) + " from the entry on); the " +
                           std::to_string(used) + " that fit are drawn");
    }
    for (std::size_t i = 0; i < used; ++i) {
        const std::size_t at = kTextureHeaderBytes + i * kTexturePatchBytes;
        const int x = read_i16(entry.bytes, at);
        const int y = read_i16(entry.bytes, at + 2);
        const int name_index = read_i16(entry.bytes, at + 4);
        const std::string patch = texture + ": patch " + std::to_string(i);
        if (!patches.have_pnames) {
            warnings.push_back(patch + " names PNAMES entry " + std::to_string(name_index) + ", but the WAD has no PNAMES");
            continue;
        }
        if (name_index < 0 || static_cast<std::size_t>(name_index) >= patches.names.size()) {
            warnings.push_back(patch + " names PNAMES entry " + std::to_string(name_index) + ", past its " +
                               std::to_string(patches.names.size()) + " names");
            continue;
        }
        const std::string& name = patches.names[static_cast<std::size_t>(name_index)];
        const std::size_t lump = find_last(patches.wad, patches.flat, name, false);
        if (lump == patches.wad.lumps.size()) {
            warnings.push_back(patch + " (PNAMES entry " + std::to_string(name_index) + ", " + name +
                               ") is a lump the WAD does not have");
            continue;
        }
        draw_patch(patches, lump, x, y, canvas,
                   patch + " (" + name + ", lump " + std::to_string(lump) + ")", warnings);
    }
    return canvas;
}

//
// read_patch_names
// PNAMES's names, those that fit its lump; what does not fit told in warnings.
//
void read_patch_names(Patches& patches, std::vector<std::string>& warnings)
{
    const std::size_t lump = find_last_lump(patches.wad, "PNAMES");
    if (lump == patches.wad.lumps.size())
        return;
    patches.have_pnames = true;
    const std::string_view bytes = lump_bytes(patches.wad, lump);
    if (bytes.size() < 4) {
        warnings.push_back("PNAMES (" + bytes_of(bytes.size()) + ") is too short for its count of names");
        return;
    }
    const std::int32_t count = read_i32(bytes, 0);
    const std::size_t fitting = (bytes.size() - 4) / kNameBytes;
    std::size_t used = count < 0 ? 0 : static_cast<std::size_t>(count);
    if (count < 0 || used > fitting) {
        used = count < 0 ? 0 : fitting;
        warnings.push_back("PNAMES: its count of names (" + std::to_string(count) + ") reaches past the lump (" +
                           bytes_of(bytes.size()) + "); the " + std::to_string(used) + " that fit are read");
    }
    patches.names.reserve(used);
    for (std::size_t i = 0; i < used; ++i)
        patches.names.push_back(read_lump_name(bytes, 4 + i * kNameBytes));
}

// The names to write: each once, "-" and "" passed over.
std::vector<std::string> named(const std::vector<std::string>& names)
{
    std::vector<std::string> kept;
    std::set<std::string> seen;
    for (const std::string& name : names)
        if (!name.empty() && name != "-" && seen.insert(texture_field_name(name)).second)
            kept.push_back(name);
    return kept;
}

}  // namespace

//
// export_wad_textures
// Decode each named flat and compose each named wall texture, and write them.
//
bool export_wad_textures(const Wad& wad, const std::vector<std::string>& flats,
                         const std::vector<std::string>& walls, const std::string& dir,
                         std::vector<std::string>& warnings, std::string& error)
{
    const std::size_t playpal = find_last_lump(wad, "PLAYPAL");
    if (playpal == wad.lumps.size()) {
        error = "the WAD has no PLAYPAL, the palette its flats and wall textures are drawn in";
        return false;
    }
    const std::string_view palette = lump_bytes(wad, playpal).substr(0, kPaletteBytes);
    if (palette.size() < kPaletteBytes) {
        error = "PLAYPAL (lump " + std::to_string(playpal) + ", " + bytes_of(wad.lumps[playpal].size) +
                ") is shorter than a palette (" + bytes_of(kPaletteBytes) + ")";
        return false;
    }
    std::error_code made;
    std::filesystem::create_directories(dir, made);
    if (made) {
        error = "cannot make the folder " + dir + ": " + made.message();
        return false;
    }
    const auto path_of = [&dir](const std::string& name) { return dir + "/" + texture_field_name(name) + ".png"; };

    Patches patches{wad, palette, flat_lumps(wad), {}, false};
    std::set<std::string> flat_files;  // the field names flats were written as
    for (const std::string& name : named(flats)) {
        const std::size_t lump = find_last(wad, patches.flat, name, true);
        if (lump == wad.lumps.size()) {
            warnings.push_back("flat " + name + ": the WAD has no flat of that name between F_START and F_END");
            continue;
        }
        const std::string_view bytes = lump_bytes(wad, lump);
        if (bytes.size() < kFlatBytes) {
            warnings.push_back("flat " + name + " (lump " + std::to_string(lump) + ", " + bytes_of(bytes.size()) +
                               ") is shorter than a flat of " + std::to_string(kFlatSide) + " x " +
                               std::to_string(kFlatSide) + " (" + bytes_of(kFlatBytes) + ")");
            continue;
        }
        Canvas canvas(kFlatSide, kFlatSide, kRgb);
        for (int y = 0; y < kFlatSide; ++y)
            for (int x = 0; x < kFlatSide; ++x)
                canvas.put(x, y, palette, static_cast<unsigned char>(bytes[static_cast<std::size_t>(y * kFlatSide + x)]));
        if (error = write_png(canvas, path_of(name)); !error.empty())
            return false;
        flat_files.insert(texture_field_name(name));
    }

    const std::vector<std::string> wanted = named(walls);
    if (wanted.empty())
        return true;
    read_patch_names(patches, warnings);
    const std::vector<TextureEntry> entries = texture_entries(wad, &warnings);
    for (const std::string& name : wanted) {
        const TextureEntry* entry = find_texture(entries, name);
        if (!entry) {
            warnings.push_back("wall texture " + name + ": no entry of TEXTURE1 or TEXTURE2 defines it");
            continue;
        }
        if (!entry->sized()) {
            warnings.push_back("wall texture " + entry->where() + ": its size " + std::to_string(entry->width) + " x " +
                               std::to_string(entry->height) + " is not 1 to " +
                               std::to_string(kMaxWadTextureSide) + " texels a side");
            continue;
        }
        if (flat_files.count(texture_field_name(name))) {
            warnings.push_back("wall texture " + entry->where() + ": its file " + texture_field_name(name) +
                               ".png holds the flat of that name, written first; the wall texture is not written");
            continue;
        }
        if (error = write_png(compose_wall(patches, *entry, warnings), path_of(name)); !error.empty())
            return false;
    }
    return true;
}

std::optional<std::pair<int, int>> wad_wall_texture_size(const Wad& wad, std::string_view name)
{
    const std::vector<TextureEntry> entries = texture_entries(wad, nullptr, name);
    const TextureEntry* entry = find_texture(entries, name);
    if (!entry || !entry->sized())
        return std::nullopt;
    return std::make_pair(entry->width, entry->height);
}
