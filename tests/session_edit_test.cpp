// The session shown an edit in place against a session shown the edited level
// whole: the same map buffer, the same report, the same picture; and when a level
// is large enough to be culled.
#include "viewer/session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/level.h"
#include "core/map_document.h"
#include "support/gl_context.h"
#include "support/large_level.h"

namespace {

// Fixture whose helpers read back from the GL what a session has uploaded and drawn. Two sessions
// in the same test can then be compared byte by byte, without trusting what either says about
// itself.
class SessionEditTest : public GLContextTest {
protected:
    static ViewerFiles files()
    {
        const std::string source = SECTORWALK_SOURCE_DIR;
        ViewerFiles f;
        f.vertexShaderPath = source + "/vertexshader.glsl";
        f.fragmentShaderPath = source + "/fragmentshader.glsl";
        f.ballTexturePath = source + "/sources/textures/w65b_2.png";
        f.mapTexturePath = source + "/sources/textures/brks_y.png";
        f.surfaces = true;
        f.surfaceVertexShaderPath = source + "/surfacevertex.glsl";
        f.surfaceFragmentShaderPath = source + "/surfacefragment.glsl";
        f.dataDirectory = source;
        return f;
    }

    // What the session's map buffer holds.
    static std::vector<MapVertex> buffer(ViewerSession& session)
    {
        // The size query and the read below both act on whatever is bound to GL_ARRAY_BUFFER, so
        // the bind comes first. The binding is left changed on return.
        glBindBuffer(GL_ARRAY_BUFFER, session.scene().mapVertexBuffer);
        GLint bytes = 0;
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
        // The byte size has to be a whole number of vertices: the division sizes the vector, while
        // the read below writes all the bytes.
        std::vector<MapVertex> vertices(static_cast<std::size_t>(bytes) / sizeof(MapVertex));
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, bytes, vertices.data());
        return vertices;
    }

    // The bytes a buffer holds.
    static std::vector<unsigned char> contents(GLuint name)
    {
        // Index buffers are read through GL_ARRAY_BUFFER too. The GL lets a buffer be bound to any
        // target, and GL_ELEMENT_ARRAY_BUFFER would change the index binding of the current vertex
        // array.
        glBindBuffer(GL_ARRAY_BUFFER, name);
        GLint bytes = 0;
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
        std::vector<unsigned char> out(static_cast<std::size_t>(bytes));
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, bytes, out.data());
        return out;
    }

    // The 64 x 64 picture the session draws now.
    static std::vector<unsigned char> picture(ViewerSession& session)
    {
        // Both sessions draw into the same framebuffer, so colour and depth left by the other
        // one's picture must go first, or they could hide or stand in for this one's faces.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        session.draw(1.0f);
        // Four bytes a pixel. A row is 256 bytes, a multiple of the default pack alignment of 4,
        // so glReadPixels adds no padding and the 16384 bytes are filled exactly.
        std::vector<unsigned char> pixels(64 * 64 * 4);
        glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
};

// The forty rooms with a floor texture and a light in every third, so that they
// draw with surfaces (the texture is in no folder: its warnings are in the report).
std::string rooms_text()
{
    const std::string text = large_level_text();
    // Parsed only to learn which text line each sector was read from; the result is built from the
    // text itself.
    const Level rooms = make_level(text, "rooms.txt");
    std::string out;
    std::size_t line = 0;
    // Steps from line start to line start. The text has to end in a newline, so that the last step
    // lands on text.size() and ends the loop; a find that fails gives npos, and adding 1 wraps it
    // to 0.
    for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        // Counted before use, so the first line is 1, to match the numbers in sector_line.
        ++line;
        std::string here = text.substr(at, text.find('\n', at) - at);
        // Slots 1, 4, 7 and so on; slot 0 is no room of the text. The cases below that edit
        // sectors 1, 4 and 7 therefore change a floor that already has floor1, while sectors 2, 3
        // and 6 start without a texture.
        for (std::size_t slot = 1; slot < rooms.num_sectors(); slot += 3)
            if (rooms.lines.sector_line[slot] == line)
                here += " floor=floor1 light=0.75";
        out += here + "\n";
    }
    return out;
}

