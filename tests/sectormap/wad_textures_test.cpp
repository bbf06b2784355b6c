// A WAD's flats and wall textures written as PNG: a small WAD of the test's own
// decoded texel by texel, damaged WADs warned about or refused without a crash, and
// every texture of freedoom2's MAP01 written as the viewer reads it.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/texture_image.h"
#include "support/scratch_dir.h"
#include "support/wad_builder.h"
#include "wad_file.h"
#include "wad_textures.h"

namespace {

using W = WadBuilder;

// The test's palette: every index a colour of its own.
struct Rgba {
    // Channels are int rather than bytes so that failed comparisons print them as numbers, not
    // characters.
    int r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
// GoogleTest finds this through argument-dependent lookup and prints colours with it; without it a
// failed EXPECT_EQ would show raw bytes.
std::ostream& operator<<(std::ostream& out, const Rgba& c)
{
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}
// Red equals the index, so no two indices share a colour and a wrong texel shows which index was
// drawn. Index 10 gives (10, 20, 245, 255), and index 200 gives (200, 144, 55, 255) because 400
// wraps to 144.
Rgba colour(int index) { return {index, (index * 2) & 255, 255 - index, 255}; }
// Comparisons cover all four channels, so a gap must be black as well as transparent to match
// this.
constexpr Rgba kClear{0, 0, 0, 0};

// The result is 1536 bytes: 256 colours of three bytes, then a second palette of 768 bytes in one
// grey that colour() never gives, so drawing from the wrong palette fails the comparisons.
std::string playpal()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        const Rgba c = colour(i);
        // Alpha is left out, since a palette entry is three bytes: red, green, blue.
        bytes += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
    }
    // A second palette, as PLAYPAL has fourteen: only the first is the one drawn in.
    return bytes + std::string(768, '\x7f');
}

// The flat's pattern: distinct along x and y, so a flat read by columns shows.
int flat_index(int x, int y) { return (x + 3 * y) & 255; }

std::string flat()
{
    std::string bytes;
    // Rows are the outer loop, so texel (x, y) is byte 64 * y + x of 4096. The largest index is 63
    // + 3 * 63 = 252, so the mask in flat_index changes nothing at this size.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            bytes += static_cast<char>(flat_index(x, y));
    return bytes;
}

// A vertical run of opaque texels. Its top and its count are each written as a single byte, so a
// post holds at most 255 texels and its top must stay below 255, the value that ends a column.
struct Post {
    // The byte as stored, not necessarily the row: in a tall patch, a top no greater than the
    // previous post's is added to that post's row.
    int top;
    std::vector<int> indices;
};
using Column = std::vector<Post>;

// A picture lump: its size and offsets, then each column's posts ending at 255.
std::string picture(int height, const std::vector<Column>& columns)
{
    // Offsets count from the start of the lump, so column data begins after the 8-byte header and
    // one 4-byte offset per column: byte 24 for the four columns of PATCHA.
    const std::size_t table = 8 + 4 * columns.size();
    std::string data;
    std::string offsets;
    for (const Column& column : columns) {
        // Taken before the column's own bytes are appended, so it points at the column's first
        // post. PATCHA's columns are 8 bytes long and start at 24, 32, 40 and 48, which makes its
        // lump 56 bytes; the damage cases below rely on these numbers.
        offsets += W::i32(static_cast<long long>(table + data.size()));
        for (const Post& post : column) {
            data += static_cast<char>(post.top);
            data += static_cast<char>(post.indices.size());
            // The format puts one unused byte before a post's texels and another after them.
            // Leaving either out would shift where the next post is read.
            data += '\0';
            for (const int i : post.indices)
                data += static_cast<char>(i);
            data += '\0';
        }
        // Written even when the column has no posts, since this byte is what stops a reader
        // walking from post to post.
        data += '\xff';
    }
    return W::i16(static_cast<int>(columns.size())) + W::i16(height) + W::i16(0) + W::i16(0) + offsets + data;
}

// One post from row 0 covering the full height, so the column has no holes.
Column solid(int height, int index) { return {{0, std::vector<int>(static_cast<std::size_t>(height), index)}}; }

constexpr int kA = 10;  // PATCHA's colour index
constexpr int kB = 20;  // PATCHB's

// PATCHA: 4 x 3, solid. PATCHB: 3 x 4, its middle column with a hole in its row 1.
std::string patch_a() { return picture(3, {solid(3, kA), solid(3, kA), solid(3, kA), solid(3, kA)}); }
std::string patch_b()
{
    // The middle column's posts cover row 0 and rows 2 to 3. Nothing covers row 1, so whatever was
    // drawn earlier shows through there.
    return picture(4, {solid(4, kB), {{0, {kB}}, {2, {kB, kB}}}, solid(4, kB)});
}
// TALLP: one column of 300 rows, its third post placed relative to the second (a
// start row no greater than the last), as tall patches do.
std::string patch_tall() { return picture(300, {{{0, {1}}, {254, {2}}, {10, {3}}}}); }

