// Texture loading against a real GL context: every channel count shows its own
// colours texel for texel, and images that cannot be used are reported.
#include "viewer/scene.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "support/gl_context.h"
#include "support/scratch_dir.h"

namespace {

// Draws a texture texel for texel into an RGBA framebuffer of the image's size.
const char* const kQuadVertex =
    "#version 330 core\n"
    "const vec2 corners[4] = vec2[](vec2(-1, -1), vec2(1, -1), vec2(-1, 1), vec2(1, 1));\n"
    "void main() { gl_Position = vec4(corners[gl_VertexID], 0.0, 1.0); }\n";
const char* const kTexelFragment =
    "#version 330 core\n"
    "uniform sampler2D textureimg;\n"
    "out vec4 fragColor;\n"
    "void main() { fragColor = texelFetch(textureimg, ivec2(gl_FragCoord.xy), 0); }\n";

class TextureTest : public GLContextTest {
protected:
    void SetUp() override
    {
        GLContextTest::SetUp();
        path_ = scratch_.path("image.png");
        stbi_set_flip_vertically_on_load(1);  // as the viewer loads its images
        buildProgram();
    }
    void buildProgram()
    {
        const GLuint vs = glCreateShader(GL_VERTEX_SHADER);
        glShaderSource(vs, 1, &kQuadVertex, nullptr);
        glCompileShader(vs);
        const GLuint fs = glCreateShader(GL_FRAGMENT_SHADER);
        glShaderSource(fs, 1, &kTexelFragment, nullptr);
        glCompileShader(fs);
        program_ = glCreateProgram();
        glAttachShader(program_, vs);
        glAttachShader(program_, fs);
        glLinkProgram(program_);
        GLint linked = 0;
        glGetProgramiv(program_, GL_LINK_STATUS, &linked);
        ASSERT_EQ(linked, GL_TRUE);
    }

    // Load path with loadTexture and return what it printed; loaded, when given,
    // receives what loadTexture said of the image.
    std::string load(GLuint* texture, bool* loaded = nullptr)
    {
        ::testing::internal::CaptureStdout();
        *texture = loadTexture(path_.c_str(), loaded);
        return ::testing::internal::GetCapturedStdout();
    }

    // The texture's level 0 as drawn, RGBA bytes, bottom row first.
    std::vector<unsigned char> draw(GLuint texture, int width, int height)
    {
        GLuint target = 0;
        GLuint framebuffer = 0;
        GLuint vao = 0;
        glGenTextures(1, &target);
        glBindTexture(GL_TEXTURE_2D, target);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

        glViewport(0, 0, width, height);
        glUseProgram(program_);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

        std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &target);
        glDeleteVertexArrays(1, &vao);
        return pixels;
    }

    ScratchDir scratch_;
    std::string path_;
    GLuint program_ = 0;
};

