// The fields fuzzer: arbitrary text as the fields after a data line's five numbers.
//
// The first byte of an input picks the kind of line (its low bit: 0 a sector line,
// 1 a wall line); the rest, up to a NUL, is the text after the fifth number, read
// with parse_line_fields. Whatever the text:
// - a light is within 0..1, an offset finite, and every name taken is a texture
//   name that the text gives to its key ("floor=NAME");
// - nothing is taken from after a '#', and nothing at all from a text without '=';
// - a field that took effect says so (any), and none did when nothing changed;
// - there are at most two warnings a word, and one for every word when nothing
//   took effect, the first kMaxLineWarnings of them given and the rest counted in
//   one more; each is one line, its text bounded by the words it quotes;
// - what was taken, written again as fields, reads back the same, with no warning;
// - on a map line, the loader's pass (make_level, and the designed store with the
//   field reader) gives the same fields and the same warnings, behind the line's name.
#include "core/level.h"
#include "core/map.h"
#include "core/map_checks.h"
#include "core/map_surfaces.h"
#include "fuzz_require.h"

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The longest warning, less the words it quotes (a key, a value, a whole word):
// "bad ceiling texture name '': a name is letters, digits, '_' and '-'" and the like.
constexpr std::size_t kWarningWords = 100;

bool same(const SectorSurfaces& a, const SectorSurfaces& b)
{
    return a.floor == b.floor && a.ceiling == b.ceiling && a.sky == b.sky && a.group == b.group &&
           (a.light == b.light && std::signbit(a.light) == std::signbit(b.light));
}

bool same(const WallSurfaces& a, const WallSurfaces& b)
{
    return a.texture == b.texture && a.upper == b.upper && a.lower == b.lower && a.offset == b.offset &&
           a.upper_offset == b.upper_offset && a.lower_offset == b.lower_offset;
}

bool same(const LineFields& a, const LineFields& b)
{
    return same(a.sector, b.sector) && same(a.wall, b.wall) && a.any == b.any && a.warnings == b.warnings;
}

