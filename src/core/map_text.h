// A map file's text, line by line, and its lossless writer: for the edit model
// (map_document.h) and for everything that writes a map's numbers.
//
// The writer works on a plan: the text's lines (each with its line end), where
// each sector, wall and the start line stand among them, and the map an edit means
// to leave. An edit changes the plan's map and inserts or removes lines; then every
// number of every data line whose value differs from the plan's map is written
// again in place, and only those, as the shortest text that reads back as the same
// float (format_number). A line no edit touched keeps every byte.
//
// Plain C++ and GLM; no GL, no window, prints nothing.
#pragma once

#include <cstddef>
#include <deque>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "core/map.h"
#include "core/number_text.h"

struct Level;


// The pieces of the writer that the edits use. Line indices count from 0.
namespace map_text {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
constexpr int kDataFields = 5;

// A run of bytes in a line: [begin, end).
struct Span {
    std::size_t begin;
    std::size_t end;
};

enum class FieldKind { integer, count, number };

inline constexpr FieldKind kSectorFields[kDataFields] = {FieldKind::integer, FieldKind::count, FieldKind::count,
                                                         FieldKind::number, FieldKind::number};
inline constexpr FieldKind kWallFields[kDataFields] = {FieldKind::number, FieldKind::number, FieldKind::number,
                                                       FieldKind::number, FieldKind::integer};

bool is_space(char c);
std::size_t skip_space(const std::string& line, std::size_t at);
// The spans of the five numbers of a data line; false when they are not all there.
bool data_spans(const std::string& line, const FieldKind (&kinds)[kDataFields], Span (&spans)[kDataFields]);
// The spans of a start line's numbers after its keyword, at most three.
std::vector<Span> start_spans(const std::string& line);
// A number as the shortest text that reads back as it; zero is "0", never "-0".
std::string number_text(float v);
// The line end of a line: "\r\n", "\n", or nothing for a last line without one.
std::string line_end_of(const std::string& line);
// The lines of a text, each with its line end.
std::vector<std::string> split_lines(const std::string& text);

// Which section header a line is, by the loader's rule.
enum class Header { none, sectors, walls };
Header header_of(const std::string& line);

bool same_point(glm::vec2 a, glm::vec2 b);
// Whether sector s's run holds wall k.
bool run_holds(const Sector& s, std::size_t k);

// Where each line of a text begins (the first at 0; none for an empty text): the
// lines as split_lines splits them.
std::vector<std::size_t> line_starts(std::string_view text);

// What an edit did to a text, as one run of bytes: the bytes [at, at + length) of
// the text before, which were the lines [first_line, first_line + old_lines),
// give way to text. A run that changes nothing is length 0 and text "".
struct Splice {
    std::size_t at = 0;
    std::size_t length = 0;
    std::string text;
    std::size_t first_line = 0;
    std::size_t old_lines = 0;
};

// The text a splice makes of before.
std::string spliced(std::string_view before, const Splice& splice);

// Bring starts, the line starts of the text before a splice, to those of the text it
// makes. False, starts untouched, when the lines after the run would not begin where
// they began (a run that ends without its line feed before them): then only
// line_starts of the new text knows.
bool splice_line_starts(std::vector<std::size_t>& starts, const Splice& splice);

// The lines of a text as an edit rewrites them, each with its line feed: a line
// stays a view of the text until it is asked for (operator[]), and is then a
// string of its own, so that an edit of a large level costs the lines it touches,
// not a string for every line. Until a line comes or goes, the list is the text's
// line starts (given, or found) and the lines asked for. The text and the starts
// must outlive the list; a line asked for stays where it is while the list lives.
class LineList {
public:
    explicit LineList(std::string_view text) : text_(text), found_(line_starts(text)) {}
    LineList(std::string_view text, const std::vector<std::size_t>& starts) : text_(text), given_(&starts) {}

    std::size_t size() const { return moved_ ? entries_.size() : starts().size(); }
    bool empty() const { return size() == 0; }
    std::string& operator[](std::size_t i) const;
    std::string& back() const { return (*this)[size() - 1]; }
    // Insert line before line at (at == size(): at the end).
    void insert(std::size_t at, std::string line);
    void erase(std::size_t at);
    std::string joined() const;
    // The run of the text that the lines now differ from it in: from the first line
    // that differs to the last, the lines between them written whole.
    Splice splice() const;

private:
    static constexpr std::size_t kInText = static_cast<std::size_t>(-1);
    struct Entry {
        std::size_t at;      // of the line in text_, while own is kInText
        std::size_t length;  // bytes of it there
        std::size_t own;     // its string in own_, or kInText
    };
    // Line i of the text.
    std::string_view text_line(std::size_t i) const;
    Entry text_entry(std::size_t i) const;
    // The entry of line i of the list, which is line i of the text while no line
    // has come or gone.
    Entry entry(std::size_t i) const;
    // Every line as an entry, for a line to come or go.
    void move_lines();
    // Whether entry e (line i of the list) holds the bytes of line t of the text.
    bool holds(const Entry& e, std::size_t t) const;
    std::string_view bytes_of(const Entry& e) const
    {
        return e.own == kInText ? text_.substr(e.at, e.length) : std::string_view(own_[e.own]);
    }

