// The shipped fragment stage against a real GL context: a face is shaded by the
// way its normal turns (floors whole, faces along x and z darker), and a face
// whose position has no slopes across the screen, which gives no normal, is
// shaded as a floor rather than drawn black.
#include "viewer/shader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/gl_context.h"
#include "support/scratch_dir.h"

namespace {

// A quad over the whole viewport whose position before mvp ("objectPos") is
// origin plus slopeX times clip x plus slopeY times clip y, near the eye (no
// fading), with one texture coordinate throughout.
const char* const kSlopesVertex =
    "#version 330 core\n"
    "layout (location = 0) in vec2 aCorner;\n"
    "uniform vec3 slopeX;\n"
    "uniform vec3 slopeY;\n"
    "uniform vec3 origin;\n"
    "out vec2 texCoord;\n"
    "out vec3 objectPos;\n"
    "out float viewDepth;\n"
    "void main() {\n"
    "    gl_Position = vec4(aCorner, 0.0, 1.0);\n"
    "    texCoord = vec2(0.5);\n"
    "    objectPos = origin + aCorner.x * slopeX + aCorner.y * slopeY;\n"
    "    viewDepth = 0.0;\n"
    "}\n";

constexpr int kSize = 8;                                // pixels each way
constexpr std::array<int, 3> kTexel = {200, 100, 60};   // the one texel, RGB

class FragmentShadingTest : public GLContextTest {};

TEST_F(FragmentShadingTest, ShadesByTheNormalAndAFaceWithoutSlopesAsAFloor)
{
    ScratchDir scratch;
    const std::string vertex = scratch.write("vertexshader.glsl", kSlopesVertex);
    ::testing::internal::CaptureStdout();
    Shader shader(vertex.c_str(), SECTORWALK_SOURCE_DIR "/fragmentshader.glsl");
    ASSERT_EQ(::testing::internal::GetCapturedStdout(), "");
    shader.use();
    shader.setInt("textureimg", 0);

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const unsigned char texel[3] = {kTexel[0], kTexel[1], kTexel[2]};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, texel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    GLuint framebuffer = 0, colour = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, kSize, kSize);

    const float corners[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    GLuint array = 0, buffer = 0;
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    glEnableVertexAttribArray(0);

    // The cross product of the slopes is the normal; its shade, worked by hand from
    // the fragment stage's brightness of floors (1), faces along x (0.7) and along
    // z (0.85), times the texel.
    const struct {
        const char* face;
        float slope_x[3], slope_y[3];
        float origin[3];
        std::array<int, 3> rgb;
    } cases[] = {
        {"a floor", {1, 0, 0}, {0, 0, 1}, {0, 0, 0}, {200, 100, 60}},
        {"a wall along x", {0, 0, 1}, {0, 1, 0}, {0, 0, 0}, {140, 70, 42}},
        {"a wall along z", {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {170, 85, 51}},
        {"a wall along z away from the origin", {1, 0, 0}, {0, 1, 0}, {3, 1, -2}, {170, 85, 51}},
        {"a face without slopes", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {200, 100, 60}},
        // What tells a face without a normal is its slopes, not where it lies.
        {"a face without slopes away from the origin", {0, 0, 0}, {0, 0, 0}, {3, 1, -2}, {200, 100, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glUniform3fv(glGetUniformLocation(shader.programId, "slopeX"), 1, c.slope_x);
        glUniform3fv(glGetUniformLocation(shader.programId, "slopeY"), 1, c.slope_y);
        glUniform3fv(glGetUniformLocation(shader.programId, "origin"), 1, c.origin);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        unsigned char pixel[4] = {};
        glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(pixel[channel], c.rgb[channel], 1) << "channel " << channel;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &array);
    glDeleteRenderbuffers(1, &colour);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
}

}  // namespace
