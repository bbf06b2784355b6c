// The surfaces of a map: the key=value fields after a data line's five numbers.
#include "core/map_surfaces.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text_space.h"
#include "core/texture_image.h"

namespace {

namespace fs = std::filesystem;

constexpr char kTexturesKeyword[] = "textures";
constexpr char kTexelsKeyword[] = "texels";
constexpr char kSkyKeyword[] = "sky";
constexpr char kSkyCeiling[] = "sky";  // the value of ceiling= that opens a sector to the sky
constexpr char kDefaultTexturesFolder[] = "textures";     // beside the map
constexpr char kDataTexturesFolder[] = "sources/textures";  // in the data directory
constexpr char kTextureExtension[] = ".png";

bool is_space(char c) { return is_c_space(c); }

// Calls each(word) for the words of text up to a '#' or its end; a '#' inside a
// word also ends it. No word is copied.
template <typename Each>
void for_each_word_before_comment(const char* p, Each each)
{
    for (;;) {
        while (*p && is_space(*p))
            ++p;
        if (*p == '\0' || *p == '#')
            return;
        const char* start = p;
        while (*p && !is_space(*p) && *p != '#')
            ++p;
        each(std::string_view(start, static_cast<std::size_t>(p - start)));
    }
}

// The words of text up to a '#' or its end; a '#' inside a word also ends it.
std::vector<std::string> words_before_comment(const char* p)
{
    std::vector<std::string> words;
    for (;;) {
        while (*p && is_space(*p))
            ++p;
        // A '#' that ended the previous word is met here on the next pass, so "floor=a#b light=1"
        // yields only "floor=a".
        if (*p == '\0' || *p == '#')
            return words;
        const char* start = p;
        while (*p && !is_space(*p) && *p != '#')
            ++p;
        words.emplace_back(start, p);
    }
}

// One key's meaning on one kind of line: where its value goes.
struct Key {
    const char* name;
    const char* role;  // how messages call its texture: "floor texture"; null for light and offset
};

constexpr Key kSectorKeys[] = {
    {"floor", "floor texture"}, {"ceiling", "ceiling texture"}, {"light", nullptr}, {"group", nullptr}};
constexpr Key kWallKeys[] = {
    {"texture", "texture"}, {"upper", "upper texture"}, {"lower", "lower texture"},
    {"offset", nullptr},    {"upper_offset", nullptr}, {"lower_offset", nullptr}};

// The warnings of one line: the first kMaxLineWarnings as texts, the rest only
// counted, so a line of a million bad words makes five texts.
class LineWarnings {
public:
    explicit LineWarnings(std::vector<std::string>& texts) : texts_(texts) {}
    // text() makes the warning's text, asked only while there is room for it.
    template <typename Text>
    void add(Text text)
    {
        if (texts_.size() < kMaxLineWarnings)
            texts_.push_back(text());
        else
            ++more_;
    }
    // The count of the rest, after the first ones.
    void finish()
    {
        if (more_ != 0)
            texts_.push_back("… and " + std::to_string(more_) + " more on this line");
    }

private:
    std::vector<std::string>& texts_;
    std::size_t more_ = 0;
};

//
// apply_field
// One key=value word of a line: a known key with a good value takes effect; any
// other word is a warning.
//
void apply_field(FieldLine kind, const Key& key, std::string_view value, LineFields& out, LineWarnings& warnings)
{
    const std::string_view name = key.name;
    if (key.role) {
        if (!is_texture_name(value)) {
            warnings.add([&] {
                return "bad " + std::string(key.role) + " name '" + std::string(value) +
                       "': a name is letters, digits, '_' and '-'";
            });
            return;
        }
        if (kind == FieldLine::sector && name == "ceiling") {
            out.sector.sky = value == kSkyCeiling;
            out.sector.ceiling = out.sector.sky ? std::string() : std::string(value);
            out.any = true;
            return;
        }
        std::string* target = kind == FieldLine::sector
                                  ? (name == "floor" ? &out.sector.floor : &out.sector.ceiling)
                                  : (name == "texture" ? &out.wall.texture
                                                       : name == "upper" ? &out.wall.upper : &out.wall.lower);
        target->assign(value);
        out.any = true;
        return;
    }
    if (name == "group") {
        const bool digits = !value.empty() && value.size() <= kMaxGroupDigits &&
                            std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!digits) {
            warnings.add([&] {
                return "bad group '" + std::string(value) + "': a group is a whole number from 0, of at most " +
                       std::to_string(kMaxGroupDigits) + " digits";
            });
            return;
        }
        out.sector.group = std::stol(std::string(value));
        out.any = true;
        return;
    }
    if (name == "light") {
        float light = 0.0f;
        if (!parse_decimal_number(std::string(value), light)) {
            warnings.add([&] {
                return "bad light '" + std::string(value) + "': a light is a number from 0 to 1" +
                       (has_decimal_comma(std::string(value).c_str()) ? kDecimalCommaHint : "");
            });
            return;
        }
        const float clamped = std::clamp(light, 0.0f, 1.0f);
        if (clamped != light)
            warnings.add([&] {
                return "light " + format_number(light) + " is outside 0 to 1; clamped to " + format_number(clamped);
            });
        out.sector.light = clamped;
        out.any = true;
        return;
    }
    // offset=U,V, upper_offset=U,V, lower_offset=U,V
    const std::size_t comma = value.find(',');
    float u = 0.0f, v = 0.0f;
    if (comma == std::string_view::npos || !parse_decimal_number(std::string(value.substr(0, comma)), u) ||
        !parse_decimal_number(std::string(value.substr(comma + 1)), v)) {
        warnings.add([&] {
            // One comma parts U from V; another between digits is a decimal comma.
            const bool decimal_comma = comma != std::string_view::npos &&
                                       value.find(',', comma + 1) != std::string_view::npos &&
                                       has_decimal_comma(std::string(value).c_str());
            return "bad " + std::string(name) + " '" + std::string(value) + "': an offset is two numbers, " +
                   std::string(name) + "=U,V" + (decimal_comma ? kDecimalCommaHint : "");
        });
        return;
    }
    if (name == "upper_offset")
        out.wall.upper_offset = glm::vec2(u, v);
    else if (name == "lower_offset")
        out.wall.lower_offset = glm::vec2(u, v);
    else
        out.wall.offset = glm::vec2(u, v);
    out.any = true;
}

}  // namespace