// A grey PNG of width x height black texels, however large, in a small file: its
// rows (a filter byte and width zeros each) are one run of zeros, written as a
// fixed-Huffman deflate stream of literal 0 then copies of 258 bytes at distance 1,
// 13 bits each.
std::string black_png(std::uint32_t width, std::uint32_t height)
{
    std::string deflate;
    std::uint32_t bits = 0;
    int count = 0;
    const auto put = [&](std::uint32_t value, int n) {  // n bits, least significant first
        for (int i = 0; i < n; ++i) {
            bits |= ((value >> i) & 1u) << count;
            if (++count == 8) {
                deflate += static_cast<char>(bits);
                bits = 0;
                count = 0;
            }
        }
    };
    const auto put_code = [&](std::uint32_t code, int n) {  // Huffman codes go most significant first
        for (int i = n - 1; i >= 0; --i)
            put((code >> i) & 1u, 1);
    };
    constexpr std::uint32_t kLiteralZero = 0x30, kLength258 = 0xc5, kEndOfBlock = 0;
    const std::uint64_t total = static_cast<std::uint64_t>(width + 1) * height;
    put(1, 1);  // the last block
    put(1, 2);  // fixed Huffman codes
    put_code(kLiteralZero, 8);
    std::uint64_t done = 1;
    for (; total - done >= 258; done += 258) {
        put_code(kLength258, 8);
        put_code(0, 5);  // distance 1
    }
    for (; done < total; ++done)
        put_code(kLiteralZero, 8);
    put_code(kEndOfBlock, 7);
    if (count > 0)
        deflate += static_cast<char>(bits);

    const auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    const auto crc32 = [](const std::string& bytes) {
        std::uint32_t crc = 0xffffffffu;
        for (const char c : bytes) {
            crc ^= static_cast<unsigned char>(c);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return crc ^ 0xffffffffu;
    };
    const auto chunk = [&](const std::string& type, const std::string& data) {
        return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
    };
    // Adler-32 of zeros: the sum of bytes stays 1, the sum of sums grows by 1 a byte.
    const std::uint32_t adler = static_cast<std::uint32_t>(total % 65521) << 16 | 1u;
    const std::string zlib = std::string("\x78\x01", 2) + deflate + be32(adler);
    const std::string header = be32(width) + be32(height) + std::string("\x08\x00\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib) + chunk("IEND", "");
}

// Peak resident memory of this process so far, in bytes.
long long peak_resident_bytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<long long>(usage.ru_maxrss) * 1024;
}

// A picture whose every byte differs, so a skewed row or a wrong channel shows.
std::vector<unsigned char> distinct_bytes(int width, int height, int channels)
{
    std::vector<unsigned char> bytes(static_cast<std::size_t>(width) * height * channels);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(20 + 7 * i);
    return bytes;
}

// What a texel of that picture looks like on screen: grey shows grey, alpha 255 when absent.
void expect_texel(const unsigned char* drawn, const unsigned char* file, int channels)
{
    unsigned char want[4];
    switch (channels) {
    case 1: want[0] = want[1] = want[2] = file[0]; want[3] = 255; break;
    case 2: want[0] = want[1] = want[2] = file[0]; want[3] = file[1]; break;
    case 3: want[0] = file[0]; want[1] = file[1]; want[2] = file[2]; want[3] = 255; break;
    default: for (int c = 0; c < 4; ++c) want[c] = file[c]; break;
    }
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(drawn[c], want[c]) << "channel " << c;
}

TEST_F(TextureTest, EveryChannelCountShowsItsOwnTexels)
{
    struct Case {
        const char* name;
        int width, height, channels;
    } const cases[] = {
        {"grey", 5, 3, 1},
        {"grey and alpha", 3, 3, 2},
        {"RGB rows of 15 bytes", 5, 3, 3},
        {"RGB one texel wide", 1, 4, 3},
        {"RGBA", 3, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> file = distinct_bytes(c.width, c.height, c.channels);
        ASSERT_TRUE(stbi_write_png(path_.c_str(), c.width, c.height, c.channels, file.data(), 0));
        GLuint texture = 0;
        bool loaded = false;
        EXPECT_EQ(load(&texture, &loaded), "");
        EXPECT_TRUE(loaded);
        const std::vector<unsigned char> drawn = draw(texture, c.width, c.height);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                SCOPED_TRACE("texel " + std::to_string(x) + "," + std::to_string(y));
                // Flipped on loading: the drawing's bottom row is the file's last row.
                const int fileRow = c.height - 1 - y;
                expect_texel(&drawn[(static_cast<std::size_t>(y) * c.width + x) * 4],
                             &file[(static_cast<std::size_t>(fileRow) * c.width + x) * c.channels], c.channels);
            }
        }
        glDeleteTextures(1, &texture);
    }
}