struct Placed {
    // The origin may be negative or lie near the far edge, in which case the patch is cut by the
    // texture's bounds.
    int x, y, patch;  // origin; index into PNAMES
};
struct Entry {
    std::string name;
    int width, height;
    std::vector<Placed> patches;
};

std::string texture_lump(const std::vector<Entry>& entries)
{
    std::string offsets, data;
    // Entry offsets count from the start of the lump, past the 4-byte count and the offsets
    // themselves. With TEXTURE1's three entries the first one starts at 4 + 3 * 4 = 16.
    const std::size_t table = 4 + 4 * entries.size();
    for (const Entry& e : entries) {
        offsets += W::i32(static_cast<long long>(table + data.size()));
        // The fixed part of an entry is 22 bytes: name at 0, width at 12, height at 14, patch
        // count at 20. Each patch then takes 10 bytes, with its PNAMES index 4 bytes in. Tests
        // that damage a field compute its position from this layout, so a change here must be
        // carried over to them.
        data += W::name8(e.name) + W::i32(0) + W::i16(e.width) + W::i16(e.height) + W::i32(0) +
                W::i16(static_cast<int>(e.patches.size()));
        for (const Placed& p : e.patches)
            data += W::i16(p.x) + W::i16(p.y) + W::i16(p.patch) + W::i16(1) + W::i16(0);
    }
    return W::i32(static_cast<long long>(entries.size())) + offsets + data;
}

std::string pnames(const std::vector<std::string>& names)
{
    // A 4-byte count, then 8 bytes per name, so the three names of test_wad make 28 bytes, the
    // size quoted in the expected PNAMES warning.
    std::string bytes = W::i32(static_cast<long long>(names.size()));
    for (const std::string& n : names)
        bytes += W::name8(n);
    return bytes;
}

// WALL1 (8 x 6): PATCHA at (0, 0), PATCHB over it at (2, 1), a gap right and below.
const std::vector<std::string> kWall1 = {
    "AAAA....",
    "AABBB...",
    "AABAB...",
    "..BBB...",
    "..BBB...",
    "........",
};
// WALL2 (16 x 4): PATCHA cut by the texture's top left (origin (-2, -1)) and by its
// bottom right (origin (14, 2)).
const std::vector<std::string> kWall2 = {
    "AA..............",
    "AA..............",
    "..............AA",
    "..............AA",
};

// The order of the lumps matters, because expected messages quote their numbers: PLAYPAL is lump
// 0, PATCHA lump 5 and SHORTF lump 11. Add new lumps at the end, or update those messages. WALL1
// must likewise stay TEXTURE1's first entry and WALL2 its second, since tests damage them by
// position.
WadBuilder test_wad()
{
    WadBuilder wad;
    wad.add("PLAYPAL", playpal())
        .add("PNAMES", pnames({"PATCHA", "PATCHB", "TALLP"}))
        .add("TEXTURE1", texture_lump({{"WALL1", 8, 6, {{0, 0, 0}, {2, 1, 1}}},
                                       {"WALL2", 16, 4, {{-2, -1, 0}, {14, 2, 0}}},
                                       {"TALL", 1, 300, {{0, 0, 2}}}}))
        .add("TEXTURE2", texture_lump({{"SKY1", 4, 3, {{0, 0, 0}}}}))
        .add("P_START", "")
        .add("PATCHA", patch_a())
        .add("PATCHB", patch_b())
        .add("TALLP", patch_tall())
        .add("P_END", "")
        .add("F_START", "")
        .add("FLAT1", flat())
        .add("SHORTF", std::string(100, '\1'))
        .add("F_END", "");
    return wad;
}

Wad read(const WadBuilder& builder)
{
    Wad wad;
    std::string error;
    // A non-fatal check, because GoogleTest's ASSERT macros need a function returning void. After
    // a failure the test is marked failed and goes on with whatever was read.
    EXPECT_TRUE(read_wad(builder.bytes(), wad, error)) << error;
    return wad;
}

struct Picture {
    int width = 0, height = 0, channels = 0;  // channels: as the file has them
    std::vector<Rgba> texels;                 // rows from the top
    // No bounds check here, so a test asserts the picture's size before reading texels.
    Rgba at(int x, int y) const { return texels[static_cast<std::size_t>(y * width + x)]; }
};