bool parse_decimal_number(const std::string& text, float& value)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t digits = 0;
    for (; i < text.size() && digit(text[i]); ++i)
        ++digits;
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && digit(text[i]); ++i)
            ++digits;
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        const std::size_t exponent = i;
        while (i < text.size() && digit(text[i]))
            ++i;
        if (i == exponent)
            return false;
    }
    if (i != text.size())
        return false;
    const float v = std::strtof(text.c_str(), nullptr);
    if (!std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool is_texture_name(std::string_view name)
{
    if (name.empty())
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
}

//
// parse_line_fields
// The key=value words after a data line's five numbers, up to a '#' or the end.
//
LineFields parse_line_fields(FieldLine kind, const char* text)
{
    LineFields out;
    LineWarnings warnings(out.warnings);
    const Key* keys = kind == FieldLine::sector ? kSectorKeys : kWallKeys;
    const std::size_t key_count =
        kind == FieldLine::sector ? std::size(kSectorKeys) : std::size(kWallKeys);
    // The keys met so far, at most key_count: a flag each, in the order of keys.
    bool seen[std::max(std::size(kSectorKeys), std::size(kWallKeys))] = {};
    for_each_word_before_comment(text, [&](std::string_view word) {
        const std::size_t equals = word.find('=');
        if (equals == std::string_view::npos) {
            warnings.add([&] { return "'" + std::string(word) + "' is not a key=value field"; });
            return;
        }
        const std::string_view key = word.substr(0, equals);
        const std::string_view value = word.substr(equals + 1);
        const Key* known = std::find_if(keys, keys + key_count, [&](const Key& k) { return key == k.name; });
        if (known == keys + key_count) {
            warnings.add([&] { return "unknown key '" + std::string(key) + "'"; });
            return;
        }
        bool& met = seen[known - keys];
        if (met)
            warnings.add([&] {
                return std::string(key) + " is given twice; the last, " + std::string(word) + ", counts";
            });
        else
            met = true;
        apply_field(kind, *known, value, out, warnings);
    });
    warnings.finish();
    return out;
}

namespace {

// What follows the first word of a preamble line when that word is keyword; null
// for any other line.
const char* keyword_end(const char* p, const char* keyword)
{
    const std::size_t length = std::strlen(keyword);
    if (std::strncmp(p, keyword, length) != 0)
        return nullptr;
    const char next = p[length];
    if (next != '\0' && !is_space(next))
        return nullptr;
    return p + length;
}

// The one word of a preamble line's value: a single word, then only white space or a comment.
bool parse_one_word(const char* p, std::string& word)
{
    const std::vector<std::string> words = words_before_comment(p);
    if (words.size() != 1)
        return false;
    word = words[0];
    return true;
}

// The texels of a texels line: one decimal number above 0.
bool parse_texels(const char* p, float& texels)
{
    std::string word;
    float value = 0.0f;
    if (!parse_one_word(p, word) || !parse_decimal_number(word, value) || !(value > 0.0f))
        return false;
    texels = value;
    return true;
}

// The texture of a sky line: one texture name.
bool parse_sky(const char* p, std::string& name)
{
    std::string word;
    if (!parse_one_word(p, word) || !is_texture_name(word))
        return false;
    name = word;
    return true;
}

}  // namespace

//
// MapSurfaceReader
// The loader's lines: the preamble's textures line, and each data line's fields,
// numbered as the loader numbers them.
//
void MapSurfaceReader::preamble_line(std::size_t line, const char* text)
{
    // One line of each keyword counts: the first, when it reads; a second is
    // ignored, with a warning, whether or not the first was read.
    const auto one_line = [&](const char* keyword, std::size_t& taken, std::size_t& refused, bool read,
                              const char* form) {
        if (taken != 0 || refused != 0) {
            const std::size_t first = taken ? taken : refused;
            warn(line, std::string("second ") + keyword + " line is ignored: only the first, on line " +
                           std::to_string(first) + ", counts");
        } else if (read) {
            taken = line;
            surfaces_.any_field = true;
        } else {
            refused = line;
            warn(line, std::string(keyword) + " line is ignored: it needs " + form);
        }
    };
    if (const char* rest = keyword_end(text, kTexturesKeyword)) {
        std::string dir;
        const bool read = surfaces_.textures_line == 0 && bad_textures_line_ == 0 && parse_one_word(rest, dir);
        if (read)
            surfaces_.textures_dir = dir;
        one_line(kTexturesKeyword, surfaces_.textures_line, bad_textures_line_, read, "one folder, textures DIR");
    } else if (const char* rest = keyword_end(text, kTexelsKeyword)) {
        float texels = 0.0f;
        const bool read = surfaces_.texels_line == 0 && bad_texels_line_ == 0 && parse_texels(rest, texels);
        if (read)
            surfaces_.texels = texels;
        one_line(kTexelsKeyword, surfaces_.texels_line, bad_texels_line_, read,
                 "one number above 0, texels N");
    } else if (const char* rest = keyword_end(text, kSkyKeyword)) {
        std::string name;
        const bool read = surfaces_.sky_line == 0 && bad_sky_line_ == 0 && parse_sky(rest, name);
        if (read)
            surfaces_.sky = name;
        one_line(kSkyKeyword, surfaces_.sky_line, bad_sky_line_, read,
                 "one texture name, sky NAME (letters, digits, '_' and '-')");
    }
}

namespace {

// Put value at index at of list, growing it as needed.
template <typename Surface>
void put_at(std::vector<Surface>& list, std::size_t at, Surface value)
{
    if (list.size() == at)
        list.push_back(std::move(value));
    else {
        if (list.size() < at)
            list.resize(at + 1);
        list[at] = std::move(value);
    }
}


// Whether a line's rest holds no word before its comment or end: no fields, no warnings.
bool no_words(const char* p)
{
    while (is_space(*p))
        ++p;
    return *p == '\0' || *p == '#';
}

}  // namespace

LineFields read_sector_fields(const char* text, const MapSurfaces& preamble)
{
    LineFields fields = parse_line_fields(FieldLine::sector, text);
    if (fields.sector.sky && preamble.sky_line == 0)
        fields.warnings.push_back("ceiling=sky, but no sky line names the sky's texture (sky NAME, before the "
                                  "first header): the sky shows the background colour");
    return fields;
}

namespace {

const WallSurfaces kNoWallSurfaces{};

bool same_offset(const std::optional<glm::vec2>& a, const std::optional<glm::vec2>& b)
{
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
}

}  // namespace

bool operator==(const WallSurfaces& a, const WallSurfaces& b)
{
    return a.texture == b.texture && a.upper == b.upper && a.lower == b.lower && a.offset == b.offset &&
           same_offset(a.upper_offset, b.upper_offset) && same_offset(a.lower_offset, b.lower_offset);
}

const WallSurfaces& WallSurfaceTable::operator[](std::size_t w) const
{
    const std::uint32_t at = slot_[w];
    return at == kNone ? kNoWallSurfaces : fields_[at];
}

void WallSurfaceTable::resize(std::size_t n)
{
    if (n >= slot_.size()) {
        slot_.resize(n, kNone);
        return;
    }
    // The fields of the walls dropped go with them; the others keep their order.
    std::vector<WallSurfaces> kept;
    for (std::size_t w = 0; w < n; ++w) {
        if (slot_[w] == kNone)
            continue;
        kept.push_back(std::move(fields_[slot_[w]]));
        slot_[w] = static_cast<std::uint32_t>(kept.size() - 1);
    }
    slot_.resize(n);
    fields_ = std::move(kept);
}

void WallSurfaceTable::set(std::size_t w, WallSurfaces fields)
{
    if (slot_[w] == kNone && fields == kNoWallSurfaces)
        return;
    edit(w) = std::move(fields);
}

WallSurfaces& WallSurfaceTable::edit(std::size_t w)
{
    if (slot_[w] == kNone) {
        slot_[w] = static_cast<std::uint32_t>(fields_.size());
        fields_.emplace_back();
    }
    return fields_[slot_[w]];
}

bool operator==(const WallSurfaceTable& a, const WallSurfaceTable& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t w = 0; w < a.size(); ++w)
        if (a[w] != b[w])
            return false;
    return true;
}