TEST_F(TextureTest, FullMipmapChainAndMirroredRepeat)
{
    const std::vector<unsigned char> file = distinct_bytes(8, 4, 3);
    ASSERT_TRUE(stbi_write_png(path_.c_str(), 8, 4, 3, file.data(), 0));
    GLuint texture = 0;
    ASSERT_EQ(load(&texture), "");
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 3, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 1) << "level 3 of an 8-wide image is 1 wide";
    GLint wrapS = 0, wrapT = 0, minFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(wrapS, GL_MIRRORED_REPEAT);
    EXPECT_EQ(wrapT, GL_MIRRORED_REPEAT);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
    glDeleteTextures(1, &texture);
}

TEST_F(TextureTest, UnusableImagesAreReportedAndSampleBlack)
{
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    const std::vector<unsigned char> wideRow(static_cast<std::size_t>(maxSize) + 1, 128);

    struct Case {
        const char* name;
        std::string bytes;  // written to the file; "missing" writes nothing
        bool missing;
    } const cases[] = {
        {"missing file", "", true},
        {"zero bytes", "", false},
        {"not a PNG", "this is a text file, not a picture\n", false},
        {"truncated PNG", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 20), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(path_.c_str());
        if (!c.missing)
            std::ofstream(path_, std::ios::binary) << c.bytes;
        GLuint texture = 0;
        bool loaded = true;
        EXPECT_EQ(load(&texture, &loaded), "Failed to load texture\n");
        EXPECT_FALSE(loaded);
        const std::vector<unsigned char> drawn = draw(texture, 1, 1);
        EXPECT_EQ(drawn, (std::vector<unsigned char>{0, 0, 0, 255})) << "an incomplete texture samples black";
        glDeleteTextures(1, &texture);
    }

    SCOPED_TRACE("wider than the GL allows");
    ASSERT_TRUE(stbi_write_png(path_.c_str(), maxSize + 1, 1, 1, wideRow.data(), 0));
    GLuint texture = 0;
    bool loaded = true;
    EXPECT_EQ(load(&texture, &loaded), "Failed to load texture\n");
    EXPECT_FALSE(loaded);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the upload is not even tried";
    glDeleteTextures(1, &texture);
}

TEST_F(TextureTest, BlackPngFixtureDecodesToItsSize)
{
    // The fixture below is only as good as this: a real decoder reads it whole.
    std::ofstream(path_, std::ios::binary) << black_png(37, 5);
    int width = 0, height = 0, channels = 0;
    unsigned char* data = stbi_load(path_.c_str(), &width, &height, &channels, 0);
    ASSERT_NE(data, nullptr) << stbi_failure_reason();
    EXPECT_EQ(width, 37);
    EXPECT_EQ(height, 5);
    EXPECT_EQ(channels, 1);
    bool black = true;
    for (int i = 0; i < width * height; ++i)
        black = black && data[i] == 0;
    EXPECT_TRUE(black);
    stbi_image_free(data);
}

TEST_F(TextureTest, ImageOverTheTexelCapIsRefusedBeforeItIsDecoded)
{
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    ASSERT_GE(maxSize, 8193) << "the case needs a GL that takes 8193 texels a side";
    GLuint texture = 0;
    // One row past the cap of 8192 x 8192 texels, in a file of some 400 KB; the GL
    // would take it. Decoded it would be 64 MiB, and the decoder's work as much again.
    const std::string png = black_png(8192, 8193);
    ASSERT_LT(png.size(), 1024u * 1024u);
    std::ofstream(path_, std::ios::binary) << png;
    const long long before = peak_resident_bytes();
    EXPECT_EQ(load(&texture), "Failed to load texture\n");
    EXPECT_LT(peak_resident_bytes() - before, 16LL * 1024 * 1024) << "the image was decoded";
    const std::vector<unsigned char> drawn = draw(texture, 1, 1);
    EXPECT_EQ(drawn, (std::vector<unsigned char>{0, 0, 0, 255})) << "an incomplete texture samples black";
    glDeleteTextures(1, &texture);

    // At the cap it loads (after the refusal, whose peak memory must not include this).
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << black_png(8192, 8192);
    EXPECT_EQ(load(&texture), "");
    glDeleteTextures(1, &texture);
}

}  // namespace
