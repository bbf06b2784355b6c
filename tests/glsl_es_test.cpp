// The web build's rewrite of the shader files for GLSL ES 3.00: only an exact
// desktop version line becomes the ES preamble; the rest of the text is kept.
#include "viewer/glsl_es.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(GlslEs, RewritesTheDesktopVersionLineAndKeepsTheRest)
{
    struct Case {
        const char* what;
        std::string source;
        std::string expected;
    } cases[] = {
        {"a stage", "#version 330 core\nin vec2 uv;\nvoid main() {}\n",
         "#version 300 es\nprecision highp float;\n#line 2\nin vec2 uv;\nvoid main() {}\n"},
        {"written on Windows", "#version 330 core\r\nvoid main() {}\r\n",
         "#version 300 es\nprecision highp float;\n#line 2\nvoid main() {}\r\n"},
        {"trailing blanks", "#version 330 core \t\nvoid main() {}\n",
         "#version 300 es\nprecision highp float;\n#line 2\nvoid main() {}\n"},
        {"the version line alone", "#version 330 core", "#version 300 es\nprecision highp float;\n#line 2\n"},
        {"another version", "#version 410 core\nvoid main() {}\n", "#version 410 core\nvoid main() {}\n"},
        {"no profile", "#version 330\nvoid main() {}\n", "#version 330\nvoid main() {}\n"},
        {"a longer word", "#version 330 coreX\n", "#version 330 coreX\n"},
        {"a comment first", "// stage\n#version 330 core\n", "// stage\n#version 330 core\n"},
        {"leading blank", " #version 330 core\n", " #version 330 core\n"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(toGlslEs(c.source), c.expected);
    }
}

TEST(GlslEs, RewritesTheShippedStages)
{
    // Both shipped files start with the desktop line, so the web build changes them.
    for (const char* name : {"/vertexshader.glsl", "/fragmentshader.glsl"}) {
        SCOPED_TRACE(name);
        std::FILE* file = std::fopen((std::string(SECTORWALK_SOURCE_DIR) + name).c_str(), "r");
        ASSERT_NE(file, nullptr);
        char first[64] = {};
        ASSERT_NE(std::fgets(first, sizeof first, file), nullptr);
        std::fclose(file);
        EXPECT_EQ(toGlslEs(first).rfind("#version 300 es\n", 0), 0u);
    }
}

}  // namespace