MapDiagnostic sector_field_warning(std::size_t line, std::size_t slot, const std::string& text)
{
    return {line, Severity::warning, "sector " + std::to_string(slot) + ": " + text};
}

void MapSurfaceReader::sector_rest(std::size_t line, std::size_t slot, const char* rest)
{
    if (no_words(rest)) {
        put_at(surfaces_.sectors, slot, SectorSurfaces{});
        return;
    }
    LineFields fields = read_sector_fields(rest, surfaces_);
    put_at(surfaces_.sectors, slot, std::move(fields.sector));
    took(line, fields.warnings.empty() ? std::string() : "sector " + std::to_string(slot), fields);
}

void MapSurfaceReader::wall_rest(std::size_t line, std::size_t wall, const char* rest)
{
    if (no_words(rest)) {
        if (surfaces_.walls.size() <= wall)
            surfaces_.walls.resize(wall + 1);
        else
            surfaces_.walls.set(wall, WallSurfaces{});
        return;
    }
    LineFields fields = parse_line_fields(FieldLine::wall, rest);
    if (surfaces_.walls.size() <= wall)
        surfaces_.walls.resize(wall + 1);
    surfaces_.walls.set(wall, std::move(fields.wall));
    // The name only for a line with warnings: most have none, and a large level has many lines.
    took(line, fields.warnings.empty() ? std::string() : "wall " + std::to_string(wall), fields);
}

