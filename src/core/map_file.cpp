// The sector map store and its text file.
//
// The file is read line by line. Blank lines and "#" comments are skipped; a line
// starting with "[" may switch the section; any other line is a data line of the
// current section. Lines are read whole, whatever their length, so the tail of a
// long line is never taken for a line of its own. The file is read in pieces and
// refused past MAX_MAP_FILE_BYTES, so a file without end costs bounded memory and time.
#include "core/map.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/text_space.h"

MapState state;

namespace {

enum class Section { none, sectors, walls };

constexpr int kFieldsPerLine = 5;
constexpr std::size_t kReadPieceBytes = 64 * 1024;  // bytes asked of the file at a time
constexpr std::size_t kFirstLineBytes = 1024;       // the line buffer's first size, bytes

// Owns the FILE and the buffers of one load, so every way out closes the file. A
// load from text in memory has no file: its lines come from text instead.
struct MapFile {
    std::FILE* file = nullptr;
    const char* text = nullptr;  // the whole map, when loading from memory
    std::size_t text_size = 0;   // bytes of text
    std::size_t text_at = 0;     // next unread byte of text
    char* piece = nullptr;       // kReadPieceBytes, what the last read gave
    std::size_t piece_at = 0;    // next unused byte of piece
    std::size_t piece_end = 0;   // bytes of piece filled
    std::size_t bytes_read = 0;  // of the whole file so far, at most MAX_MAP_FILE_BYTES + 1
    char* line = nullptr;        // the current line, its line feed kept, NUL-terminated
    std::size_t length = 0;      // bytes of line, the line feed included
    std::size_t capacity = 0;    // bytes allocated for line

    ~MapFile()
    {
        // The caller reads errno after a failed load; closing must not change it.
        const int saved_errno = errno;
        std::free(line);
        std::free(piece);
        if (file)
            std::fclose(file);
        errno = saved_errno;
    }
};

enum class LineRead { line, end, too_large, failed };

//
// append_to_line
// Add n bytes to the current line, growing its buffer; false (errno ENOMEM) when no
// memory can be had.
//
bool append_to_line(MapFile& f, const char* bytes, std::size_t n)
{
    const std::size_t needed = f.length + n + 1;
    if (needed > f.capacity) {
        // Doubling, but never past the longest line a file within the cap can hold.
        std::size_t capacity = f.capacity ? f.capacity : kFirstLineBytes;
        while (capacity < needed)
            capacity *= 2;
        capacity = std::max(needed, std::min(capacity, MAX_MAP_FILE_BYTES + 1));
        char* grown = static_cast<char*>(std::realloc(f.line, capacity));
        if (!grown) {
            errno = ENOMEM;
            return false;
        }
        f.line = grown;
        f.capacity = capacity;
    }
    std::memcpy(f.line + f.length, bytes, n);
    f.length += n;
    f.line[f.length] = '\0';
    return true;
}

//
// read_line
// The next line of the file into f.line, whatever its length: up to and with its
// line feed, or the rest of the file when no line feed follows.
//
LineRead read_line(MapFile& f)
{
    f.length = 0;
    if (!f.file) {
        if (f.text_at == f.text_size)
            return LineRead::end;
        const char* from = f.text + f.text_at;
        const std::size_t left = f.text_size - f.text_at;
        const char* line_feed = static_cast<const char*>(std::memchr(from, '\n', left));
        const std::size_t take = line_feed ? static_cast<std::size_t>(line_feed - from) + 1 : left;
        if (!append_to_line(f, from, take))
            return LineRead::failed;
        f.text_at += take;
        return LineRead::line;
    }
    for (;;) {
        if (f.piece_at == f.piece_end) {
            // Never ask for more than one byte past the cap: that byte refuses the file.
            const std::size_t want = std::min(kReadPieceBytes, MAX_MAP_FILE_BYTES + 1 - f.bytes_read);
            const std::size_t got = std::fread(f.piece, 1, want, f.file);
            if (got == 0) {
                if (std::ferror(f.file))
                    return LineRead::failed;
                return f.length > 0 ? LineRead::line : LineRead::end;
            }
            f.bytes_read += got;
            if (f.bytes_read > MAX_MAP_FILE_BYTES)
                return LineRead::too_large;
            f.piece_at = 0;
            f.piece_end = got;
        }
        const char* from = f.piece + f.piece_at;
        const std::size_t left = f.piece_end - f.piece_at;
        const char* line_feed = static_cast<const char*>(std::memchr(from, '\n', left));
        const std::size_t take = line_feed ? static_cast<std::size_t>(line_feed - from) + 1 : left;
        if (!append_to_line(f, from, take))
            return LineRead::failed;
        f.piece_at += take;
        if (line_feed)
            return LineRead::line;
    }
}

// The numbers of a data line, read as sscanf reads them with the loader's formats,
// but without its cost where a line is plain: each number a short run of digits
// (a float's with one point among them), the numbers apart by white space. Any
// other line (a sign on a count, an exponent, inf, a number run on into a word,
// digits enough to overflow) is left to sscanf itself, so every line reads as it
// always has.
constexpr int kPlainIntDigits = 9;     // an int of at most this many digits cannot overflow
constexpr int kPlainCountDigits = 18;  // nor a size_t of this many

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal of at most this many digits, point aside, has exact floats for its
// digits read as an integer (below 2^24) and for the power of ten it is that
// integer over (at most 10^7): one correctly rounded division then gives the float
// nearest the decimal, which is what strtof and from_chars give.
constexpr int kExactDigits = 7;
constexpr float kPowersOfTen[kExactDigits + 1] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};