// The words of text before its first '#', split at white space as the C locale does.
std::vector<std::string> words_of(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (const char c : text.substr(0, text.find('#'))) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

// Whether words hold key=value.
bool has_word(const std::vector<std::string>& words, const std::string& key, const std::string& value)
{
    for (const std::string& w : words)
        if (w == key + "=" + value)
            return true;
    return false;
}

bool has_key(const std::vector<std::string>& words, const std::string& key)
{
    for (const std::string& w : words)
        if (w.compare(0, key.size() + 1, key + "=") == 0)
            return true;
    return false;
}

// A name taken from the text: empty (none), or a texture name the text gives key.
void check_name(const std::string& name, const std::vector<std::string>& words, const char* key)
{
    if (name.empty())
        return;
    FUZZ_REQUIRE(is_texture_name(name));
    // Letters, digits, '_' and '-', and nothing else.
    for (const char c : name)
        FUZZ_REQUIRE((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                     c == '-');
    FUZZ_REQUIRE(has_word(words, key, name));
}

// The fields as a line would name them, every one that differs from the default.
std::string written(FieldLine kind, const LineFields& f)
{
    std::string text;
    const auto add = [&](const char* key, const std::string& value) {
        if (!value.empty())
            text += std::string(" ") + key + "=" + value;
    };
    if (kind == FieldLine::sector) {
        add("floor", f.sector.floor);
        add("ceiling", f.sector.sky ? std::string("sky") : f.sector.ceiling);
        if (f.sector.light != kFullLight)
            add("light", format_number(f.sector.light));
        if (f.sector.group != kNoGroup)
            add("group", std::to_string(f.sector.group));
    } else {
        add("texture", f.wall.texture);
        add("upper", f.wall.upper);
        add("lower", f.wall.lower);
        if (f.wall.offset != glm::vec2(0.0f, 0.0f))
            add("offset", format_number(f.wall.offset.x) + "," + format_number(f.wall.offset.y));
        if (f.wall.upper_offset)
            add("upper_offset", format_number(f.wall.upper_offset->x) + "," + format_number(f.wall.upper_offset->y));
        if (f.wall.lower_offset)
            add("lower_offset", format_number(f.wall.lower_offset->x) + "," + format_number(f.wall.lower_offset->y));
    }
    return text;
}

// The fields of the one line of the map check_fields builds, as the loader's pass
// read them: f, with each warning behind the line's name on the line's number.
void check_map_fields(FieldLine kind, const LineFields& f, const MapSurfaces& surfaces)
{
    FUZZ_REQUIRE(surfaces.sectors.size() == 2 && surfaces.walls.size() == 4);
    const std::string prefix = kind == FieldLine::sector ? "sector 1: " : "wall 0: ";
    const std::size_t line = kind == FieldLine::sector ? 2 : 4;
    // The map has no sky line: a sky ceiling there is warned of after the line's own.
    const std::size_t sky_warning = kind == FieldLine::sector && f.sector.sky ? 1 : 0;
    FUZZ_REQUIRE(surfaces.diagnostics.size() == f.warnings.size() + sky_warning);
    if (sky_warning)
        FUZZ_REQUIRE(surfaces.diagnostics.back().line == line &&
                     surfaces.diagnostics.back().text.compare(0, prefix.size() + 12, prefix + "ceiling=sky,") == 0);
    for (std::size_t i = 0; i < f.warnings.size(); ++i) {
        FUZZ_REQUIRE(surfaces.diagnostics[i].line == line);
        FUZZ_REQUIRE(surfaces.diagnostics[i].severity == Severity::warning);
        FUZZ_REQUIRE(surfaces.diagnostics[i].text == prefix + f.warnings[i]);
    }
    if (kind == FieldLine::sector)
        FUZZ_REQUIRE(same(surfaces.sectors[1], f.sector));
    else
        FUZZ_REQUIRE(same(surfaces.walls[0], f.wall));
    FUZZ_REQUIRE(surfaces.any_field == f.any);
}

void check_fields(FieldLine kind, const std::string& text)
{
    const LineFields f = parse_line_fields(kind, text.c_str());
    const std::vector<std::string> words = words_of(text);

    // The other kind's fields are never touched.
    if (kind == FieldLine::sector)
        FUZZ_REQUIRE(same(f.wall, WallSurfaces{}));
    else
        FUZZ_REQUIRE(same(f.sector, SectorSurfaces{}));

    FUZZ_REQUIRE(std::isfinite(f.sector.light) && f.sector.light >= 0.0f && f.sector.light <= 1.0f);
    if (f.sector.light != kFullLight)
        FUZZ_REQUIRE(has_key(words, "light"));
    check_name(f.sector.floor, words, "floor");
    check_name(f.sector.ceiling, words, "ceiling");
    check_name(f.wall.texture, words, "texture");
    check_name(f.wall.upper, words, "upper");
    check_name(f.wall.lower, words, "lower");
    FUZZ_REQUIRE(std::isfinite(f.wall.offset.x) && std::isfinite(f.wall.offset.y));
    if (f.wall.offset != glm::vec2(0.0f, 0.0f))
        FUZZ_REQUIRE(has_key(words, "offset"));

    const bool changed = !same(f.sector, SectorSurfaces{}) || !same(f.wall, WallSurfaces{});
    if (changed)
        FUZZ_REQUIRE(f.any);
    if (f.any)
        FUZZ_REQUIRE(!words.empty() && text.find('=') != std::string::npos);
    // The first kMaxLineWarnings are given, and a last one counts the rest.
    FUZZ_REQUIRE(f.warnings.size() <= kMaxLineWarnings + 1);
    std::size_t said = f.warnings.size();
    const std::string count_start = "… and ";
    const std::string count_end = " more on this line";
    if (f.warnings.size() == kMaxLineWarnings + 1) {
        const std::string& count = f.warnings.back();
        FUZZ_REQUIRE(count.compare(0, count_start.size(), count_start) == 0);
        FUZZ_REQUIRE(count.size() > count_start.size() + count_end.size());
        FUZZ_REQUIRE(count.compare(count.size() - count_end.size(), count_end.size(), count_end) == 0);
        const std::string n = count.substr(count_start.size(), count.size() - count_start.size() - count_end.size());
        FUZZ_REQUIRE(n.find_first_not_of("0123456789") == std::string::npos && n[0] != '0');
        said = kMaxLineWarnings + std::stoul(n);
    }
    for (std::size_t i = 0; i < f.warnings.size() && i < kMaxLineWarnings; ++i)
        FUZZ_REQUIRE(f.warnings[i].compare(0, count_start.size(), count_start) != 0);

    // When nothing took effect, every word was wrong.
    FUZZ_REQUIRE(f.any || said >= words.size());

    // At most two warnings a word (a key given twice, and its value bad or clamped),
    // each one line quoting no more than its word twice.
    FUZZ_REQUIRE(said <= 2 * words.size());
    std::size_t longest = 0;
    for (const std::string& w : words)
        longest = std::max(longest, w.size());
    for (const std::string& w : f.warnings) {
        FUZZ_REQUIRE(!w.empty() && w.size() <= kWarningWords + 2 * longest);
        FUZZ_REQUIRE(w.find_first_of("\n\r") == std::string::npos);
    }

    // A comment is not read.
    const std::size_t hash = text.find('#');
    if (hash != std::string::npos)
        FUZZ_REQUIRE(same(f, parse_line_fields(kind, text.substr(0, hash).c_str())));

    // What was taken reads back as itself.
    const std::string again = written(kind, f);
    const LineFields back = parse_line_fields(kind, again.c_str());
    FUZZ_REQUIRE(back.warnings.empty());
    FUZZ_REQUIRE(same(back.sector, f.sector) && same(back.wall, f.wall));
    FUZZ_REQUIRE(back.any == !again.empty());

    // The loader's pass over a map that has the text on one line reads the same.
    if (text.find_first_of("\n\r") != std::string::npos)
        return;
    const std::string sector_rest = kind == FieldLine::sector ? text : "";
    const std::string wall_rest = kind == FieldLine::wall ? text : "";
    const std::string map = "[SECTOR]\n1 0 4 0 3 " + sector_rest + "\n[WALL]\n0 0 4 0 0 " + wall_rest +
                            "\n4 0 4 4 0\n4 4 0 4 0\n0 4 0 0 0\n";
    // As a level, and as the designed store with the field reader in its pass.
    const Level level = make_level(map, "fields");
    FUZZ_REQUIRE(level.loaded());
    check_map_fields(kind, f, level.surfaces);
    MapState store{};
    MapSurfaceReader reader;
    FUZZ_REQUIRE(load_sectors_from_text(store, map.data(), map.size(), nullptr, &reader) == MAP_LOADED);
    check_map_fields(kind, f, reader.take(tables_of(store)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const FieldLine kind = (data[0] & 1) ? FieldLine::wall : FieldLine::sector;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text = text.substr(0, text.find('\0'));
    check_fields(kind, text);
    return 0;
}
