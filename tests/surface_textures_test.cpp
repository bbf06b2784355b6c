// The texture array of a map's surfaces against a real GL context: images of
// different sizes share one array, each resized to its size, and a texture that
// cannot be read is the missing-texture pattern.
#include "viewer/surfaces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "support/gl_context.h"
#include "support/scratch_dir.h"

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

    ScratchDir scratch_;
};

TEST_F(SurfaceTexturesTest, ImagesOfEverySizeShareOneArrayAtTheLargestSize)
{
    const std::string brick = write_colour("brick.png", 4, 0, 0, 255);
    const std::string red = write_colour("red.png", 2, 255, 0, 0);
    const std::string green = write_colour("green.png", 8, 0, 255, 0);
    scratch_.write("broken.png", "not a PNG");
    SurfaceTextures textures;
    loadSurfaceTextures(textures, brick, {"red", "green", "gone", "broken"},
                        {red, green, "", scratch_.path("broken.png")});
    ASSERT_NE(textures.array, 0u);
    EXPECT_EQ(textures.layers, 5);
    // The largest image is the 64-texel missing pattern.
    EXPECT_EQ(textures.size, kMissingTextureSize);
    EXPECT_EQ(textures.bytes, static_cast<std::size_t>(64 * 64 * 4 * 5 * 4 / 3));
    EXPECT_EQ(textures.missing, (std::vector<std::string>{"gone", "broken"}));

    const int size = textures.size;
    std::vector<unsigned char> texels(static_cast<std::size_t>(size * size * 4 * textures.layers));
    glBindTexture(GL_TEXTURE_2D_ARRAY, textures.array);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    const auto texel = [&](int layer, int x, int y) {
        const unsigned char* t = &texels[static_cast<std::size_t>(((layer * size + y) * size + x) * 4)];
        return std::vector<int>{t[0], t[1], t[2], t[3]};
    };
    // Each one-colour image, resized, is still its one colour everywhere.
    const std::vector<int> colours[] = {{0, 0, 255, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}};
    for (int layer = 0; layer < 3; ++layer)
        for (int y = 0; y < size; y += 7)
            for (int x = 0; x < size; x += 5) {
                SCOPED_TRACE("layer " + std::to_string(layer) + " at " + std::to_string(x) + ", " + std::to_string(y));
                EXPECT_EQ(texel(layer, x, y), colours[layer]);
            }
    // The pattern, at its own size: magenta and black checks of 32 texels.
    for (int layer = 3; layer < 5; ++layer) {
        EXPECT_EQ(texel(layer, 0, 0), (std::vector<int>{255, 0, 255, 255}));
        EXPECT_EQ(texel(layer, 31, 0), (std::vector<int>{255, 0, 255, 255}));
        EXPECT_EQ(texel(layer, 32, 0), (std::vector<int>{0, 0, 0, 255}));
        EXPECT_EQ(texel(layer, 32, 32), (std::vector<int>{255, 0, 255, 255}));
    }
}

TEST_F(SurfaceTexturesTest, ALargerImageIsResizedDownToTheLimit)
{
    const std::string brick = write_colour("brick.png", 4, 0, 0, 255);
    const std::string big = write_colour("big.png", kMaxSurfaceTextureSize * 2, 10, 20, 30);
    SurfaceTextures textures;
    loadSurfaceTextures(textures, brick, {"big"}, {big});
    EXPECT_EQ(textures.size, kMaxSurfaceTextureSize);
    EXPECT_EQ(textures.layers, 2);
    EXPECT_TRUE(textures.missing.empty());
}

}  // namespace