void MapSurfaceReader::took(std::size_t line, const std::string& name, const LineFields& fields)
{
    surfaces_.any_field = surfaces_.any_field || fields.any;
    // Past the map's cap a warning is only counted: no text is made for it.
    for (const std::string& text : fields.warnings)
        warn(line, surfaces_.diagnostics.size() < kMaxMapDiagnostics ? name + ": " + text : std::string());
}

// Past the map's cap a warning is only counted, its text never kept.
void MapSurfaceReader::warn(std::size_t line, std::string text)
{
    if (surfaces_.diagnostics.size() < kMaxMapDiagnostics) {
        surfaces_.diagnostics.push_back({line, Severity::warning, std::move(text)});
        return;
    }
    if (left_out_ == 0)
        left_out_line_ = line;
    ++left_out_;
}

MapSurfaces MapSurfaceReader::take(const MapTables& map)
{
    if (left_out_ != 0)
        surfaces_.diagnostics.push_back(left_out_diagnostic(left_out_line_, left_out_, false));
    left_out_ = 0;
    left_out_line_ = 0;
    MapSurfaces surfaces = std::move(surfaces_);
    surfaces.sectors.resize(map.num_sectors);
    surfaces.walls.resize(map.num_walls);
    surfaces_ = MapSurfaces{};
    bad_textures_line_ = bad_texels_line_ = bad_sky_line_ = 0;
    return surfaces;
}

