// The shader program against a real GL context: silent success, and the exact
// reports for unreadable files (missing ones and directories), compile errors,
// link errors and long logs.
#include "viewer/shader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "support/gl_context.h"
#include "support/scratch_dir.h"
#include "support/shader_report.h"

namespace {

const std::string kGoodVertex =
    "#version 330 core\n"
    "layout (location = 0) in vec3 aPos;\n"
    "layout (location = 2) in vec2 aTexCoord;\n"
    "uniform mat4 mvp;\n"
    "out vec2 texCoord;\n"
    "void main() { gl_Position = mvp * vec4(aPos, 1.0); texCoord = aTexCoord; }\n";

const std::string kGoodFragment =
    "#version 330 core\n"
    "in vec2 texCoord;\n"
    "uniform sampler2D textureimg;\n"
    "out vec4 fragColor;\n"
    "void main() { fragColor = texture(textureimg, texCoord); }\n";

// Compiles, but a stage without main cannot be linked.
const std::string kVertexWithoutMain =
    "#version 330 core\n"
    "layout (location = 0) in vec3 aPos;\n"
    "vec4 place() { return vec4(aPos, 1.0); }\n";

const std::string kBrokenVertex = "#version 330 core\nvoid main() { gl_Position = undeclared; }\n";

class ShaderTest : public GLContextTest {
protected:
    void SetUp() override
    {
        GLContextTest::SetUp();
        vertexPath_ = scratch_.path("vertexshader.glsl");
        fragmentPath_ = scratch_.path("fragmentshader.glsl");
    }
    void TearDown() override
    {
        Shader::reading = Shader::Reading::whole;
        GLContextTest::TearDown();
    }

    static void write(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }

    // Construct a Shader from the two files and return what it printed.
    std::string build(GLuint* program = nullptr)
    {
        ::testing::internal::CaptureStdout();
        Shader shader(vertexPath_.c_str(), fragmentPath_.c_str());
        const std::string out = ::testing::internal::GetCapturedStdout();
        if (program)
            *program = shader.programId;
        return out;
    }