// The cases run in order on one document and their edits add up: a case may count on what an
// earlier one left, as the two that move sector 4's floor or the two pairs on sectors 20 and 21
// do. Adding, dropping or reordering a case can change what the later ones expect.
TEST_F(SessionEditTest, AnEditShownInPlaceGivesTheBufferReportAndPictureOfTheLevelShownWhole)
{
    // in_place: the document brings the edit in place; shown_in_place: the session too.
    struct Case {
        const char* what;
        std::function<EditResult(MapDocument&)> edit;
        bool in_place;
        // True only where in_place is true as well: a session cannot patch what the document
        // itself rebuilt, as after the wall split.
        bool shown_in_place;
    } cases[] = {
        {"a floor raised", [](MapDocument& d) { return d.change_height(5, Flat::floor, 0.125f); }, true, true},
        {"a ceiling lowered under its floor", [](MapDocument& d) { return d.change_height(2, Flat::ceiling, -3.0f); },
         true, false},
        {"a floor lowered", [](MapDocument& d) { return d.change_height(1, Flat::floor, -0.5f); }, true, true},
        // Its neighbours' steps up to it stay: a warning comes, the faces do not change.
        {"a floor raised above its ceiling", [](MapDocument& d) { return d.change_height(4, Flat::floor, 3.25f); },
         true, true},
        {"that floor made level with its neighbours",
         [](MapDocument& d) { return d.change_height(4, Flat::floor, -3.5f); }, true, false},
        {"a field", [](MapDocument& d) { return d.set_field(FieldLine::sector, 3, "light", "0.5"); }, true, true},
        // A layer after the others, its image read from the data folder.
        {"a floor texture a folder holds", [](MapDocument& d) { return d.set_field(FieldLine::sector, 4, "floor", "stone"); },
         true, true},
        {"a texture renamed to another the level shows",
         [](MapDocument& d) { return d.set_field(FieldLine::sector, 7, "floor", "stone"); }, true, true},
        // The first floor's texture is now first met later: the layers move.
        {"the first floor's texture renamed",
         [](MapDocument& d) { return d.set_field(FieldLine::sector, 1, "floor", "wood"); }, true, false},
        {"a light changed", [](MapDocument& d) { return d.set_field(FieldLine::sector, 2, "light", "0.25"); }, true, true},
        {"a texture no folder holds",
         [](MapDocument& d) { return d.set_field(FieldLine::sector, 11, "ceiling", "nowhere"); }, true, true},
        {"a ceiling opened to the sky", [](MapDocument& d) { return d.set_field(FieldLine::sector, 6, "ceiling", "sky"); },
         true, false},
        {"a wall split", [](MapDocument& d) { return d.split_wall(0, glm::vec2(0.5f, 0)); }, false, false},
        {"a floor raised after it", [](MapDocument& d) { return d.change_height(6, Flat::floor, 0.125f); }, true, true},
        {"a texture a folder holds, first met after the others",
         [](MapDocument& d) { return d.set_field(FieldLine::sector, 12, "floor", "tiles"); }, true, true},
        {"a floor given a texture no face shows", [](MapDocument& d) { return d.set_field(FieldLine::sector, 20, "floor", "brass"); },
         true, true},
        {"the next floor given it too", [](MapDocument& d) { return d.set_field(FieldLine::sector, 21, "floor", "brass"); },
         true, true},
        // Its first face is the next floor's now: the layers stay.
        {"the first floor of a texture given another",
         [](MapDocument& d) { return d.set_field(FieldLine::sector, 20, "floor", "floor1"); }, true, true},
        {"the last floor of that texture given another",
         [](MapDocument& d) { return d.set_field(FieldLine::sector, 21, "floor", "floor1"); }, true, false},
    };
    MapDocument doc;
    ASSERT_EQ(doc.open_text(rooms_text()), MAP_LOADED);
    ViewerSession edited(files(), 0.1f);
    edited.showLevel(doc.level(), doc.last_change(), "rooms.txt");
    edited.start();
    // The picture check needs both sessions to look from the same place.
    edited.placePlayer(MapStart{glm::vec2(1, 1), 0.0f});
    // Without surfaces the checks on layers, runs and surface buffers could pass with nothing to
    // compare.
    ASSERT_TRUE(edited.drawsSurfaces());
    ViewerSession whole(files(), 0.1f);
    whole.showLevel(doc.level(), "rooms.txt");
    whole.start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EditResult made = c.edit(doc);
        ASSERT_TRUE(made.made) << made.reason;
        EXPECT_EQ(!doc.last_change().whole, c.in_place);
        // Shown after each edit, since the change handed over is the last one alone. This session
        // builds on its own earlier state, so a wrong patch in one case can also fail the cases
        // after it.
        edited.showLevel(doc.level(), doc.last_change(), "rooms.txt");
        EXPECT_EQ(edited.shownInPlace(), c.shown_in_place);
        // Given no change record, this session has nothing to patch from and is the reference for
        // the comparisons below.
        whole.showLevel(doc.level(), "rooms.txt");
        const std::vector<MapVertex> got = buffer(edited), want = buffer(whole);
        // Stops the test on a mismatch, because memcmp below reads got.size() vertices from both
        // vectors.
        ASSERT_EQ(got.size(), want.size());
        // Compares bytes, not values, so even 0.0 against -0.0 counts as a difference.
        EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(MapVertex)), 0);
        EXPECT_EQ(edited.surfaceNames(), whole.surfaceNames());
        EXPECT_EQ(contents(edited.surfaceMesh().surfaceBuffer), contents(whole.surfaceMesh().surfaceBuffer));
        EXPECT_EQ(contents(edited.surfaceMesh().indexBuffer), contents(whole.surfaceMesh().indexBuffer));
        // The loop indexes both lists by the same layer, so unequal lengths must end the test
        // here.
        ASSERT_EQ(edited.surfaceMesh().runs.size(), whole.surfaceMesh().runs.size());
        for (std::size_t l = 0; l < whole.surfaceMesh().runs.size(); ++l)
            EXPECT_TRUE(edited.surfaceMesh().runs[l].first == whole.surfaceMesh().runs[l].first &&
                        edited.surfaceMesh().runs[l].count == whole.surfaceMesh().runs[l].count)
                << "layer " << l;
        EXPECT_EQ(edited.surfaceTextures().problems, whole.surfaceTextures().problems);
        const std::vector<MapDiagnostic>& a = edited.lastLoad().diagnostics;
        const std::vector<MapDiagnostic>& b = whole.lastLoad().diagnostics;
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i)
            EXPECT_TRUE(a[i].line == b[i].line && a[i].text == b[i].text) << a[i].text << " | " << b[i].text;
        EXPECT_EQ(edited.lastLoad().num_sectors, whole.lastLoad().num_sectors);
        EXPECT_EQ(picture(edited), picture(whole));
    }
}

