// The writer's lines: an edit's lines spliced into the text they came from give
// the text joined whole, and the line starts brought along by the splice are those
// of the new text.
#include "core/map_text.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using map_text::LineList;
using map_text::Splice;

struct SpliceCase {
    const char* name;
    std::string text;
    std::function<void(LineList&)> edit;
    std::string after;       // worked out by hand
    std::size_t first_line;  // the run of lines the splice replaces
    std::size_t old_lines;
};

// Four lines, the second longer than the others.
const std::string kFour = "a 1\nbb 22 bb\nc 3\nd 4\n";

TEST(LineListSplice, GivesTheTextJoinedWholeAndTheLineStartsOfIt)
{
    const SpliceCase cases[] = {
        {"one line grows", kFour, [](LineList& l) { l[1] = "bb 222 bb\n"; }, "a 1\nbb 222 bb\nc 3\nd 4\n", 1, 1},
        {"the first line shrinks", kFour, [](LineList& l) { l[0] = "\n"; }, "\nbb 22 bb\nc 3\nd 4\n", 0, 1},
        {"the last line changes", kFour, [](LineList& l) { l[3] = "d 44\n"; }, "a 1\nbb 22 bb\nc 3\nd 44\n", 3, 1},
        {"two lines apart: the run holds those between", kFour,
         [](LineList& l) {
             l[2] = "c 33\n";
             l[0] = "a 11\n";
         },
         "a 11\nbb 22 bb\nc 33\nd 4\n", 0, 3},
        {"a line asked for and left alike is no change", kFour,
         [](LineList& l) {
             (void)l[0];
             l[2] = "c 0\n";
             (void)l[3];
         },
         "a 1\nbb 22 bb\nc 0\nd 4\n", 2, 1},
        {"nothing changed", kFour, [](LineList& l) { (void)l[1]; }, kFour, 4, 0},
        {"a line inserted in the middle", kFour, [](LineList& l) { l.insert(2, "x\n"); },
         "a 1\nbb 22 bb\nx\nc 3\nd 4\n", 2, 0},
        {"a line inserted at the end", kFour, [](LineList& l) { l.insert(4, "e 5\n"); },
         "a 1\nbb 22 bb\nc 3\nd 4\ne 5\n", 4, 0},
        {"a line inserted first", kFour, [](LineList& l) { l.insert(0, "# new\n"); },
         "# new\na 1\nbb 22 bb\nc 3\nd 4\n", 0, 0},
        {"a line erased", kFour, [](LineList& l) { l.erase(1); }, "a 1\nc 3\nd 4\n", 1, 1},
        {"the last line erased", kFour, [](LineList& l) { l.erase(3); }, "a 1\nbb 22 bb\nc 3\n", 3, 1},
        {"lines changed, inserted and erased", kFour,
         [](LineList& l) {
             l[1] = "b\n";
             l.insert(3, "y\n");
             l.erase(0);
             l[2] = "cc\n";  // the inserted line
         },
         "b\nc 3\ncc\nd 4\n", 0, 3},
        {"a last line without its end gains one before a line after it", "a 1\nb 2",
         [](LineList& l) {
             l[1] += "\n";
             l.insert(2, "c 3");
         },
         "a 1\nb 2\nc 3", 1, 1},
        {"lines with carriage returns", "a 1\r\nb 2\r\nc 3\r\n", [](LineList& l) { l[1] = "b 20\r\n"; },
         "a 1\r\nb 20\r\nc 3\r\n", 1, 1},
    };
    for (const SpliceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::size_t> starts = map_text::line_starts(c.text);
        LineList lines(c.text, starts);
        c.edit(lines);
        ASSERT_EQ(lines.joined(), c.after);
        const Splice splice = lines.splice();
        EXPECT_EQ(map_text::spliced(c.text, splice), c.after);
        EXPECT_EQ(splice.first_line, c.first_line);
        EXPECT_EQ(splice.old_lines, c.old_lines);
        std::vector<std::size_t> moved = starts;
        ASSERT_TRUE(map_text::splice_line_starts(moved, splice));
        EXPECT_EQ(moved, map_text::line_starts(c.after));
    }
}

TEST(LineListSplice, LineStartsAreThoseOfTheLinesSplitLinesMakes)
{
    for (const std::string text : {"", "a", "a\n", "\n\n", "a\nbb\r\nccc", "[SECTOR]\n1 0 4 0 3\n"}) {
        SCOPED_TRACE(text);
        const std::vector<std::string> lines = map_text::split_lines(text);
        const std::vector<std::size_t> starts = map_text::line_starts(text);
        ASSERT_EQ(starts.size(), lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(text.substr(starts[i], lines[i].size()), lines[i]);
    }
}

// A run that ends without its line feed before lines that follow would join the
// next line to it: the starts cannot be brought along, and say so.
TEST(LineListSplice, AStartsUpdateThatWouldMergeLinesIsRefused)
{
    const std::string text = "a\nb\nc\n";
    std::vector<std::size_t> starts = map_text::line_starts(text);
    LineList lines(text, starts);
    lines[1] = "b";
    const Splice splice = lines.splice();
    EXPECT_EQ(map_text::spliced(text, splice), "a\nbc\n");
    EXPECT_FALSE(map_text::splice_line_starts(starts, splice));
    EXPECT_EQ(starts, map_text::line_starts(text));
}

}  // namespace