    ScratchDir scratch_;
    std::string vertexPath_;
    std::string fragmentPath_;
};

// The GL's own info log for one stage compiled from source.
std::string compile_log(GLenum stage, const std::string& source)
{
    const GLuint object = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(object, 1, &text, nullptr);
    glCompileShader(object);
    GLint length = 0;
    glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> log(static_cast<std::size_t>(length) + 1, '\0');
    glGetShaderInfoLog(object, length, nullptr, log.data());
    glDeleteShader(object);
    return log.data();
}

std::string compile_block(const std::string& label, const std::string& log)
{
    return shader_compile_header(label) + log + kShaderBlockEnd;
}

GLint link_status(GLuint program)
{
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    return status;
}

TEST_F(ShaderTest, ValidSourcesPrintNothingAndLink)
{
    write(vertexPath_, kGoodVertex);
    write(fragmentPath_, kGoodFragment);
    GLuint program = 0;
    EXPECT_EQ(build(&program), "");
    EXPECT_NE(program, 0u);
    EXPECT_EQ(link_status(program), GL_TRUE);
}

TEST_F(ShaderTest, MissingFileIsReportedOnceAndBothStagesGetEmptyText)
{
  for (const Shader::Reading reading : {Shader::Reading::whole, Shader::Reading::capped,
                                        Shader::Reading::cappedNoWait}) {
    SCOPED_TRACE(static_cast<int>(reading));
    Shader::reading = reading;
    enum Source { present, missing, directory, linkLoop };
    struct Case {
        const char* name;
        Source vertex;
        Source fragment;
        const char* reason;        // in the stream's description, when the library gives one
        bool namesVertex;          // read capped, the line names the vertex file, else the fragment file
        const char* cappedReason;  // read capped, the whole rest of the line after the name
    } const cases[] = {
        {"vertex file missing", missing, present, "", true, "No such file or directory"},
        {"fragment file missing", present, missing, "", false, "No such file or directory"},
        {"both missing", missing, missing, "", true, "No such file or directory"},
        // A directory opens, but reading it fails.
        {"vertex path is a directory", directory, present, "Is a directory", true, "Is a directory"},
        {"fragment path is a directory", present, directory, "Is a directory", false, "Is a directory"},
        // The vertex file opens, the fragment's open fails for a reason of its own:
        // the reason given is that open's, not one left over from before it.
        {"fragment path is a link to itself", present, linkLoop, "", false, "Too many levels of symbolic links"},
        {"vertex path is a link to itself", linkLoop, present, "", true, "Too many levels of symbolic links"},
    };
    const std::string prefix = kShaderFileUnread;
    // Both stages are compiled from empty text whichever file is missing.
    const std::string emptyVertex = compile_log(GL_VERTEX_SHADER, "");
    const std::string emptyFragment = compile_log(GL_FRAGMENT_SHADER, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto place = [](const std::string& path, Source source, const std::string& text) {
            std::remove(path.c_str());
            if (source == present) {
                write(path, text);
            } else if (source == directory) {
                ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
            } else if (source == linkLoop) {
                ASSERT_EQ(symlink(path.c_str(), path.c_str()), 0);
            }
        };
        place(vertexPath_, c.vertex, kGoodVertex);
        place(fragmentPath_, c.fragment, kGoodFragment);
        GLuint program = 0;
        const std::string out = build(&program);
        rmdir(vertexPath_.c_str());
        rmdir(fragmentPath_.c_str());

        ASSERT_EQ(out.rfind(prefix, 0), 0u) << out;
        const std::size_t lineEnd = out.find('\n');
        ASSERT_NE(lineEnd, std::string::npos);
        EXPECT_GT(lineEnd, prefix.size()) << "the stream's description follows the prefix";
        EXPECT_NE(out.substr(0, lineEnd).find(c.reason), std::string::npos) << out.substr(0, lineEnd);
        if (reading != Shader::Reading::whole) {
            const std::string named = (c.namesVertex ? vertexPath_ : fragmentPath_) + ": ";
            EXPECT_EQ(out.rfind(prefix + named, 0), 0u) << "names the file it could not read\n" << out.substr(0, lineEnd);
            EXPECT_EQ(out.substr(0, lineEnd), prefix + named + c.cappedReason) << "and why";
        }
        const std::string rest = out.substr(lineEnd + 1);
        EXPECT_EQ(rest.find("FILE_NOT_SUCCESSFULLY_READ"), std::string::npos) << "reported once";

        const std::string vertexBlock = compile_block("VERTEX", emptyVertex);
        const std::string fragmentBlock = compile_block("FRAGMENT", emptyFragment);
        EXPECT_EQ(rest.rfind(vertexBlock + fragmentBlock, 0), 0u) << rest;
        EXPECT_NE(rest.find(kShaderLinkHeader), std::string::npos);
        EXPECT_EQ(link_status(program), GL_FALSE);
    }
  }
}

// Read as the author's viewer reads them, a source is refused past 4 MiB (a
// device without end among them, at once and in bounded memory) with the one
// read-failure line; a pipe is read as a stream, or, for a watching viewer, is a
// file that cannot be read now, whether or not a writer comes.
TEST_F(ShaderTest, CappedReadingRefusesTooLongSourcesAndAPipeWhenItMustNotWait)
{
    constexpr std::size_t kFourMebibytes = 4194304;
    // The good vertex stage, padded with a comment to exactly size bytes.
    const auto padded = [&](std::size_t size) {
        std::string text = kGoodVertex + "//";
        text += std::string(size - text.size() - 1, 'x');
        return text + "\n";
    };
    enum class Vertex { file, devZero, pipeWithWriter };
    struct Case {
        const char* name;
        Shader::Reading reading;
        Vertex vertex;
        std::size_t size;     // of the file
        const char* refusal;  // in the read-failure line; nullptr: read and linked
    } const cases[] = {
        {"exactly 4 MiB", Shader::Reading::capped, Vertex::file, kFourMebibytes, nullptr},
        {"one byte more", Shader::Reading::capped, Vertex::file, kFourMebibytes + 1,
         ": more than 4194304 bytes"},
        {"one byte more, watching", Shader::Reading::cappedNoWait, Vertex::file, kFourMebibytes + 1,
         ": more than 4194304 bytes"},
        {"a link to /dev/zero", Shader::Reading::capped, Vertex::devZero, 0, ": more than 4194304 bytes"},
        {"a pipe and its writer", Shader::Reading::capped, Vertex::pipeWithWriter, 0, nullptr},
        {"a pipe and its writer, watching", Shader::Reading::cappedNoWait, Vertex::pipeWithWriter, 0,
         ": a pipe (FIFO), which cannot be read now"},
    };
    write(fragmentPath_, kGoodFragment);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shader::reading = c.reading;
        std::remove(vertexPath_.c_str());
        std::thread writer;
        std::atomic<bool> built{false};
        if (c.vertex == Vertex::file) {
            write(vertexPath_, padded(c.size));
        } else if (c.vertex == Vertex::devZero) {
            ASSERT_EQ(symlink("/dev/zero", vertexPath_.c_str()), 0);
        } else {
            ASSERT_EQ(mkfifo(vertexPath_.c_str(), 0600), 0);
            // Writes the stage as soon as a reader has the pipe open; a reader that
            // refuses the pipe never opens it, and the writer gives up once the
            // shader is built. A reader that looks at the pipe and closes it may
            // leave the writer a pipe without a reader: a failed write, not the
            // end of the test.
            std::signal(SIGPIPE, SIG_IGN);
            writer = std::thread([&] {
                int fd = -1;
                while (fd < 0 && !built)
                    fd = ::open(vertexPath_.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd < 0)
                    return;
                fcntl(fd, F_SETFL, 0);
                const ssize_t written = ::write(fd, kGoodVertex.data(), kGoodVertex.size());
                (void)written;
                ::close(fd);
            });
        }
        GLuint program = 0;
        const std::string out = build(&program);
        built = true;
        if (writer.joinable())
            writer.join();
        if (!c.refusal) {
            EXPECT_EQ(out, "");
            EXPECT_EQ(link_status(program), GL_TRUE);
            continue;
        }
        const std::string line = kShaderFileUnread + vertexPath_ + c.refusal;
        ASSERT_EQ(out.rfind(line, 0), 0u) << out.substr(0, 200);
        const std::string rest = out.substr(out.find('\n') + 1);
        EXPECT_EQ(rest.rfind(compile_block("VERTEX", compile_log(GL_VERTEX_SHADER, "")), 0), 0u)
            << "both stages empty, as after any read failure\n" << rest.substr(0, 200);
        EXPECT_EQ(link_status(program), GL_FALSE);
    }
}