    const std::vector<std::size_t>& starts() const { return given_ ? *given_ : found_; }

    std::string_view text_;
    std::vector<std::size_t> found_;                   // the starts when none were given
    const std::vector<std::size_t>* given_ = nullptr;  // the starts given
    bool moved_ = false;  // a line has come or gone: entries_ is the list
    mutable std::vector<Entry> entries_;
    mutable std::vector<std::pair<std::size_t, std::size_t>> asked_;  // before moved_: (line, own), by line
    mutable std::deque<std::string> own_;  // the lines asked for or inserted
};

// The text being edited and the map it is meant to give.
struct Plan {
    explicit Plan(std::string_view text) : lines(text) {}
    Plan(std::string_view text, const std::vector<std::size_t>& starts) : lines(text, starts) {}

    LineList lines;
    std::vector<std::size_t> sector_line;  // per slot (slot 0 unused): its line
    std::vector<std::size_t> wall_line;    // per wall: its line
    std::size_t start_line = kNone;        // the start line that is read
    std::vector<Sector> sectors;           // per slot, slot 0 unused
    std::vector<Wall> walls;
    MapStart start{};
    std::string line_end;  // the file's own, for lines that have none to copy
    // The level the plan was made from, and whether a line has come or gone since:
    // while none has, a sector or wall equal to the one read from its line needs
    // no writing.
    const Level* read = nullptr;
    bool lines_moved = false;

    // Shift every line index at or past at by delta (+1 or -1).
    void shift_lines(std::size_t at, int delta);

    // Insert a line before line at (at == lines.size(): at the end). A last line
    // without a line end gets one, and the new line, now last, goes without.
    void insert_line(std::size_t at, std::string text);

    // Remove line at, whose index no sector, wall or start refers to any longer. When
    // it was the last line and had no line end, the new last line loses its own.
    void erase_line(std::size_t at);

    // A new data line with these fields, in the style of the line tmpl (its
    // indentation, the white space between its numbers, its line end) or of single
    // spaces when there is none. With keep_fields, the words after tmpl's fifth
    // number, up to a comment, go on the new line too.
    std::string compose(const std::string* tmpl, const FieldKind (&kinds)[kDataFields],
                        const std::string (&fields)[kDataFields], bool keep_fields) const;

    std::string sector_text(const std::string* tmpl, const Sector& s) const;

    std::string wall_text(const std::string* tmpl, const Wall& w, bool keep_fields) const;

    // The line of the last wall, or null when there is none.
    const std::string* last_wall_line() const;

    // Split wall k at p: it ends at p, and a new wall on the next line runs on to
    // its old end. Runs after it move up one; runs that hold it grow by one.
    void split(std::size_t k, glm::vec2 p);

    // Where a new line of a section goes: after the last data line of that kind,
    // else after the last header of the section; npos when the file has neither.
    std::size_t section_end(const std::vector<std::size_t>& data_lines, Header header) const;

    // Insert a data line at the end of its section, beginning the section at the
    // end of the file when it has none. Returns the line's index.
    std::size_t append_to_section(const std::vector<std::size_t>& data_lines, Header header, std::string text);

    // Write each number of a data line again where its value differs from the plan's;
    // text(i) is the text of number i, made only for a number that is written.
    template <class Text>
    void sync_line(std::string& line, const FieldKind (&kinds)[kDataFields], const double (&values)[kDataFields],
                   const Text& text);

    // Bring every data line and the start line to the plan's map.
    void sync();

    void sync_start(std::string& line);

    std::string joined() const;

    // Whether level holds exactly the plan's map.
    bool matches(const Level& level) const;
};

// The plan of a text as it stands: its lines and the map level (loaded from text)
// holds; starts, when given, are the text's line starts (line_starts).
Plan plan_of(const std::string& text, const Level& level);
Plan plan_of(const std::string& text, const std::vector<std::size_t>& starts, const Level& level);

}  // namespace map_text