Picture decode(const std::string& path)
{
    Picture picture;
    // Asking for 4 channels makes stb_image expand the pixels to RGBA, while picture.channels
    // still receives the count stored in the file. That is how a test can tell whether the PNG
    // itself has alpha.
    unsigned char* pixels = stbi_load(path.c_str(), &picture.width, &picture.height, &picture.channels, 4);
    if (!pixels) {
        // The failure is recorded and an empty 0 x 0 picture returned, so the caller's size check
        // stops it before any texel is read.
        ADD_FAILURE() << path << " does not decode: " << stbi_failure_reason();
        return {};
    }
    for (int i = 0; i < picture.width * picture.height; ++i)
        picture.texels.push_back({pixels[4 * i], pixels[4 * i + 1], pixels[4 * i + 2], pixels[4 * i + 3]});
    // stb_image allocated the buffer and the texels have been copied out by now, so it is released
    // here.
    stbi_image_free(pixels);
    return picture;
}

// The picture a grid of letters draws ('A' PATCHA's colour, 'B' PATCHB's, '.' clear).
void expect_texels(const Picture& picture, const std::vector<std::string>& grid)
{
    // The two size checks guard the indexing below. ASSERT leaves only this function, so the
    // calling test continues. The grid needs at least one row, and its rows must be equally long.
    ASSERT_EQ(picture.height, static_cast<int>(grid.size()));
    ASSERT_EQ(picture.width, static_cast<int>(grid[0].size()));
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const char c = grid[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            // Any character other than A or B stands for a clear texel, so a mistyped grid letter
            // demands transparency.
            const Rgba want = c == 'A' ? colour(kA) : c == 'B' ? colour(kB) : kClear;
            EXPECT_EQ(picture.at(x, y), want) << "at (" << x << ", " << y << ")";
        }
}

// Success and warnings are independent: an export that left something out is still ok, and the
// error matters only when ok is false.
struct Export {
    bool ok = false;
    std::vector<std::string> warnings;
    std::string error;
};

Export export_to(const Wad& wad, const std::vector<std::string>& flats, const std::vector<std::string>& walls,
                 const std::string& dir)
{
    Export e;
    // Both lists go in a single call, so clashes between a flat and a wall texture of the same
    // name come up in the result.
    e.ok = export_wad_textures(wad, flats, walls, dir, e.warnings, e.error);
    return e;
}

// Each line gets a newline, including the last. An empty result therefore means no warnings, and a
// comparison with a full warning must end in a newline.
std::string joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}

std::set<std::string> files_in(const std::string& dir)
{
    std::set<std::string> names;
    // With an error code the iterator does not throw on a folder it cannot open; the result is
    // then an empty set, the same as for an empty folder.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ignored))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(WadTextures, WritesFlatsThroughThePaletteAndComposesWallsFromTheirPatches)
{
    ScratchDir scratch;
    // The folder does not exist yet, so this also covers its creation.
    const std::string dir = scratch.path("textures");  // made by the export
    const Wad wad = read(test_wad());
    // The dash and the empty string stand for no texture and must give neither a file nor a
    // warning. FLAT1 is listed twice to show that a repeat is harmless.
    const Export e = export_to(wad, {"FLAT1", "-", "FLAT1"}, {"WALL1", "WALL2", "TALL", "SKY1", ""}, dir);
    ASSERT_TRUE(e.ok) << e.error;
    EXPECT_EQ(joined(e.warnings), "");
    // File names are the lump names in lower case. Comparing the whole set also catches stray
    // files.
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"flat1.png", "wall1.png", "wall2.png", "tall.png", "sky1.png"}));

    const Picture f = decode(dir + "/flat1.png");
    ASSERT_EQ(f.width, 64);
    ASSERT_EQ(f.height, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(f.at(x, y), colour(flat_index(x, y))) << "flat at (" << x << ", " << y << ")";

    const Picture w1 = decode(dir + "/wall1.png");
    EXPECT_EQ(w1.channels, 4);  // its gaps are transparent
    // In row 2 the texel at x = 3 is an A between two Bs: PATCHB sits at (2, 1), so the hole in
    // its middle column at row 1 lands on (3, 2) and leaves PATCHA visible.
    expect_texels(w1, kWall1);
    expect_texels(decode(dir + "/wall2.png"), kWall2);
    expect_texels(decode(dir + "/sky1.png"), {"AAAA", "AAAA", "AAAA"});  // from TEXTURE2

    const Picture tall = decode(dir + "/tall.png");
    ASSERT_EQ(tall.height, 300);
    for (int y = 0; y < 300; ++y) {
        // The third post's top of 10 is not above the previous 254, so it is relative: 254 + 10 =
        // 264. A reader taking it as absolute would colour row 10 instead, which must be clear
        // here.
        const Rgba want = y == 0 ? colour(1) : y == 254 ? colour(2) : y == 264 ? colour(3) : kClear;
        EXPECT_EQ(tall.at(0, y), want) << "at row " << y;
    }
}