// The number of descriptors the test process has open.
std::size_t openDescriptors()
{
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n;
}

TEST_F(ShaderTest, CappedReadingClosesBothFilesWhateverBecomesOfThem)
{
    struct Case {
        const char* name;
        std::string vertex;  // the stages' texts, and whether each file is there at all
        bool vertexThere;
        std::string fragment;
        bool fragmentThere;
    } const cases[] = {
        {"both read", kGoodVertex, true, kGoodFragment, true},
        {"no vertex stage", "", false, kGoodFragment, true},
        {"no fragment stage", kGoodVertex, true, "", false},
        {"a fragment stage too long", kGoodVertex, true, std::string(Shader::kMaxSourceBytes + 1, ' '), true},
    };
    for (const Shader::Reading reading : {Shader::Reading::capped, Shader::Reading::cappedNoWait}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Shader::reading = reading;
            std::remove(vertexPath_.c_str());
            std::remove(fragmentPath_.c_str());
            if (c.vertexThere)
                write(vertexPath_, c.vertex);
            if (c.fragmentThere)
                write(fragmentPath_, c.fragment);
            build();  // whatever the GL keeps open for a first program is open from here on
            const std::size_t before = openDescriptors();
            for (int i = 0; i < 3; ++i)
                build();
            EXPECT_EQ(openDescriptors(), before) << "descriptors left open by three builds";
        }
    }
}

TEST_F(ShaderTest, CompileErrorPrintsTheGlLogBetweenLabelAndSeparator)
{
    write(vertexPath_, kBrokenVertex);
    write(fragmentPath_, kGoodFragment);
    GLuint program = 0;
    const std::string out = build(&program);
    const std::string log = compile_log(GL_VERTEX_SHADER, kBrokenVertex);
    ASSERT_FALSE(log.empty());
    const std::string vertexBlock = compile_block("VERTEX", log);
    ASSERT_EQ(out.rfind(vertexBlock, 0), 0u) << out;
    // The fragment stage compiles, so the next report is the link's.
    EXPECT_EQ(out.substr(vertexBlock.size()).rfind(kShaderLinkHeader, 0), 0u)
        << out;
    EXPECT_EQ(link_status(program), GL_FALSE);
}

