// The textures the editors offer by sight: the names the folders hold, in the order
// a map finds them; a click's command on each surface a panel offers; the thumbnails.
#include "core/texture_catalog.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "core/edit_command.h"
#include "support/scratch_dir.h"

namespace {

// A folder of files: the map's own, with names to leave out among its images.
TEST(TextureCatalog, TheMapsOwnFolderComesFirstByNameThenThePaletteWithoutWhatItShadows)
{
    ScratchDir dir;
    std::filesystem::create_directories(dir.path("own"));
    std::filesystem::create_directories(dir.path("palette"));
    for (const char* file : {"own/zinc.png", "own/brick.png", "own/stone.png", "own/notes.txt", "own/bad name.png",
                             "own/stone.PNG", "palette/wood.png", "palette/stone.png", "palette/apple.png"})
        dir.write(file, "bytes");
    std::filesystem::create_directories(dir.path("own/folder.png"));  // a folder is no image
    const std::vector<std::string> folders = {dir.path("own") + "/", dir.path("missing") + "/",
                                              dir.path("palette") + "/"};
    EXPECT_EQ(texture_catalog(folders), (std::vector<std::string>{"brick", "stone", "zinc", "apple", "wood"}));
    EXPECT_TRUE(texture_catalog({dir.path("missing") + "/"}).empty());
}

std::string rooms()
{
    std::ifstream in(std::string(SECTORWALK_FIXTURES) + "/edit/rooms.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a click on a thumbnail runs, for each surface the panel offers: the field
// set by the command layer, in the table's words, on the line of what is selected.
TEST(TextureCatalog, AThumbnailChosenForEachSurfaceOfTheSelectionSetsThatField)
{
    struct Case {
        FieldLine line;
        std::size_t index;
        std::string key, status, text;
    };
    const Case cases[] = {
        {FieldLine::sector, 1, "floor", "floor texture of sector 1 to wood", "1 0 4 0.0 3.0 floor=wood   # west room"},
        {FieldLine::sector, 2, "ceiling", "ceiling texture of sector 2 to wood",
         "2 4 4 0.5  2.5 floor=tiles  ceiling=wood"},
        {FieldLine::wall, 4, "texture", "texture of wall 4 to wood", "4 0 8 0 0 texture=wood"},
        {FieldLine::wall, 1, "upper", "upper texture of wall 1 to wood", "4 0 4 4 2 upper=wood"},
        {FieldLine::wall, 1, "lower", "lower texture of wall 1 to wood", "4 0 4 4 2 lower=wood"},
    };
    EXPECT_EQ(texture_keys(FieldLine::sector), (std::vector<std::string>{"floor", "ceiling"}));
    EXPECT_EQ(texture_keys(FieldLine::wall), (std::vector<std::string>{"texture", "upper", "lower"}));
    for (const Case& c : cases) {
        MapDocument doc;
        ASSERT_EQ(doc.open_text(rooms()), MAP_LOADED);
        const std::vector<std::string> keys = texture_keys(c.line);
        ASSERT_NE(std::find(keys.begin(), keys.end(), c.key), keys.end()) << c.key;
        const CommandResult result = run_command(doc, EditCommand::field(c.line, c.index, c.key, "wood"));
        EXPECT_TRUE(result.made) << c.key;
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE(doc.text().find("\n" + c.text + "\n"), std::string::npos) << doc.text();
    }
}

TextureImage image_of(int width, int height, const std::vector<unsigned char>& rgba)
{
    TextureImage image;
    image.width = width;
    image.height = height;
    image.channels = 4;
    auto* pixels = static_cast<unsigned char*>(std::malloc(rgba.size()));
    std::copy(rgba.begin(), rgba.end(), pixels);
    image.pixels.reset(pixels);
    return image;
}

TEST(TextureCatalog, AThumbnailIsTheMeanOfTheTexelsEachOfItsTexelsCovers)
{
    // 4 x 2 texels, shrunk to fit 2 x 2: 2 x 1, each the mean of a 2 x 2 block.
    const std::vector<unsigned char> rgba = {
        0,   0, 0, 255,  100, 0, 0, 255,  10, 20, 30, 255,  10, 20, 30, 255,
        200, 0, 0, 255,  100, 0, 0, 255,  10, 20, 30, 255,  50, 60, 70, 255,
    };
    const Thumbnail thumb = shrink_to_thumbnail(image_of(4, 2, rgba), 2);
    ASSERT_EQ(thumb.width, 2);
    ASSERT_EQ(thumb.height, 1);
    EXPECT_EQ(thumb.rgba, (std::vector<unsigned char>{100, 0, 0, 255, 20, 30, 40, 255}));

    // An image that fits already is kept as it is; a tall one keeps its shape.
    EXPECT_EQ(shrink_to_thumbnail(image_of(4, 2, rgba), 48).rgba, rgba);
    const Thumbnail tall = shrink_to_thumbnail(image_of(64, 256, std::vector<unsigned char>(64 * 256 * 4, 7)));
    EXPECT_EQ(tall.width, 10);
    EXPECT_EQ(tall.height, 42);
    EXPECT_TRUE(shrink_to_thumbnail(TextureImage{}).rgba.empty());

    // A band thinner than a block: each texel the mean of the texels there are.
    const Thumbnail band = shrink_to_thumbnail(image_of(200, 2, std::vector<unsigned char>(200 * 2 * 4, 7)));
    ASSERT_EQ(band.width, 40);
    ASSERT_EQ(band.height, 1);
    EXPECT_EQ(band.rgba, std::vector<unsigned char>(40 * 4, 7));
}

}  // namespace