// A strip of count boxes, apart from each other, the start in the first.
std::string boxes_text(std::size_t count)
{
    std::string sectors = "start 1 1\n[SECTOR]\n", walls = "[WALL]\n";
    for (std::size_t i = 0; i < count; ++i) {
        // Box i spans x from 10i to 10i + 4 and y from 0 to 4, which leaves a gap of 6 to the
        // next: box 2 runs from 20 to 24.
        const std::string a = std::to_string(10 * i), b = std::to_string(10 * i + 4);
        // Ids count from 1 and each box owns four walls in a row, so box 2 is sector 3 with its
        // walls starting at index 8.
        sectors += std::to_string(i + 1) + " " + std::to_string(4 * i) + " 4 0 3\n";
        // Four walls going round the box, each starting where the one before ended: for box 2,
        // (20, 0), (24, 0), (24, 4), (20, 4) and back.
        walls += a + " 0 " + b + " 0 0\n" + b + " 0 " + b + " 4 0\n" + b + " 4 " + a + " 4 0\n" + a + " 4 " + a +
                 " 0 0\n";
    }
    return sectors + walls;
}

TEST_F(SessionEditTest, ALargeLevelIsCulledFromOneSectorPastTheThreshold)
{
    const struct {
        std::size_t sectors;
        CullingMode mode;
        bool culls;
    } cases[] = {
        {kCullAboveSectors, CullingMode::large, false},
        {kCullAboveSectors + 1, CullingMode::large, true},
        {kCullAboveSectors, CullingMode::always, true},
        {kCullAboveSectors + 1, CullingMode::never, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sectors) + " sectors");
        const Level level = make_level(boxes_text(c.sectors), "boxes.txt");
        ASSERT_TRUE(level.loaded());
        // num_sectors() counts slot 0 too, one more than the rooms in the text. The threshold is
        // meant in rooms, so a comparison with the raw count would start culling one room early.
        ASSERT_EQ(level.num_sectors(), c.sectors + 1);
        ViewerSession session(files(), 0.1f);
        session.showLevel(level, "boxes.txt");
        // Set after the level is shown, so culls() has to follow the mode as it stands when asked.
        // The session is never started: the answer needs no drawing.
        session.setCullingMode(c.mode);
        EXPECT_EQ(session.culls(), c.culls);
    }
}

}  // namespace