TEST_F(ShaderTest, EveryFailedStageReportsInOrder)
{
    write(vertexPath_, kBrokenVertex);
    write(fragmentPath_, "#version 330 core\nvoid main() { nonsense; }\n");
    const std::string out = build();
    const std::size_t vertex = out.find("of type: VERTEX\n");
    const std::size_t fragment = out.find("of type: FRAGMENT\n");
    const std::size_t program = out.find(kShaderLinkHeader);
    ASSERT_NE(vertex, std::string::npos) << out;
    ASSERT_NE(fragment, std::string::npos) << out;
    ASSERT_NE(program, std::string::npos) << out;
    EXPECT_LT(vertex, fragment);
    EXPECT_LT(fragment, program);
}

TEST_F(ShaderTest, LinkErrorIsReportedWithTheProgramLog)
{
    write(vertexPath_, kVertexWithoutMain);
    write(fragmentPath_, kGoodFragment);
    GLuint program = 0;
    const std::string out = build(&program);
    ASSERT_EQ(link_status(program), GL_FALSE);
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> log(static_cast<std::size_t>(length) + 1, '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    EXPECT_EQ(out, kShaderLinkHeader + log.data() + kShaderBlockEnd);
}

TEST_F(ShaderTest, LinkedSaysWhetherTheProgramCanDraw)
{
    struct Case {
        const char* name;
        const std::string& vertex;
        bool linked;
    } cases[] = {
        {"valid sources", kGoodVertex, true},
        {"a stage that compiles but cannot be linked", kVertexWithoutMain, false},
        {"a stage that does not compile", kBrokenVertex, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(vertexPath_, c.vertex);
        write(fragmentPath_, kGoodFragment);
        ::testing::internal::CaptureStdout();
        const Shader shader(vertexPath_.c_str(), fragmentPath_.c_str());
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(shader.linked(), c.linked);
    }
}

TEST_F(ShaderTest, LongLogIsCutTo1023Characters)
{
    std::string source = "#version 330 core\nvoid main() {\n";
    for (int i = 0; i < 200; ++i)
        source += "  float v" + std::to_string(i) + " = undeclared" + std::to_string(i) + ";\n";
    source += "}\n";
    const std::string full = compile_log(GL_VERTEX_SHADER, source);
    ASSERT_GT(full.size(), 1023u) << "the fixture must make a log longer than the buffer";

    write(vertexPath_, source);
    write(fragmentPath_, kGoodFragment);
    const std::string out = build();
    EXPECT_EQ(out.rfind(compile_block("VERTEX", full.substr(0, 1023)), 0u), 0u) << out.substr(0, 200);
}

TEST_F(ShaderTest, ZeroByteFileIsEmptyTextNotAReadFailure)
{
    write(vertexPath_, "");
    write(fragmentPath_, kGoodFragment);
    const std::string out = build();
    EXPECT_EQ(out.find("FILE_NOT_SUCCESSFULLY_READ"), std::string::npos) << out;
    EXPECT_EQ(out.rfind(compile_block("VERTEX", compile_log(GL_VERTEX_SHADER, "")), 0), 0u) << out;
}

TEST_F(ShaderTest, TextAfterANulByteIsNotSeen)
{
    write(vertexPath_, kGoodVertex + std::string(1, '\0') + "this is not GLSL");
    write(fragmentPath_, kGoodFragment);
    GLuint program = 0;
    EXPECT_EQ(build(&program), "");
    EXPECT_EQ(link_status(program), GL_TRUE);
}

TEST_F(ShaderTest, SettersReachTheProgramAndIgnoreUnknownNames)
{
    write(vertexPath_, kGoodVertex);
    write(fragmentPath_, kGoodFragment);
    ::testing::internal::CaptureStdout();
    Shader shader(vertexPath_.c_str(), fragmentPath_.c_str());
    shader.use();
    glm::mat4 m(1.0f);
    m[3][0] = 2.5f;  // column 3, row 0: a translation in x
    shader.setMat4("mvp", m);
    shader.setInt("textureimg", 3);
    shader.setInt("no such uniform", 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    float stored[16] = {};
    glGetUniformfv(shader.programId, glGetUniformLocation(shader.programId, "mvp"), stored);
    EXPECT_FLOAT_EQ(stored[12], 2.5f) << "column-major, untransposed";
    GLint unit = 0;
    glGetUniformiv(shader.programId, glGetUniformLocation(shader.programId, "textureimg"), &unit);
    EXPECT_EQ(unit, 3);
}

}  // namespace