TEST(WadTextures, WallTextureSizesAreTheirEntries)
{
    const Wad wad = read(test_wad());
    EXPECT_EQ(wad_wall_texture_size(wad, "WALL1"), std::make_pair(8, 6));
    // Asked for in lower case although the entry is WALL2, so the lookup has to ignore case.
    EXPECT_EQ(wad_wall_texture_size(wad, "wall2"), std::make_pair(16, 4));
    EXPECT_EQ(wad_wall_texture_size(wad, "SKY1"), std::make_pair(4, 3));
    // A flat is not a wall texture, and the next line checks that a mere prefix of WALL1 and WALL2
    // matches neither.
    EXPECT_EQ(wad_wall_texture_size(wad, "FLAT1"), std::nullopt);
    EXPECT_EQ(wad_wall_texture_size(wad, "WALL"), std::nullopt);

    WadBuilder huge = test_wad();
    // The position is 16, where the first entry starts, plus 12 for the width field. A width of
    // 30000 is above the limit of 8192 texels a side, so no size may be returned.
    W::put_i16(huge.lump("TEXTURE1"), 4 + 3 * 4 + 12, 30000);  // WALL1's width
    EXPECT_EQ(wad_wall_texture_size(read(huge), "WALL1"), std::nullopt);
}

// What is left of a texture when one of its patches cannot be drawn, or a column of it.
TEST(WadTextures, AWallIsWrittenWithoutWhatCannotBeDrawn)
{
    struct Case {
        const char* what;
        std::function<void(WadBuilder&)> damage;
        // The expected texels of WALL1 after the damage. WALL2 uses PATCHA alone, so it has to
        // come out whole in these cases.
        std::vector<std::string> wall1;
    } cases[] = {
        {"PATCHB missing", [](WadBuilder& w) { w.remove("PATCHB"); },
         {"AAAA....", "AAAA....", "AAAA....", "........", "........", "........"}},
        {"PATCHB's middle column past its lump",
         [](WadBuilder& w) { W::put_i32(w.lump("PATCHB"), 8 + 4, 5000); },
         {"AAAA....", "AABAB...", "AABAB...", "..B.B...", "..B.B...", "........"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        // Built afresh for each case, so damage does not carry over to the next.
        WadBuilder builder = test_wad();
        c.damage(builder);
        const Export e = export_to(read(builder), {}, {"WALL1", "WALL2"}, scratch.path());
        ASSERT_TRUE(e.ok) << e.error;
        // Exactly one warning is wanted: the undamaged WALL2 must add none, and one bad patch or
        // column must not be reported repeatedly.
        EXPECT_EQ(e.warnings.size(), 1u) << joined(e.warnings);
        expect_texels(decode(scratch.path("wall1.png")), c.wall1);
        expect_texels(decode(scratch.path("wall2.png")), kWall2);
    }
}

// Only the columns that fall within a texture are read: PATCHA's first column lies
// outside EDGE, which shows the patch's last two.
TEST(WadTextures, ColumnsOutsideTheTextureAreNotRead)
{
    ScratchDir scratch;
    WadBuilder builder = test_wad();
    // With the origin at x = -2, patch columns 0 and 1 fall left of the texture, and columns 2 and
    // 3 land on x = 0 and 1.
    builder.lump("TEXTURE2") = texture_lump({{"EDGE", 2, 3, {{-2, 0, 0}}}});
    // Column offsets start at byte 8 of a picture, and 1 << 20 = 1048576 lies far past PATCHA's 56
    // bytes. Had the export looked at column 0, it would have warned.
    W::put_i32(builder.lump("PATCHA"), 8, 1 << 20);  // column 0's offset
    const Wad wad = read(builder);
    const Export edge = export_to(wad, {}, {"EDGE"}, scratch.path());
    ASSERT_TRUE(edge.ok) << edge.error;
    EXPECT_EQ(joined(edge.warnings), "");
    expect_texels(decode(scratch.path("edge.png")), {"AA", "AA", "AA"});

    // The counterpart on the same WAD: WALL1 places column 0 at x = 0, so now the bad offset is
    // needed and reported. This shows that the silence for EDGE came from skipping the column.
    const Export wall1 = export_to(wad, {}, {"WALL1"}, scratch.path());
    EXPECT_EQ(joined(wall1.warnings),
              "wall texture WALL1 (TEXTURE1 entry 0): patch 0 (PATCHA, lump 5): column 0 points past its lump "
              "(offset 1048576, 56 bytes); 1 of its 4 columns left out\n");
}

// Damaged WADs: each a warning naming the texture, the lump and the index, or an
// error when nothing can be written; never a read past a lump.
TEST(WadTextures, DamagedWadsAreWarnedAboutOrRefused)
{
    // TEXTURE1 is its count, three offsets, then WALL1's entry (two patches), ...
    constexpr std::size_t kWall1Entry = 4 + 3 * 4;
    // The byte where a picture's column offsets begin, so column k's offset is at 8 + 4 * k;
    // column 3's is at byte 20.
    const std::size_t patch_a_table = 8;
    // One damage to test_wad, the names to export from it and the outcome. Even a texture with
    // none of its patches drawable is expected as a file when its own size is valid.
    struct Case {
        const char* what;
        std::function<void(WadBuilder&)> damage;
        std::vector<std::string> flats, walls;
        // False just for damage that stops the whole export, here a missing or short palette;
        // message is then looked for in the error instead of the warnings.
        bool ok;
        std::string message;  // a part of a warning, or of the error when not ok
        // The exact contents of the folder afterwards, so a file written by mistake fails the case
        // as much as a missing one.
        std::set<std::string> written;
    } cases[] = {
        {"a flat the WAD does not have", [](WadBuilder&) {}, {"NOFLAT", "FLAT1"}, {}, true,
         "flat NOFLAT: the WAD has no flat of that name between F_START and F_END", {"flat1.png"}},
        {"a lump outside the flats' markers is no flat", [](WadBuilder&) {}, {"PATCHA"}, {}, true,
         "flat PATCHA: the WAD has no flat of that name", {}},
        {"a flat shorter than 64 x 64", [](WadBuilder&) {}, {"SHORTF"}, {}, true,
         "flat SHORTF (lump 11, 100 bytes) is shorter than a flat of 64 x 64 (4096 bytes)", {}},
        {"a wall texture no entry defines", [](WadBuilder&) {}, {}, {"NOWALL", "WALL2"}, true,
         "wall texture NOWALL: no entry of TEXTURE1 or TEXTURE2 defines it", {"wall2.png"}},
        {"a texture naming a missing patch", [](WadBuilder& w) { w.remove("PATCHB"); }, {}, {"WALL1"}, true,
         "wall texture WALL1 (TEXTURE1 entry 0): patch 1 (PNAMES entry 1, PATCHB) is a lump the WAD does not have",
         {"wall1.png"}},
        {"a texture naming a patch past PNAMES",
         [](WadBuilder& w) { W::put_i16(w.lump("TEXTURE1"), kWall1Entry + 22 + 10 + 4, 7); }, {}, {"WALL1"}, true,
         "wall texture WALL1 (TEXTURE1 entry 0): patch 1 names PNAMES entry 7, past its 3 names", {"wall1.png"}},
        {"no PNAMES", [](WadBuilder& w) { w.remove("PNAMES"); }, {}, {"WALL1"}, true,
         "wall texture WALL1 (TEXTURE1 entry 0): patch 0 names PNAMES entry 0, but the WAD has no PNAMES",
         {"wall1.png"}},
        {"a PNAMES whose count reaches past it", [](WadBuilder& w) { W::put_i32(w.lump("PNAMES"), 0, 1 << 30); }, {},
         {"WALL1"}, true, "PNAMES: its count of names (1073741824) reaches past the lump (28 bytes); the 3 that fit",
         {"wall1.png"}},
        {"a patch column past its lump",
         [&](WadBuilder& w) { W::put_i32(w.lump("PATCHA"), patch_a_table + 4 * 3, 1 << 20); }, {}, {"WALL1"}, true,
         "wall texture WALL1 (TEXTURE1 entry 0): patch 0 (PATCHA, lump 5): column 3 points past its lump "
         "(offset 1048576, 56 bytes); 1 of its 4 columns left out",
         {"wall1.png"}},
        {"two patch columns past its lump: the first is named",
         [&](WadBuilder& w) {
             W::put_i32(w.lump("PATCHA"), patch_a_table + 4 * 1, 1 << 20);
             // Given a different bad offset from column 1's, so the message shows which column it
             // describes: it must quote 1048576 from column 1 while counting both.
             W::put_i32(w.lump("PATCHA"), patch_a_table + 4 * 3, 1 << 21);
         },
         {}, {"WALL1"}, true,
         "wall texture WALL1 (TEXTURE1 entry 0): patch 0 (PATCHA, lump 5): column 1 points past its lump "
         "(offset 1048576, 56 bytes); 2 of its 4 columns left out",
         {"wall1.png"}},
        {"a patch column at a negative offset",
         [&](WadBuilder& w) { W::put_i32(w.lump("PATCHA"), patch_a_table, -8); }, {}, {"WALL1"}, true,
         "column 0 points past its lump (offset -8, 56 bytes)", {"wall1.png"}},
        {"a post longer than its lump",
         [&](WadBuilder& w) {
             std::string& p = w.lump("PATCHA");
             // The last column takes the final 8 bytes, 48 to 55, and its length is the second of
             // them: 56 - 7 = 49. A length of 200 then reaches far past the lump, and the warning
             // names byte 48, where the post starts.
             p[p.size() - 7] = static_cast<char>(200);  // the last column's post: its length
         },
         {}, {"WALL1"}, true, "patch 0 (PATCHA, lump 5): column 3's post at byte 48 reaches past its lump (56 bytes)",
         {"wall1.png"}},
        {"a column with no end",
         [&](WadBuilder& w) { w.lump("PATCHA").pop_back(); }, {}, {"WALL1"}, true,
         "column 3's posts run past the end of its lump (55 bytes)", {"wall1.png"}},
        {"a column of too many posts",
         [&](WadBuilder& w) { w.lump("PATCHA") = picture(3, {Column(8193, Post{0, {}}), solid(3, kA)}); }, {},
         {"WALL1"}, true, "patch 0 (PATCHA, lump 5): column 0 has more than 8192 posts; 1 of its 2 columns left out",
         {"wall1.png"}},
        {"a patch of a huge width",
         [&](WadBuilder& w) { W::put_i16(w.lump("PATCHA"), 0, 8000); }, {}, {"WALL1"}, true,
         "patch 0 (PATCHA, lump 5): its 8000 column offsets reach past its lump (56 bytes)", {"wall1.png"}},
        {"a patch of no width", [&](WadBuilder& w) { W::put_i16(w.lump("PATCHA"), 0, 0); }, {}, {"WALL1"}, true,
         "patch 0 (PATCHA, lump 5): its size 0 x 3 is not 1 to 8192 texels a side", {"wall1.png"}},
        {"a patch too short for its header", [&](WadBuilder& w) { w.lump("PATCHA").resize(5); }, {}, {"WALL1"}, true,
         "patch 0 (PATCHA, lump 5) is too short for a picture's header (5 bytes)", {"wall1.png"}},
        {"a TEXTURE1 whose count reaches past it",
         [](WadBuilder& w) { W::put_i32(w.lump("TEXTURE1"), 0, 100000); }, {}, {"WALL1"}, true,
         "TEXTURE1: its count of textures (100000) reaches past the lump", {"wall1.png"}},
        {"a TEXTURE1 of a negative count", [](WadBuilder& w) { W::put_i32(w.lump("TEXTURE1"), 0, -1); }, {},
         {"WALL1", "SKY1"}, true, "TEXTURE1: its count of textures (-1) reaches past the lump", {"sky1.png"}},
        {"a TEXTURE1 offset past it", [](WadBuilder& w) { W::put_i32(w.lump("TEXTURE1"), 4 + 4, 1 << 30); }, {},
         {"WALL1", "WALL2"}, true, "TEXTURE1 entry 1: its offset (1073741824) reaches past the lump", {"wall1.png"}},
        {"a TEXTURE1 offset to its last bytes",
         [](WadBuilder& w) {
             std::string& t = w.lump("TEXTURE1");
             // The offset itself is inside the lump, but just 10 bytes follow it, fewer than the
             // 22 of an entry's fixed part. A check of the offset alone would let this through.
             W::put_i32(t, 4 + 4, static_cast<long long>(t.size()) - 10);
         },
         {}, {"WALL2"}, true, "TEXTURE1 entry 1: its offset", {}},
        {"a TEXTURE1 too short for its count", [](WadBuilder& w) { w.lump("TEXTURE1") = std::string("\1\0", 2); }, {}, {"SKY1"}, true,
         "TEXTURE1 (2 bytes) is too short for its count of textures", {"sky1.png"}},
        {"a texture whose patch count reaches past its lump",
         [](WadBuilder& w) { W::put_i16(w.lump("TEXTURE2"), 4 + 4 + 20, 30000); }, {}, {"SKY1"}, true,
         "wall texture SKY1 (TEXTURE2 entry 0): its count of patches (30000) reaches past TEXTURE2", {"sky1.png"}},
        {"a texture of a huge width", [](WadBuilder& w) { W::put_i16(w.lump("TEXTURE1"), kWall1Entry + 12, 30000); },
         {}, {"WALL1"}, true, "wall texture WALL1 (TEXTURE1 entry 0): its size 30000 x 6 is not 1 to 8192 texels a side",
         {}},
        {"a texture of a negative height",
         [](WadBuilder& w) { W::put_i16(w.lump("TEXTURE1"), kWall1Entry + 14, -6); }, {}, {"WALL1"}, true,
         "its size 8 x -6 is not 1 to 8192", {}},
        {"a wall texture of a flat's name",
         [](WadBuilder& w) { w.lump("TEXTURE2") = texture_lump({{"FLAT1", 4, 3, {{0, 0, 0}}}}); }, {"FLAT1"},
         {"FLAT1"}, true,
         "wall texture FLAT1 (TEXTURE2 entry 0): its file flat1.png holds the flat of that name, written first",
         {"flat1.png"}},
        {"no PLAYPAL", [](WadBuilder& w) { w.remove("PLAYPAL"); }, {"FLAT1"}, {"WALL1"}, false,
         "the WAD has no PLAYPAL", {}},
        {"a PLAYPAL shorter than a palette", [](WadBuilder& w) { w.lump("PLAYPAL").resize(767); }, {"FLAT1"}, {},
         false, "PLAYPAL (lump 0, 767 bytes) is shorter than a palette (768 bytes)", {}},
    };
    for (const Case& c : cases) {
        // Puts the case's description into any failure message below, since the cases share the
        // same assertions.
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        WadBuilder builder = test_wad();
        c.damage(builder);
        const Export e = export_to(read(builder), c.flats, c.walls, scratch.path());
        EXPECT_EQ(e.ok, c.ok) << e.error;
        if (c.ok)
            EXPECT_NE(joined(e.warnings).find(c.message), std::string::npos) << joined(e.warnings);
        else
            EXPECT_NE(e.error.find(c.message), std::string::npos) << e.error;
        // Checked for failed exports too: a refusal must leave no file behind.
        EXPECT_EQ(files_in(scratch.path()), c.written);
        // Every file left after damage must still be a PNG that decodes, not merely exist.
        for (const std::string& name : c.written)
            EXPECT_GT(decode(scratch.path(name)).width, 0) << name;
    }
}

TEST(WadTextures, AFailedWriteIsAnError)
{
    ScratchDir scratch;
    const Wad wad = read(test_wad());
    // A folder of the same name makes opening the file for writing fail without depending on
    // permissions, which would not stop a test run as root.
    std::filesystem::create_directory(scratch.path("wall1.png"));  // in the way of the file
    const Export in_the_way = export_to(wad, {}, {"WALL1"}, scratch.path());
    EXPECT_FALSE(in_the_way.ok);
    // The reason is the system's own text for the error, so this line expects a POSIX platform's
    // wording.
    EXPECT_EQ(in_the_way.error, "cannot write " + scratch.path("wall1.png") + ": Is a directory");

    // A plain file used as a parent folder, so the export folder cannot be created beneath it.
    const std::string file = scratch.write("plain", "not a folder");
    const Export no_folder = export_to(wad, {"FLAT1"}, {}, file + "/textures");
    EXPECT_FALSE(no_folder.ok);
    // rfind with position 0 tests for a prefix; the system's reason after the colon is left open.
    EXPECT_EQ(no_folder.error.rfind("cannot make the folder " + file + "/textures: ", 0), 0u) << no_folder.error;
}

// The names a binary-format map's sides and sectors give: each side's upper, lower
// and middle texture, each sector's floor and ceiling flat.
struct MapNames {
    // Names are kept as the map lists them, with repeats and with the dash that means no texture,
    // so the export is fed the same raw lists as a real map gives.
    std::vector<std::string> flats, walls;
};

MapNames map_names(const Wad& wad, const std::string& map)
{
    MapNames names;
    const std::size_t marker = find_lump(wad, map);
    // find_lump returns the number of lumps when nothing matches. The empty result is caught by
    // the test's check on the count of wall names.
    if (marker == wad.lumps.size())
        return names;
    // The search starts at the map's marker because each map in a WAD has its own lump of this
    // name; starting from the beginning could find another map's.
    const std::size_t side_lump = find_lump(wad, "SIDEDEFS", marker);
    const std::size_t sector_lump = find_lump(wad, "SECTORS", marker);
    if (side_lump == wad.lumps.size() || sector_lump == wad.lumps.size())
        return names;
    const std::string_view sides = lump_bytes(wad, side_lump);
    // A side is 30 bytes: two 2-byte offsets, three 8-byte names at 4, 12 and 20, and a sector
    // number at 28. The bound ignores an incomplete record at the end.
    for (std::size_t at = 0; at + 30 <= sides.size(); at += 30)
        for (std::size_t field = 4; field < 28; field += 8)
            names.walls.push_back(read_lump_name(sides, at + field));
    const std::string_view sectors = lump_bytes(wad, sector_lump);
    // A sector is 26 bytes, with two 2-byte heights before the floor name at 4 and the ceiling
    // name at 12. Stopping at 20 keeps out the numbers that follow.
    for (std::size_t at = 0; at + 26 <= sectors.size(); at += 26)
        for (std::size_t field = 4; field < 20; field += 8)
            names.flats.push_back(read_lump_name(sectors, at + field));
    return names;
}

// Each entry of TEXTURE1: its name and size, as the format lays it out.
std::vector<std::pair<std::string, std::pair<int, int>>> texture1_entries(const Wad& wad)
{
    std::vector<std::pair<std::string, std::pair<int, int>>> entries;
    // The WAD must have a TEXTURE1, as neither the lookup nor the offsets read from it are checked
    // here. It is parsed separately from the export so that the two can be compared.
    const std::string_view t = lump_bytes(wad, find_lump(wad, "TEXTURE1"));
    const int count = read_i32(t, 0);
    for (int i = 0; i < count; ++i) {
        const std::size_t at = static_cast<std::size_t>(read_i32(t, 4 + 4 * static_cast<std::size_t>(i)));
        // Width and height follow the 8-byte name and a 4-byte field, hence 12 and 14.
        entries.push_back({read_lump_name(t, at), {read_i16(t, at + 12), read_i16(t, at + 14)}});
    }
    return entries;
}

TEST(WadTextures, FreedoomsTexturesAreWrittenAsTheViewerReadsThem)
{
    const std::string path = "/usr/share/games/doom/freedoom2.wad";
    Wad wad;
    std::string error;
    // Without the file the test fails rather than being skipped, and the message says how to get
    // it.
    ASSERT_TRUE(read_wad_file(path, wad, error)) << error << " (scripts/test installs the freedoom package)";

    const MapNames map01 = map_names(wad, "MAP01");
    ASSERT_GT(map01.walls.size(), 1000u);  // three names for each of its sides
    const auto entries = texture1_entries(wad);
    ASSERT_GT(entries.size(), 100u);
    std::vector<std::string> walls = map01.walls;
    // Added by hand because a sky is drawn without any side naming it. That TEXTURE1's names may
    // repeat it does no harm, since repeats are allowed.
    walls.push_back("SKY1");
    for (const auto& entry : entries)
        walls.push_back(entry.first);

    ScratchDir scratch;
    const Export e = export_to(wad, map01.flats, walls, scratch.path());
    ASSERT_TRUE(e.ok) << e.error;
    // MAP01's steps have the flat STEP2, and TEXTURE1 a wall texture of that name.
    ASSERT_EQ(e.warnings.size(), 1u) << joined(e.warnings);
    // Compared as a prefix, which leaves the entry's number open.
    EXPECT_EQ(e.warnings[0].rfind("wall texture STEP2 (TEXTURE1 entry ", 0), 0u) << e.warnings[0];

    // Reads a written file back through the viewer's own loader, whose returned text is empty on
    // success, and compares the size with what the WAD declares.
    const auto expect_read = [&](const std::string& name, int width, int height) {
        SCOPED_TRACE(name);
        TextureImage image;
        EXPECT_EQ(read_texture_image(scratch.path(texture_field_name(name) + ".png"), 4, false, image), "");
        EXPECT_EQ(image.width, width);
        EXPECT_EQ(image.height, height);
    };
    // This includes step2.png, which must hold the 64 x 64 flat and not the wall texture that was
    // turned away.
    for (const std::string& flat : map01.flats)
        expect_read(flat, 64, 64);
    std::set<std::string> seen;
    // Just the first entry of a name is compared, as that is the one expected to define the
    // texture. The insert comes before the STEP2 test on purpose: STEP2 must still be recorded as
    // seen, or a side using it would fail the loop below.
    for (const auto& [name, size] : entries)
        if (seen.insert(name).second && name != "STEP2") {
            expect_read(name, size.first, size.second);
            EXPECT_EQ(wad_wall_texture_size(wad, name), size) << name;
        }
    // Confirms that the sides' names were read at the right positions: a wrong record size or
    // field offset would give names that TEXTURE1 does not have.
    for (const std::string& wall : map01.walls) {
        if (wall != "-") {
            EXPECT_TRUE(seen.count(wall)) << wall << " is no texture of TEXTURE1";
        }
    }
}

}  // namespace
