// The textures of a map's surfaces against a real GL context: each image keeps its
// own size, and a texture that cannot be read is the missing-texture pattern.
#include "viewer/surfaces.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "support/gl_context.h"
#include "support/scratch_dir.h"
#include "support/unusable_images.h"

namespace {

class SurfaceTexturesTest : public GLContextTest {
protected:
    // A one-colour RGB image of size x size pixels.
    std::string write_colour(const std::string& name, int size, unsigned char r, unsigned char g, unsigned char b)
    {
        std::vector<unsigned char> pixels;
        for (int i = 0; i < size * size; ++i)
            pixels.insert(pixels.end(), {r, g, b});
        const std::string path = scratch_.path(name);
        EXPECT_NE(stbi_write_png(path.c_str(), size, size, 3, pixels.data(), size * 3), 0);
        return path;
    }

    // The texel at (x, y) of a layer's texture, level 0, as RGBA.
    std::vector<int> texel(const SurfaceTextures& textures, std::size_t layer, int x, int y)
    {
        const int width = textures.sizes[layer * 2], height = textures.sizes[layer * 2 + 1];
        std::vector<unsigned char> out(static_cast<std::size_t>(width * height * 4));
        glBindTexture(GL_TEXTURE_2D, textures.layers[layer]);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        const unsigned char* p = &out[static_cast<std::size_t>((y * width + x) * 4)];
        return {p[0], p[1], p[2], p[3]};
    }