const char* skip_space(const char* p)
{
    while (is_c_space(*p))
        ++p;
    return p;
}

// A plain integer at p (after white space): an optional '-' where signed, then
// 1 to max_digits digits followed by white space or the line's end.
template <class Int>
bool plain_integer(const char*& p, Int& value, bool is_signed, int max_digits)
{
    const char* q = skip_space(p);
    bool negative = false;
    if (is_signed && *q == '-') {
        negative = true;
        ++q;
    }
    const char* digits = q;
    Int v = 0;
    while (is_digit(*q) && q - digits < max_digits)
        v = static_cast<Int>(v * 10 + static_cast<Int>(*q++ - '0'));
    if (q == digits || !(*q == '\0' || is_c_space(*q)))
        return false;
    value = negative ? static_cast<Int>(-v) : v;
    p = q;
    return true;
}

// A plain decimal at p (after white space): an optional '-', digits with at most
// one '.' among them (and one digit at least), followed by white space or the
// line's end; its value as strtof gives it.
bool plain_float(const char*& p, float& value)
{
    const char* q = skip_space(p);
    const char* first = q;
    const bool negative = *q == '-';
    if (negative)
        ++q;
    bool point = false;
    int count = 0;      // digits
    int fraction = 0;   // digits after the point
    std::uint32_t digits = 0;  // the first kExactDigits + 1 of them, as an integer
    for (;; ++q) {
        if (is_digit(*q)) {
            if (count <= kExactDigits)
                digits = digits * 10 + static_cast<std::uint32_t>(*q - '0');
            ++count;
            fraction += point ? 1 : 0;
        } else if (*q == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (count == 0 || !(*q == '\0' || is_c_space(*q)))
        return false;
    // Few digits: their integer over a power of ten, exactly rounded.
    if (count <= kExactDigits) {
        const float magnitude = static_cast<float>(digits) / kPowersOfTen[fraction];
        value = negative ? -magnitude : magnitude;
        p = q;
        return true;
    }
#if defined(__cpp_lib_to_chars)
    const std::from_chars_result read = std::from_chars(first, q, value);
    if (read.ec != std::errc() || read.ptr != q)
        return false;
#else
    char* end = nullptr;
    value = std::strtof(first, &end);
    if (end != q)
        return false;
#endif
    p = q;
    return true;
}

//
// read_sector_numbers
// sscanf(p, "%d %zu %zu %f %f%n", ...): how many numbers were read, rest where the
// fifth ends (left as it was when fewer were read).
//
int read_sector_numbers(const char* p, Sector& s, int& rest)
{
    const char* q = p;
    Sector read = s;
    if (plain_integer(q, read.id, true, kPlainIntDigits) &&
        plain_integer(q, read.wall_start, false, kPlainCountDigits) &&
        plain_integer(q, read.wall_count, false, kPlainCountDigits) && plain_float(q, read.floor_height) &&
        plain_float(q, read.ceil_height)) {
        s = read;
        rest = static_cast<int>(q - p);
        return kFieldsPerLine;
    }
    return std::sscanf(p, "%d %zu %zu %f %f%n", &s.id, &s.wall_start, &s.wall_count, &s.floor_height,
                       &s.ceil_height, &rest);
}

//
// read_wall_numbers
// sscanf(p, "%f %f %f %f %d%n", ...), as read_sector_numbers.
//
int read_wall_numbers(const char* p, Wall& w, int& rest)
{
    const char* q = p;
    Wall read = w;
    if (plain_float(q, read.p1.x) && plain_float(q, read.p1.y) && plain_float(q, read.p2.x) &&
        plain_float(q, read.p2.y) && plain_integer(q, read.portal, true, kPlainIntDigits)) {
        w = read;
        rest = static_cast<int>(q - p);
        return kFieldsPerLine;
    }
    return std::sscanf(p, "%f %f %f %f %d%n", &w.p1.x, &w.p1.y, &w.p2.x, &w.p2.y, &w.portal, &rest);
}

bool finite(float v) { return std::isfinite(v); }

bool sector_is_finite(const Sector& s) { return finite(s.floor_height) && finite(s.ceil_height); }

bool wall_is_finite(const Wall& w)
{
    return finite(w.p1.x) && finite(w.p1.y) && finite(w.p2.x) && finite(w.p2.y);
}

//
// parse_start
// The numbers of a start line after its keyword: X Y and an optional YAW, all
// finite, then only white space or a comment. False leaves start as it was.
//
bool parse_start(const char* p, MapStart& start)
{
    float numbers[3];
    int count = 0;
    for (;;) {
        while (*p && std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        if (*p == '\0' || *p == '#')
            break;
        if (count == 3)
            return false;
        char* end = nullptr;
        const float v = std::strtof(p, &end);
        if (end == p || !finite(v))
            return false;
        if (*end && !std::isspace(static_cast<unsigned char>(*end)) && *end != '#')
            return false;
        numbers[count++] = v;
        p = end;
    }
    if (count < 2)
        return false;
    start.point = glm::vec2(numbers[0], numbers[1]);
    start.yaw = count == 3 ? numbers[2] : kDefaultStartYaw;
    return true;
}

// A preamble line is a start line when its first word is "start".
const char* start_keyword_end(const char* p)
{
    constexpr char kKeyword[] = "start";
    constexpr std::size_t kLength = sizeof kKeyword - 1;
    if (std::strncmp(p, kKeyword, kLength) != 0)
        return nullptr;
    const char next = p[kLength];
    if (next != '\0' && !std::isspace(static_cast<unsigned char>(next)))
        return nullptr;
    return p + kLength;
}

//
// check_references
// After reading: every wall run lies within the walls, every portal names a loaded sector.
//
int check_references(const MapTables& map, MapSourceLines* lines)
{
    for (std::size_t i = 1; i < map.num_sectors; ++i) {
        if (!wall_run_fits(map, map.sectors[i])) {
            if (lines)
                lines->error_line = lines->sector_line[i];
            return MAP_BAD_WALL_RUN;
        }
    }
    for (std::size_t k = 0; k < map.num_walls; ++k) {
        if (!portal_fits(map, map.walls[k].portal)) {
            if (lines)
                lines->error_line = lines->wall_line[k];
            return MAP_BAD_PORTAL;
        }
    }
    return MAP_LOADED;
}

//
// bracket_word
// What a bracket line's warning quotes: p (at its "[") to the first "]", else to
// the first control byte (a CR, a tab, the line's end), without white space at its
// end, so that the warning stays one line; cut at kBracketWordBytes and "..." put
// after it when longer.
//
std::string bracket_word(const char* p)
{
    std::size_t length = 0;
    for (; p[length] != '\0'; ++length) {
        const unsigned char c = static_cast<unsigned char>(p[length]);
        if (c == ']') {
            ++length;
            break;
        }
        if (c < 0x20 || c == 0x7f)
            break;
    }
    const bool cut = length > kBracketWordBytes;
    length = std::min(length, kBracketWordBytes);
    while (length > 0 && std::isspace(static_cast<unsigned char>(p[length - 1])))
        --length;
    return std::string(p, length) + (cut ? "..." : "");
}

}  // namespace

bool has_decimal_comma(const char* text)
{
    const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    for (const char* c = std::strchr(text, ','); c; c = std::strchr(c + 1, ','))
        if (c > text && digit(c[-1]) && digit(c[1]))
            return true;
    return false;
}

//
// wall_run_fits
// Written so that a huge wall_start or wall_count cannot wrap around.
//
bool wall_run_fits(const MapTables& map, const Sector& sector)
{
    return sector.wall_start <= map.num_walls && sector.wall_count <= map.num_walls - sector.wall_start;
}

//
// portal_fits
// 0 (solid), or a slot from 1 below num_sectors.
//
bool portal_fits(const MapTables& map, int portal)
{
    return portal >= 0 && static_cast<std::size_t>(portal) < map.num_sectors;
}

namespace {

// The designed store as the loader fills it: fixed tables, and a sector or wall
// line past them refuses the file.
struct FixedTables {
    MapState& store;

    void reset()
    {
        store.num_sectors = 1;
        store.num_walls = 0;
        store.start = MapStart{glm::vec2(kDefaultStartX, kDefaultStartY), kDefaultStartYaw};
    }
    std::size_t sectors() const { return store.num_sectors; }
    std::size_t walls() const { return store.num_walls; }
    // The next slot, or null when the store is full.
    Sector* add_sector() { return store.num_sectors == MAX_SECTORS ? nullptr : &store.sectors[store.num_sectors++]; }
    Wall* add_wall() { return store.num_walls == MAX_WALLS ? nullptr : &store.walls[store.num_walls++]; }
    MapStart& start() { return store.start; }
    MapTables view() const { return tables_of(store); }
};

// A level's tables as the loader fills them: they grow with the file.
struct GrowingTables {
    std::vector<Sector>& sector_table;
    std::vector<Wall>& wall_table;
    MapStart& start_;

    void reset()
    {
        sector_table.assign(1, Sector{});
        wall_table.clear();
        start_ = MapStart{glm::vec2(kDefaultStartX, kDefaultStartY), kDefaultStartYaw};
    }
    std::size_t sectors() const { return sector_table.size(); }
    std::size_t walls() const { return wall_table.size(); }
    Sector* add_sector()
    {
        sector_table.push_back(Sector{});
        return &sector_table.back();
    }
    Wall* add_wall()
    {
        wall_table.push_back(Wall{});
        return &wall_table.back();
    }
    MapStart& start() { return start_; }
    MapTables view() const
    {
        return MapTables{sector_table.data(), sector_table.size(), wall_table.data(), wall_table.size(), start_};
    }
};

//
// reset_store
// Empty the tables (and the line record) before a load, whatever its outcome.
//
template <class Tables>
void reset_store(Tables& tables, MapSourceLines* lines)
{
    tables.reset();
    if (lines) {
        lines->sector_line.assign(1, 0);
        lines->wall_line.clear();
        lines->error_line = 0;
        lines->start_line = 0;
        lines->bad_start_line = 0;
        lines->extra_start_line = 0;
        lines->error_decimal_comma = false;
        lines->bracket_lines.clear();
    }
}

//
// read_map
// Read every line of f into the emptied tables; the result of the load.
//
template <class Tables>
int read_map(Tables& tables, MapFile& f, MapSourceLines* lines, MapLineReader* reader)
{
    bool start_seen = false;
    Section section = Section::none;
    std::size_t line_number = 0;
    for (;;) {
        switch (read_line(f)) {
        case LineRead::line:
            break;
        case LineRead::end:
            return check_references(tables.view(), lines);
        case LineRead::too_large:
            return MAP_TOO_LARGE;
        case LineRead::failed:
            return MAP_READ_FAILED;
        }
        ++line_number;
        const auto fail = [&](int result) {
            if (lines) {
                lines->error_line = line_number;
                lines->error_decimal_comma = has_decimal_comma(f.line);
            }
            return result;
        };

        const char* p = skip_space(f.line);
        if (*p == '\0' || *p == '#')
            continue;

        if (*p == '[') {
            if (std::strstr(p, "[SECTOR]"))
                section = Section::sectors;
            else if (std::strstr(p, "[WALL]"))
                section = Section::walls;
            else if (lines)
                lines->bracket_lines.push_back(MapBracketLine{line_number, bracket_word(p)});
            continue;
        }

        if (section == Section::none) {
            if (reader)
                reader->preamble_line(line_number, p);
            if (const char* rest = start_keyword_end(p)) {
                if (start_seen) {
                    if (lines && lines->extra_start_line == 0)
                        lines->extra_start_line = line_number;
                } else {
                    start_seen = true;
                    const bool read = parse_start(rest, tables.start());
                    if (lines)
                        (read ? lines->start_line : lines->bad_start_line) = line_number;
                }
            }
        } else if (section == Section::sectors) {
            const std::size_t n = tables.sectors();
            Sector* slot = tables.add_sector();
            if (!slot)
                return fail(MAP_TOO_MANY_SECTORS);
            Sector& s = *slot;
            if (lines)
                lines->sector_line.push_back(line_number);
            int rest = -1;  // where the fifth number ends
            if (const int read = read_sector_line(p, s, rest); read != MAP_LOADED)
                return fail(read);
            if (reader && rest >= 0)
                reader->sector_rest(line_number, n, p + rest);
        } else if (section == Section::walls) {
            const std::size_t n = tables.walls();
            Wall* slot = tables.add_wall();
            if (!slot)
                return fail(MAP_TOO_MANY_WALLS);
            Wall& w = *slot;
            if (lines)
                lines->wall_line.push_back(line_number);
            int rest = -1;  // where the fifth number ends
            if (const int read = read_wall_line(p, w, rest); read != MAP_LOADED)
                return fail(read);
            if (reader && rest >= 0)
                reader->wall_rest(line_number, n, p + rest);
        }
    }
}

}  // namespace

//
// read_sector_line
// The numbers, then whether they are finite.
//
int read_sector_line(const char* p, Sector& s, int& rest)
{
    rest = -1;
    if (read_sector_numbers(p, s, rest) < kFieldsPerLine)
        return MAP_BAD_SECTOR;
    return sector_is_finite(s) ? MAP_LOADED : MAP_NOT_FINITE;
}

int read_wall_line(const char* p, Wall& w, int& rest)
{
    rest = -1;
    if (read_wall_numbers(p, w, rest) < kFieldsPerLine)
        return MAP_BAD_WALL;
    return wall_is_finite(w) ? MAP_LOADED : MAP_NOT_FINITE;
}

//
// load_sectors_into
// Fill store from the map file at path; 0 on success, a negative MapLoadResult otherwise.
//
int load_sectors_into(MapState& store, const char* path, MapSourceLines* lines, MapLineReader* reader)
{
    FixedTables tables{store};
    reset_store(tables, lines);
    MapFile f;
    f.file = std::fopen(path, "r");
    if (!f.file)
        return MAP_OPEN_FAILED;
    f.piece = static_cast<char*>(std::malloc(kReadPieceBytes));
    if (!f.piece)
        return MAP_READ_FAILED;
    return read_map(tables, f, lines, reader);
}

//
// load_sectors_from_text
// Fill store from a map file's bytes in memory, as load_sectors_into does from the file.
//
int load_sectors_from_text(MapState& store, const char* text, std::size_t size, MapSourceLines* lines,
                           MapLineReader* reader)
{
    FixedTables tables{store};
    reset_store(tables, lines);
    if (size > MAX_MAP_FILE_BYTES)
        return MAP_TOO_LARGE;
    MapFile f;
    f.text = text;
    f.text_size = size;
    return read_map(tables, f, lines, reader);
}

//
// load_map_tables
// The same lines into tables that grow: no cap but the file's and memory.
//
int load_map_tables(std::vector<Sector>& sectors, std::vector<Wall>& walls, MapStart& start, const char* text,
                    std::size_t size, MapSourceLines* lines, MapLineReader* reader)
{
    GrowingTables tables{sectors, walls, start};
    try {
        reset_store(tables, lines);
        if (size > MAX_MAP_FILE_BYTES)
            return MAP_TOO_LARGE;
        MapFile f;
        f.text = text;
        f.text_size = size;
        return read_map(tables, f, lines, reader);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return MAP_READ_FAILED;
    }
}

//
// read_map_stream
// The stream whole, in pieces, refused one byte past the cap.
//
int read_map_stream(std::FILE* file, std::string& bytes)
{
    bytes.clear();
    const auto refused = [&](int result) {
        const int saved_errno = errno;
        bytes.clear();
        errno = saved_errno;
        return result;
    };
    try {
        std::vector<char> piece(kReadPieceBytes);
        for (;;) {
            const std::size_t want = std::min(kReadPieceBytes, MAX_MAP_FILE_BYTES + 1 - bytes.size());
            const std::size_t got = std::fread(piece.data(), 1, want, file);
            bytes.append(piece.data(), got);
            if (bytes.size() > MAX_MAP_FILE_BYTES)
                return refused(MAP_TOO_LARGE);
            if (got == 0)
                break;
        }
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return refused(MAP_READ_FAILED);
    }
    if (std::ferror(file))
        return refused(MAP_READ_FAILED);
    return MAP_LOADED;
}

//
// read_map_file
// The file at path, opened for the read and closed after it.
//
int read_map_file(const char* path, std::string& bytes)
{
    bytes.clear();
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return MAP_OPEN_FAILED;
    const int result = read_map_stream(file, bytes);
    const int saved_errno = errno;  // the caller reads errno after a failed read
    std::fclose(file);
    errno = saved_errno;
    return result;
}

//
// load_sectors
// The designed loader: the one map of the process, and the loader's one message.
//
int load_sectors(const char* path, MapSourceLines* lines) { return load_sectors(state, path, lines); }

int load_sectors(MapState& store, const char* path, MapSourceLines* lines, MapLineReader* reader)
{
    const int result = load_sectors_into(store, path, lines, reader);
    if (result == MAP_OPEN_FAILED) {
        const int open_errno = errno;  // the caller may ask why
        std::printf("Could not open file: %s\n", path);
        errno = open_errno;
    }
    return result;
}