std::vector<std::string> texture_folders(const std::string& map_path, const MapSurfaces& surfaces,
                                         const std::string& data_dir)
{
    const fs::path map_folder = fs::path(map_path).parent_path();
    // A relative folder is taken from the map's folder, while an absolute one replaces it when the
    // paths are joined. For "maps/a.map" and "../tex" the result is "tex/".
    const fs::path own = surfaces.textures_dir.empty() ? fs::path(kDefaultTexturesFolder)
                                                       : fs::path(surfaces.textures_dir);
    // find_texture appends the name directly, so each folder must end in a slash; the current
    // folder becomes "./".
    auto with_slash = [](const fs::path& folder) {
        std::string text = folder.lexically_normal().string();
        if (text.empty() || text == ".")
            return std::string("./");
        if (text.back() != '/')
            text += '/';
        return text;
    };
    // The order is the search order: the map's own folder wins over the data directory when both
    // hold a name.
    return {with_slash(map_folder / own), with_slash(fs::path(data_dir) / kDataTexturesFolder)};
}

std::string find_texture(const std::vector<std::string>& folders, const std::string& name)
{
    for (const std::string& folder : folders) {
        const std::string path = folder + name + kTextureExtension;
        std::error_code error;
        // The overload with an error code does not throw on a file system error; such a folder
        // counts as not holding the texture.
        if (fs::is_regular_file(path, error))
            return path;
    }
    return {};
}

std::string texture_entry_problem(const std::vector<std::string>& folders, const std::string& name)
{
    if (!find_texture(folders, name).empty())
        return {};
    for (const std::string& folder : folders) {
        std::string why = texture_entry_problem(folder + name + kTextureExtension);
        if (!why.empty())
            return why;
    }
    return {};
}

//
// check_textures
// A warning for each texture a line names that no folder holds, or whose image
// cannot be used, in the order of the line's keys; each name is looked at once.
//
std::vector<MapDiagnostic> check_textures(const MapSurfaces& surfaces, const MapSourceLines& lines,
                                          const std::vector<std::string>& folders,
                                          const std::function<std::string(const std::string& name)>& problem)
{
    std::string looked_in;
    for (const std::string& folder : folders)
        looked_in += (looked_in.empty() ? "" : ", ") + folder;
    // By name: what follows "floor texture 'x' " in its warning; "" for a usable one.
    std::map<std::string, std::string> verdicts;
    auto verdict = [&](const std::string& name) -> const std::string& {
        auto known = verdicts.find(name);
        if (known != verdicts.end())
            return known->second;
        std::string text;
        if (!find_texture(folders, name).empty()) {
            const std::string why = problem(name);
            if (!why.empty())
                text = "cannot be used: " + why;
        } else if (const std::string why = texture_entry_problem(folders, name); !why.empty()) {
            text = "cannot be used: " + why;
        } else {
            text = "not found (looked in " + looked_in + ")";
        }
        return verdicts.emplace(name, std::move(text)).first->second;
    };
    // Each warning found, as where it is and what it names; its text is made only
    // for those within the map's cap, once they are in order of line.
    struct Found {
        std::size_t line;
        bool sector;
        std::size_t index;  // the sector's slot or the wall's number
        const char* role;
        const std::string* name;
        const std::string* verdict;
    };
    std::vector<Found> found;
    auto check = [&](std::size_t line, bool sector, std::size_t index, const char* role, const std::string& name) {
        if (name.empty())
            return;
        const std::string& text = verdict(name);
        if (!text.empty())
            found.push_back({line, sector, index, role, &name, &text});
    };
    // The sky's line is in the preamble, before every sector and wall line.
    std::vector<MapDiagnostic> out;
    if (surfaces.sky_line != 0 && !surfaces.sky.empty()) {
        const std::string& text = verdict(surfaces.sky);
        if (!text.empty())
            out.push_back({surfaces.sky_line, Severity::warning, "sky texture '" + surfaces.sky + "' " + text});
    }
    for (std::size_t i = 1; i < surfaces.sectors.size(); ++i) {
        check(lines.sector_line[i], true, i, "floor texture", surfaces.sectors[i].floor);
        check(lines.sector_line[i], true, i, "ceiling texture", surfaces.sectors[i].ceiling);
    }
    for (std::size_t k = 0; k < surfaces.walls.size(); ++k) {
        check(lines.wall_line[k], false, k, "texture", surfaces.walls[k].texture);
        check(lines.wall_line[k], false, k, "upper texture", surfaces.walls[k].upper);
        check(lines.wall_line[k], false, k, "lower texture", surfaces.walls[k].lower);
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.line < b.line; });
    for (std::size_t i = 0; i < found.size() && i < kMaxMapDiagnostics; ++i) {
        const Found& f = found[i];
        out.push_back({f.line, Severity::warning,
                       (f.sector ? "sector " : "wall ") + std::to_string(f.index) + ": " + f.role + " '" + *f.name +
                           "' " + *f.verdict});
    }
    if (found.size() > kMaxMapDiagnostics)
        out.push_back(left_out_diagnostic(found[kMaxMapDiagnostics].line, found.size() - kMaxMapDiagnostics, false));
    return out;
}

