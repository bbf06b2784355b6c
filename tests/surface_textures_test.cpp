// The textures of a map's surfaces against a real GL context: each image keeps its
// own size, and a texture that cannot be read is the missing-texture pattern.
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

}  // namespace