    // Give the file at path this modification time, in seconds.
    static void setModified(const std::string& path, long seconds)
    {
        const timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    ScratchDir scratch_;
};

TEST_F(SurfaceTexturesTest, EachImageKeepsItsOwnSizeAndAnUnreadableOneIsTheChecks)
{
    const std::string red = write_colour("red.png", 2, 255, 0, 0);
    const std::string green = write_colour("green.png", 8, 0, 255, 0);
    scratch_.write("broken.png", "not a PNG");
    SurfaceTextures textures;
    loadSurfaceTextures(textures, {"red", "green", "gone", "broken"}, {red, green, "", scratch_.path("broken.png")});
    ASSERT_EQ(textures.layers.size(), 4u);
    EXPECT_EQ(textures.sizes, (std::vector<int>{2, 2, 8, 8, 64, 64, 64, 64}));
    // RGBA and a third more for the mipmaps, each: 21, 341 and twice 21845 bytes.
    EXPECT_EQ(textures.bytes, 21u + 341u + 21845u + 21845u);
    EXPECT_EQ(textures.problems,
              (std::vector<std::string>{"", "", "no folder holds gone.png",
                                        scratch_.path("broken.png") +
                                            " is not an image that can be decoded (a PNG file, whole)"}));

    // Read each back: the one colour everywhere, or the checks.
    const auto texels = [&](std::size_t layer, int size) {
        std::vector<unsigned char> out(static_cast<std::size_t>(size * size * 4));
        glBindTexture(GL_TEXTURE_2D, textures.layers[layer]);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    };
    const auto at = [](const std::vector<unsigned char>& t, int size, int x, int y) {
        const unsigned char* p = &t[static_cast<std::size_t>((y * size + x) * 4)];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    const std::vector<unsigned char> r = texels(0, 2), g = texels(1, 8);
    EXPECT_EQ(at(r, 2, 1, 1), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(at(g, 8, 7, 3), (std::vector<int>{0, 255, 0, 255}));
    for (std::size_t layer = 2; layer < 4; ++layer) {
        const std::vector<unsigned char> c = texels(layer, 64);
        EXPECT_EQ(at(c, 64, 0, 0), (std::vector<int>{255, 0, 255, 255}));
        EXPECT_EQ(at(c, 64, 31, 0), (std::vector<int>{255, 0, 255, 255}));
        EXPECT_EQ(at(c, 64, 32, 0), (std::vector<int>{0, 0, 0, 255}));
        EXPECT_EQ(at(c, 64, 32, 32), (std::vector<int>{255, 0, 255, 255}));
    }

    // Loaded again, the old textures go.
    const GLuint old = textures.layers[0];
    loadSurfaceTextures(textures, {"green"}, {green});
    EXPECT_EQ(textures.layers.size(), 1u);
    EXPECT_EQ(glIsTexture(old), GL_FALSE);
}

// Taken in layer order: the one that would pass the budget is the checks, its file
// a header alone (a decode would call it cut short), and a later one that fits
// what is left is still drawn.
TEST_F(SurfaceTexturesTest, AnImagePastTheBudgetIsTheChecksAndIsNeverDecoded)
{
    const std::string red = write_colour("red.png", 4, 255, 0, 0);      // 85 bytes with mipmaps
    const std::string green = write_colour("green.png", 4, 0, 255, 0);  // 85
    const std::string claim = scratch_.write("claim.png", pngHeaderClaiming(8, 8));  // 341
    const std::string blue = write_colour("blue.png", 2, 0, 0, 255);    // 21
    SurfaceTextures textures;
    loadSurfaceTextures(textures, {"red", "green", "claim", "blue"}, {red, green, claim, blue}, 200);
    EXPECT_EQ(textures.problems,
              (std::vector<std::string>{"", "", claim + " does not fit the level's 200 bytes of textures", ""}));
    EXPECT_EQ(textures.images, (std::vector<LayerImage>{LayerImage::shown, LayerImage::shown, LayerImage::refused,
                                                        LayerImage::shown}));
    EXPECT_EQ(textures.sizes, (std::vector<int>{4, 4, 4, 4, 64, 64, 2, 2}));
    EXPECT_EQ(textures.budgetUsed, 85u + 85u + 21u);
    EXPECT_EQ(texel(textures, 1, 3, 3), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(texel(textures, 2, 0, 0), (std::vector<int>{255, 0, 255, 255}));
    EXPECT_EQ(texel(textures, 3, 1, 1), (std::vector<int>{0, 0, 255, 255}));
}

// A load of the same files reads only the one that changed: an unchanged one keeps
// its texture even when its bytes are garbage now (written in place, its size and
// time put back), while the changed one shows its new colour.
TEST_F(SurfaceTexturesTest, ALoadAgainReadsOnlyTheImageThatChanged)
{
    const std::vector<std::string> names = {"red", "green", "blue"};
    const std::vector<std::string> paths = {write_colour("red.png", 4, 255, 0, 0),
                                            write_colour("green.png", 4, 0, 255, 0),
                                            write_colour("blue.png", 4, 0, 0, 255)};
    for (const std::string& path : paths)
        setModified(path, 1000);
    SurfaceTextures textures;
    loadSurfaceTextures(textures, names, paths);
    ASSERT_EQ(textures.imagesRead, 3u);
    const std::vector<GLuint> before = textures.layers;

    struct stat red {};
    ASSERT_EQ(::stat(paths[0].c_str(), &red), 0);
    scratch_.write("red.png", std::string(static_cast<std::size_t>(red.st_size), 'x'));
    setModified(paths[0], 1000);
    write_colour("blue.png", 4, 255, 255, 0);
    setModified(paths[2], 2000);
    loadSurfaceTextures(textures, names, paths);
    EXPECT_EQ(textures.imagesRead, 1u);
    EXPECT_EQ(textures.problems, (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(textures.layers[0], before[0]);
    EXPECT_EQ(textures.layers[1], before[1]);
    EXPECT_EQ(texel(textures, 0, 2, 2), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(texel(textures, 2, 2, 2), (std::vector<int>{255, 255, 0, 255}));
    EXPECT_EQ(glIsTexture(before[2]), GL_FALSE);

    // Nothing changed: nothing read; a layer now of another name but the same file keeps it too.
    loadSurfaceTextures(textures, {"green", "red"}, {paths[1], paths[0]});
    EXPECT_EQ(textures.imagesRead, 0u);
    EXPECT_EQ(textures.layers, (std::vector<GLuint>{before[1], before[0]}));
}

// A change that loosens the budget lets in what it refused, read now; one that
// tightens it drops what no longer fits, unread, as a fresh load would.
TEST_F(SurfaceTexturesTest, AChangedImageLoosensOrTightensTheBudgetForTheLayersAfterIt)
{
    const std::vector<std::string> names = {"a", "b", "c"};
    const std::vector<std::string> paths = {write_colour("a.png", 4, 255, 0, 0),
                                            write_colour("b.png", 4, 0, 255, 0),
                                            write_colour("c.png", 4, 0, 0, 255)};
    constexpr std::size_t kBudget = 200;  // two of 4 x 4 (85 bytes each), not three
    SurfaceTextures textures;
    loadSurfaceTextures(textures, names, paths, kBudget);
    ASSERT_EQ(textures.images, (std::vector<LayerImage>{LayerImage::shown, LayerImage::shown, LayerImage::refused}));

    // a of 2 x 2 (21 bytes): c fits now, and it and a are read.
    write_colour("a.png", 2, 255, 0, 0);
    setModified(paths[0], 2000);
    loadSurfaceTextures(textures, names, paths, kBudget);
    EXPECT_EQ(textures.imagesRead, 2u);
    EXPECT_EQ(textures.images, (std::vector<LayerImage>{LayerImage::shown, LayerImage::shown, LayerImage::shown}));
    EXPECT_EQ(texel(textures, 2, 3, 3), (std::vector<int>{0, 0, 255, 255}));
    const GLuint b = textures.layers[1], c = textures.layers[2];

    // a of 6 x 6 (192 bytes): b and c are past the budget, and only a is read.
    write_colour("a.png", 6, 255, 0, 0);
    setModified(paths[0], 3000);
    loadSurfaceTextures(textures, names, paths, kBudget);
    EXPECT_EQ(textures.imagesRead, 1u);
    EXPECT_EQ(textures.images,
              (std::vector<LayerImage>{LayerImage::shown, LayerImage::refused, LayerImage::refused}));
    EXPECT_EQ(textures.problems[1], paths[1] + " does not fit the level's 200 bytes of textures");
    EXPECT_EQ(glIsTexture(b), GL_FALSE);
    EXPECT_EQ(glIsTexture(c), GL_FALSE);
    EXPECT_EQ(textures.budgetUsed, 192u);
}

}  // namespace