std::vector<MapDiagnostic> check_textures(const MapSurfaces& surfaces, const MapSourceLines& lines,
                                          const std::vector<std::string>& folders,
                                          const std::vector<std::string>& layers)
{
    const std::vector<std::string> problems = layer_image_problems(folders, layers, surface_texture_budget());
    return check_textures(surfaces, lines, folders, [&](const std::string& name) {
        const auto at = std::find(layers.begin(), layers.end(), name);
        if (at != layers.end())
            return problems[static_cast<std::size_t>(at - layers.begin())];
        return texture_image_problem(find_texture(folders, name));
    });
}

//
// layer_image_problems
// The layers in order, each image let in by what is left of the budget before it
// is decoded, and taken from the budget once it decodes.
//
std::vector<std::string> layer_image_problems(const std::vector<std::string>& folders,
                                              const std::vector<std::string>& layers, std::size_t budget)
{
    TextureBudget spent{budget};
    std::vector<std::string> problems;
    for (const std::string& name : layers) {
        const std::string path = find_texture(folders, name);
        std::string problem;
        if (!path.empty()) {
            TextureImage image;
            problem = read_texture_image(
                path, 0, false, image, [&](int width, int height) { return spent.refusal(path, width, height); },
                nullptr);
            if (problem.empty())
                spent.take(image.width, image.height);
        }
        problems.push_back(std::move(problem));
    }
    return problems;
}

void find_map_textures(MapSurfaces& surfaces, const std::string& map_path, const MapSourceLines& lines,
                       const std::string& data_dir, const std::vector<std::string>& layers)
{
    surfaces.folders = texture_folders(map_path, surfaces, data_dir);
    merge_diagnostics(surfaces.diagnostics, check_textures(surfaces, lines, surfaces.folders, layers));
}

// These three choose the name for each kind of wall face; an empty lower or upper falls back to
// texture, which may be empty too. The references point into wall, so it must outlive them.
const std::string& solid_texture(const WallSurfaces& wall) { return wall.texture; }
const std::string& lower_texture(const WallSurfaces& wall) { return wall.lower.empty() ? wall.texture : wall.lower; }
const std::string& upper_texture(const WallSurfaces& wall) { return wall.upper.empty() ? wall.texture : wall.upper; }

glm::vec2 lower_offset(const WallSurfaces& wall) { return wall.lower_offset.value_or(wall.offset); }
glm::vec2 upper_offset(const WallSurfaces& wall) { return wall.upper_offset.value_or(wall.offset); }

bool has_sky_ceiling(const MapSurfaces& surfaces)
{
    return std::any_of(surfaces.sectors.begin(), surfaces.sectors.end(),
                       [](const SectorSurfaces& s) { return s.sky; });
}
