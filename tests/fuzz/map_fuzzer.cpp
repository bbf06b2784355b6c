// The map fuzzer: arbitrary bytes as a map file.
//
// Each input is written to one in-memory file of this process (a memfd, reached by
// its /proc/self/fd path, rewritten for every input) and loaded with load_sectors.
// Whatever the result, the store must stay within its tables and the line record
// within the file, and the checks of sectormap check must explain the result:
// errors only, one on the refused line, for a refusal; warnings only for a map
// that loads. A map that loads is then built into the mesh, which must be made of
// its own corners and heights, and asked for the sector at fixed points, at the
// corners and midpoints of its walls, just beside them, and at NaN, infinite and
// huge coordinates; its numbers must survive format_number, and every sector must
// get a finite label point. Last, sectormap's exports are drawn from it (the SVG
// picture, the glTF file), and each must be well-formed: for the picture balanced
// tags, quoted attributes, finite numbers; for the glTF file, read back, every
// number it holds finite, or else a refusal with a message, exactly when the mesh
// holds a number that is not finite.
//
// Nothing may be written to standard output: the loader only speaks when it cannot
// open the file, so the fuzzer catches stdout in a second memfd and fails on the
// first byte. Sanitizers catch what reads or writes out of bounds; the contracts
// below catch what stays in bounds but is wrong. A broken contract prints what it
// was to stderr and aborts, which libFuzzer reports as a crash.
#include "core/level.h"
#include "core/map.h"
#include "core/map_mesh.h"
#include "core/sector_lookup.h"
#include "core/map_checks.h"
#include "map_gltf.h"
#include "map_svg.h"
#include "core/outline.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <tiny_gltf.h>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Walls whose corners and midpoints are probed, at most, so that a map of many
// long runs still runs fast; they are spread evenly over the loaded walls.
constexpr std::size_t kProbedWalls = 24;

// Sectors of more walls than this get no label point: its scan grows up to the cube
// of the wall count, and one full 128-wall outline in 31 sectors would spend most of
// the fuzzer's time there without reaching any code a smaller outline does not.
constexpr std::size_t kLabelledMaxWalls = 32;

#define FUZZ_REQUIRE(cond)                                                            \
    do {                                                                              \
        if (!(cond)) {                                                                \
            std::fprintf(stderr, "map_fuzzer: %s:%d: broken: %s\n", __FILE__, __LINE__, \
                         #cond);                                                      \
            std::abort();                                                             \
        }                                                                             \
    } while (0)

// The process's map file: a memfd, reopened by path by the loader for every input.
int map_fd = -1;
char map_path[64];

// Standard output, caught: a memfd that must stay empty.
int stdout_fd = -1;

// Fail, showing what was written, if anything reached standard output.
void check_stdout_silent()
{
    std::fflush(stdout);
    const off_t written = lseek(stdout_fd, 0, SEEK_END);
    if (written == 0)
        return;
    char text[512];
    const ssize_t n = pread(stdout_fd, text, sizeof text, 0);
    std::fprintf(stderr, "map_fuzzer: %lld bytes on standard output, starting: %.*s\n",
                 static_cast<long long>(written), static_cast<int>(n > 0 ? n : 0), text);
    std::abort();
}

void write_map_file(const std::uint8_t* data, std::size_t size)
{
    if (ftruncate(map_fd, 0) != 0) {
        std::perror("map_fuzzer: ftruncate");
        std::abort();
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(map_fd, data + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            std::perror("map_fuzzer: pwrite");
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
}

// Lines as load_sectors counts them: every line feed ends one, and a last line
// without one still counts.
std::size_t count_lines(const std::uint8_t* data, std::size_t size)
{
    std::size_t lines = 0;
    for (std::size_t i = 0; i < size; ++i)
        if (data[i] == '\n')
            ++lines;
    if (size > 0 && data[size - 1] != '\n')
        ++lines;
    return lines;
}

bool is_load_result(int r)
{
    switch (r) {
    case MAP_LOADED:
    case MAP_READ_FAILED:
    case MAP_NOT_FINITE:
    case MAP_BAD_WALL:
    case MAP_BAD_SECTOR:
    case MAP_TOO_MANY_SECTORS:
    case MAP_TOO_MANY_WALLS:
    case MAP_BAD_WALL_RUN:
    case MAP_BAD_PORTAL:
    case MAP_TOO_LARGE:
        return true;
    default:
        return false;
    }
}

// What the store and the line record hold after any load, accepted or not.
void check_any_load(int result, const MapSourceLines& lines, std::size_t file_lines)
{
    FUZZ_REQUIRE(is_load_result(result));
    FUZZ_REQUIRE(state.num_sectors >= 1 && state.num_sectors <= MAX_SECTORS);
    FUZZ_REQUIRE(state.num_walls <= MAX_WALLS);

    // Every slot taken has its line, and no slot more.
    FUZZ_REQUIRE(lines.sector_line.size() == state.num_sectors);
    FUZZ_REQUIRE(lines.wall_line.size() == state.num_walls);

    // Every loaded line has its own place in the file, in file order.
    std::size_t previous = 0;
    for (std::size_t i = 1; i < state.num_sectors; ++i) {
        FUZZ_REQUIRE(lines.sector_line[i] > previous && lines.sector_line[i] <= file_lines);
        previous = lines.sector_line[i];
    }
    previous = 0;
    for (std::size_t k = 0; k < state.num_walls; ++k) {
        FUZZ_REQUIRE(lines.wall_line[k] > previous && lines.wall_line[k] <= file_lines);
        previous = lines.wall_line[k];
    }

    if (result == MAP_LOADED || result == MAP_READ_FAILED || result == MAP_TOO_LARGE)
        FUZZ_REQUIRE(lines.error_line == 0);
    else
        FUZZ_REQUIRE(lines.error_line >= 1 && lines.error_line <= file_lines);
}

// What an accepted store promises its readers.
void check_accepted_store()
{
    for (std::size_t i = 1; i < state.num_sectors; ++i) {
        const Sector& s = state.sectors[i];
        FUZZ_REQUIRE(std::isfinite(s.floor_height) && std::isfinite(s.ceil_height));
        FUZZ_REQUIRE(s.wall_start <= state.num_walls);
        FUZZ_REQUIRE(s.wall_count <= state.num_walls - s.wall_start);
    }
    for (std::size_t k = 0; k < state.num_walls; ++k) {
        const Wall& w = state.walls[k];
        FUZZ_REQUIRE(std::isfinite(w.p1.x) && std::isfinite(w.p1.y));
        FUZZ_REQUIRE(std::isfinite(w.p2.x) && std::isfinite(w.p2.y));
        FUZZ_REQUIRE(w.portal >= 0 && static_cast<std::size_t>(w.portal) < state.num_sectors);
    }
}

// The mesh is whole quads and triangle pairs, six vertices each, and every vertex
// stands on an end of a wall of some sector's run at the floor or ceiling height of
// a loaded sector: nothing is read from a slot outside the counts. (How many
// vertices a map gives is tested on maps counted by hand, in map_mesh_test.)
void check_mesh()
{
    build_map_mesh();
    FUZZ_REQUIRE(map_mesh.size() % 6 == 0);
    std::vector<glm::vec2> ends;
    std::vector<float> heights;
    for (std::size_t i = 1; i < state.num_sectors; ++i) {
        const Sector& s = state.sectors[i];
        heights.push_back(s.floor_height);
        heights.push_back(s.ceil_height);
        for (std::size_t j = 0; j < s.wall_count; ++j) {
            ends.push_back(state.walls[s.wall_start + j].p1);
            ends.push_back(state.walls[s.wall_start + j].p2);
        }
    }
    const auto holds = [](const auto& values, const auto& value) {
        return std::find(values.begin(), values.end(), value) != values.end();
    };
    for (const MapVertex& v : map_mesh) {
        FUZZ_REQUIRE(holds(ends, glm::vec2(v.pos.x, v.pos.z)));
        FUZZ_REQUIRE(holds(heights, v.pos.y));
    }
}

// The lookup answers a loaded slot or -1, and -1 for any NaN coordinate.
int probe(float x, float z)
{
    const int slot = get_sector_at(x, z);
    FUZZ_REQUIRE(slot == -1 || (slot >= 1 && static_cast<std::size_t>(slot) < state.num_sectors));
    if (std::isnan(x) || std::isnan(z))
        FUZZ_REQUIRE(slot == -1);
    return slot;
}

void probe_point_and_beside(glm::vec2 p)
{
    probe(p.x, p.y);
    // Just beside the point, on every side: the edges and corners of outlines are
    // where the even-odd rule decides on strict comparisons.
    const float inf = std::numeric_limits<float>::infinity();
    probe(std::nextafter(p.x, -inf), p.y);
    probe(std::nextafter(p.x, inf), p.y);
    probe(p.x, std::nextafter(p.y, -inf));
    probe(p.x, std::nextafter(p.y, inf));
}

void check_lookup()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float big = std::numeric_limits<float>::max();
    const float tiny = std::numeric_limits<float>::denorm_min();

    const float fixed[][2] = {
        {0, 0},       {2, 2},      {5, 2},       {4, 2},       {1, 1},       {-1, 5},
        {-0.0f, 0},   {tiny, -tiny}, {nan, 0},   {0, nan},     {nan, nan},   {inf, 0},
        {-inf, 0},    {0, inf},    {0, -inf},    {inf, -inf},  {big, big},   {-big, -big},
        {big, -big},  {1e30f, 1},  {-1e30f, 1},  {1, 1e30f},   {nan, inf},   {inf, nan},
    };
    for (const auto& p : fixed)
        probe(p[0], p[1]);

    if (state.num_walls == 0)
        return;
    const std::size_t step = state.num_walls > kProbedWalls ? state.num_walls / kProbedWalls : 1;
    for (std::size_t k = 0; k < state.num_walls; k += step) {
        const Wall& w = state.walls[k];
        probe_point_and_beside(w.p1);
        probe_point_and_beside(w.p2);
        // Computed in double so that huge end points do not overflow to infinity.
        const glm::vec2 mid{static_cast<float>((double(w.p1.x) + w.p2.x) / 2),
                            static_cast<float>((double(w.p1.y) + w.p2.y) / 2)};
        probe_point_and_beside(mid);
        // A NaN in either coordinate finds nothing, even with the other one on a wall.
        probe(nan, mid.y);
        probe(mid.x, nan);
    }
}

// The diagnostics of sectormap check for this load: in line order, each on a line of
// the file, each one line of text, and agreeing with the result.
void check_diagnostics(int result, const MapSourceLines& lines, std::size_t file_lines)
{
    const std::vector<MapDiagnostic> diagnostics = check_map(tables_of(state), result, lines);
    bool on_error_line = false;
    std::size_t previous = 0;
    for (const MapDiagnostic& d : diagnostics) {
        // Line 0 is for files that cannot be opened or read, which never happens here.
        FUZZ_REQUIRE(d.line >= 1 && d.line <= std::max(file_lines, kWholeMapLine));
        FUZZ_REQUIRE(d.line >= previous);
        previous = d.line;
        FUZZ_REQUIRE(!d.text.empty());
        FUZZ_REQUIRE(d.text.find_first_of(std::string("\n\r\0", 3)) == std::string::npos);
        const std::string severity = severity_name(d.severity);
        if (result == MAP_LOADED) {
            FUZZ_REQUIRE(d.severity == Severity::warning && severity == "warning");
        } else if (d.severity == Severity::warning) {
            // A refused file's one kind of warning: a line that looks like a header
            // and is none, which is often why it was refused.
            FUZZ_REQUIRE(severity == "warning" && d.text.find("' is not a section header: ") != std::string::npos);
        } else {
            FUZZ_REQUIRE(d.severity == Severity::error && severity == "error");
            on_error_line = on_error_line || d.line == lines.error_line;
        }
    }
    if (result != MAP_LOADED)
        FUZZ_REQUIRE(on_error_line);
}

// format_number gives text that reads back as the same float, sign of zero included.
void check_number_text(float value)
{
    const std::string text = format_number(value);
    char* end = nullptr;
    const float back = std::strtof(text.c_str(), &end);
    FUZZ_REQUIRE(end == text.c_str() + text.size());
    FUZZ_REQUIRE(back == value && std::signbit(back) == std::signbit(value));
}

void check_numbers()
{
    for (std::size_t i = 1; i < state.num_sectors; ++i) {
        check_number_text(state.sectors[i].floor_height);
        check_number_text(state.sectors[i].ceil_height);
    }
    for (std::size_t k = 0; k < state.num_walls; ++k) {
        const Wall& w = state.walls[k];
        for (float v : {w.p1.x, w.p1.y, w.p2.x, w.p2.y})
            check_number_text(v);
    }
}

// The label point sectormap svg puts a sector's number at: a finite point for any
// outline, however degenerate.
void check_labels()
{
    for (std::size_t i = 1; i < state.num_sectors; ++i) {
        if (state.sectors[i].wall_count > kLabelledMaxWalls)
            continue;
        const glm::dvec2 at = label_point(sector_corners(tables_of(state), state.sectors[i]));
        FUZZ_REQUIRE(std::isfinite(at.x) && std::isfinite(at.y));
    }
}

// Whether text holds "nan" or "inf" (any case, "infinity" too) as a word of its own:
// what printf and to_chars write for a number that is not finite.
bool has_non_finite_word(const std::string& text)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto letter = [&](std::size_t i) {
        return i < lower.size() && std::isalpha(static_cast<unsigned char>(lower[i]));
    };
    for (const char* word : {"nan", "inf"}) {
        for (std::size_t at = lower.find(word); at != std::string::npos; at = lower.find(word, at + 1)) {
            std::size_t end = at + 3;
            if (lower.compare(at, 8, "infinity") == 0)
                end = at + 8;
            if ((at == 0 || !letter(at - 1)) && !letter(end))
                return true;
        }
    }
    return false;
}

// The structure of a document sectormap writes as XML (the SVG picture): one root
// element named root, every tag closed in order, attribute values quoted, "&" only
// in the five entities, no control bytes but line feeds and tabs, no "nan" or "inf"
// anywhere, and every attribute that holds numbers holding numbers only. Cheap
// enough for every input; no XML parser needed.
void check_xml(const std::string& doc, const std::string& root)
{
    const std::string prolog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    FUZZ_REQUIRE(doc.compare(0, prolog.size(), prolog) == 0);
    for (const char c : doc)
        FUZZ_REQUIRE(static_cast<unsigned char>(c) >= 0x20 || c == '\n' || c == '\t');
    FUZZ_REQUIRE(!has_non_finite_word(doc));
    for (std::size_t amp = doc.find('&'); amp != std::string::npos; amp = doc.find('&', amp + 1)) {
        bool entity = false;
        for (const char* e : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
            entity = entity || doc.compare(amp, std::strlen(e), e) == 0;
        FUZZ_REQUIRE(entity);
    }

    std::vector<std::string> open;
    std::size_t elements = 0;
    std::size_t at = prolog.size();
    while ((at = doc.find('<', at)) != std::string::npos) {
        const std::size_t end = doc.find('>', at);
        FUZZ_REQUIRE(end != std::string::npos);
        const std::string tag = doc.substr(at + 1, end - at - 1);
        FUZZ_REQUIRE(!tag.empty());
        at = end + 1;
        if (tag[0] == '/') {
            FUZZ_REQUIRE(!open.empty() && open.back() == tag.substr(1));
            open.pop_back();
            continue;
        }
        // Before the root or after it closes there is nothing but white space.
        FUZZ_REQUIRE(!open.empty() || elements == 0);
        ++elements;
        const bool empty = tag.back() == '/';
        const std::string body = empty ? tag.substr(0, tag.size() - 1) : tag;
        const std::string name = body.substr(0, body.find_first_of(" \n\t"));
        FUZZ_REQUIRE(!name.empty());
        if (open.empty())
            FUZZ_REQUIRE(name == root);

        // name="value" pairs, each value quoted; numeric values read back as finite.
        std::size_t p = name.size();
        while (p < body.size()) {
            if (body[p] == ' ' || body[p] == '\n' || body[p] == '\t') {
                ++p;
                continue;
            }
            const std::size_t eq = body.find('=', p);
            FUZZ_REQUIRE(eq != std::string::npos && eq + 1 < body.size() && body[eq + 1] == '"');
            const std::size_t close = body.find('"', eq + 2);
            FUZZ_REQUIRE(close != std::string::npos);
            const std::string value = body.substr(eq + 2, close - eq - 2);
            FUZZ_REQUIRE(value.find('<') == std::string::npos);
            if (!value.empty() && (std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '-' ||
                                   value[0] == '.')) {
                // A list of numbers, each perhaps with a unit: "12.5", "0 0 400 300",
                // "48,52 90.5,52", "0.35em".
                const char* q = value.c_str();
                while (*q) {
                    char* next = nullptr;
                    const double v = std::strtod(q, &next);
                    FUZZ_REQUIRE(next != q && std::isfinite(v));
                    q = next;
                    while (std::isalpha(static_cast<unsigned char>(*q)) || *q == '%')
                        ++q;
                    while (*q == ' ' || *q == ',')
                        ++q;
                }
            }
            p = close + 1;
        }
        if (!empty)
            open.push_back(name);
    }
    FUZZ_REQUIRE(open.empty() && elements > 0);
    FUZZ_REQUIRE(doc.find_first_not_of(" \n\t", doc.rfind('>') + 1) == std::string::npos);
}

// The name the exports are drawn under; any bytes would do, the writers escape it.
const char* const kExportName = "fuzzed & <drawn>.txt";

bool finite_all(const std::vector<double>& values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Whether a glTF value (the extras) holds only finite numbers, however deep.
bool finite_value(const tinygltf::Value& value)
{
    if (value.IsNumber())
        return std::isfinite(value.GetNumberAsDouble());
    if (value.IsArray()) {
        for (std::size_t i = 0; i < value.ArrayLen(); ++i)
            if (!finite_value(value.Get(static_cast<int>(i))))
                return false;
    }
    if (value.IsObject())
        for (const std::string& key : value.Keys())
            if (!finite_value(value.Get(key)))
                return false;
    return true;
}

// Whether the mesh holds a number that is not finite: a coordinate, or a texture
// coordinate (a wall's length and height are worked in float).
bool mesh_not_finite()
{
    return std::any_of(map_mesh.begin(), map_mesh.end(), [](const MapVertex& v) {
        return !std::isfinite(v.pos.x) || !std::isfinite(v.pos.y) || !std::isfinite(v.pos.z) ||
               !std::isfinite(v.uv.x) || !std::isfinite(v.uv.y);
    });
}

// The image loader of the read-back: the texture is the tool's own and the same for
// every map, so it is not decoded for every input.
bool skip_image(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*)
{
    return true;
}

//
// check_gltf
// The binary glTF export, read back: every float of every accessor, the accessors'
// bounds, the nodes' placements and the extras are finite, and the JSON holds no
// "null" where its writer puts a number that is not one. An export is refused, with
// a message, exactly when the mesh holds a number that is not finite.
//
void check_gltf()
{
    std::string error;
    const std::string glb = render_map_gltf(tables_of(state), GltfForm::binary, kExportName, &error);
    const bool not_finite = mesh_not_finite();  // the export has just built the mesh
    FUZZ_REQUIRE(glb.empty() == not_finite);
    if (glb.empty()) {
        FUZZ_REQUIRE(!error.empty());
        return;
    }
    // The JSON chunk: its length at byte 12, its text from byte 20.
    FUZZ_REQUIRE(glb.size() >= 20);
    std::uint32_t json_length = 0;
    std::memcpy(&json_length, glb.data() + 12, sizeof json_length);
    FUZZ_REQUIRE(json_length <= glb.size() - 20);
    const std::string json = glb.substr(20, json_length);
    FUZZ_REQUIRE(json.find("null") == std::string::npos);
    FUZZ_REQUIRE(!has_non_finite_word(json));

    tinygltf::Model model;
    tinygltf::TinyGLTF reader;
    reader.SetImageLoader(skip_image, nullptr);
    std::string err, warn;
    FUZZ_REQUIRE(reader.LoadBinaryFromMemory(&model, &err, &warn, reinterpret_cast<const unsigned char*>(glb.data()),
                                             static_cast<unsigned int>(glb.size())));
    for (const tinygltf::Accessor& a : model.accessors) {
        FUZZ_REQUIRE(finite_all(a.minValues) && finite_all(a.maxValues));
        FUZZ_REQUIRE(a.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT);
        const tinygltf::BufferView& view = model.bufferViews.at(static_cast<std::size_t>(a.bufferView));
        const std::vector<unsigned char>& data = model.buffers.at(static_cast<std::size_t>(view.buffer)).data;
        const std::size_t width = a.type == TINYGLTF_TYPE_VEC3 ? 3 : 2;
        const std::size_t stride = view.byteStride ? view.byteStride : width * sizeof(float);
        for (std::size_t k = 0; k < a.count; ++k)
            for (std::size_t c = 0; c < width; ++c) {
                const std::size_t at = view.byteOffset + a.byteOffset + k * stride + c * sizeof(float);
                FUZZ_REQUIRE(at + sizeof(float) <= data.size());
                float v;
                std::memcpy(&v, &data[at], sizeof v);
                FUZZ_REQUIRE(std::isfinite(v));
            }
    }
    for (const tinygltf::Node& n : model.nodes) {
        FUZZ_REQUIRE(finite_all(n.translation) && finite_all(n.rotation) && finite_all(n.scale));
        FUZZ_REQUIRE(finite_all(n.matrix) && finite_value(n.extras));
    }
}

// What sectormap writes from a map that loads, each checked for well-formed output:
// the glTF file and the SVG picture. Only maps whose sectors all get a label point
// (kLabelledMaxWalls) are drawn, since the picture numbers every sector at its
// label point.
void check_exports()
{
    check_gltf();
    for (std::size_t i = 1; i < state.num_sectors; ++i)
        if (state.sectors[i].wall_count > kLabelledMaxWalls)
            return;
    const std::string svg = render_map_svg(tables_of(state), kExportName);
    check_xml(svg, "svg");
    FUZZ_REQUIRE(svg.find("<title>fuzzed &amp; &lt;drawn&gt;.txt</title>") != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    map_fd = memfd_create("map_fuzzer.map", 0);
    if (map_fd < 0) {
        std::perror("map_fuzzer: memfd_create");
        std::abort();
    }
    std::snprintf(map_path, sizeof map_path, "/proc/self/fd/%d", map_fd);

    // libFuzzer reports on stderr, so stdout belongs to the code under test alone.
    stdout_fd = memfd_create("map_fuzzer.stdout", 0);
    if (stdout_fd < 0 || std::fflush(stdout) != 0 || dup2(stdout_fd, STDOUT_FILENO) < 0) {
        std::perror("map_fuzzer: catching standard output");
        std::abort();
    }
    return 0;
}

namespace {

// The same bytes as a level: the loader's one reading into growing tables gives
// the store's result, tables and lines wherever the store had room, and past its
// room takes every line; an accepted level meshes.
void check_level(const std::uint8_t* data, std::size_t size, int result, const MapSourceLines& lines)
{
    const Level level = make_level(std::string_view(reinterpret_cast<const char*>(data), size), kExportName);
    FUZZ_REQUIRE(level.lines.sector_line.size() == level.num_sectors());
    FUZZ_REQUIRE(level.lines.wall_line.size() == level.num_walls());
    const bool full = result == MAP_TOO_MANY_SECTORS || result == MAP_TOO_MANY_WALLS;
    if (!full) {
        FUZZ_REQUIRE(level.result == result);
        FUZZ_REQUIRE(level.num_sectors() == state.num_sectors && level.num_walls() == state.num_walls);
        FUZZ_REQUIRE(level.lines.error_line == lines.error_line);
    } else {
        FUZZ_REQUIRE(level.result != MAP_TOO_MANY_SECTORS && level.result != MAP_TOO_MANY_WALLS);
    }
    // The slots the store took are the level's first ones, line for line (the
    // last one of a refused store may be a line that failed to scan).
    const std::size_t sectors = std::min(level.num_sectors(), state.num_sectors);
    const std::size_t walls = std::min(level.num_walls(), state.num_walls);
    for (std::size_t i = 1; i < sectors; ++i)
        FUZZ_REQUIRE(level.lines.sector_line[i] == lines.sector_line[i]);
    for (std::size_t k = 0; k < walls; ++k)
        FUZZ_REQUIRE(level.lines.wall_line[k] == lines.wall_line[k]);
    if (result == MAP_LOADED) {
        for (std::size_t i = 1; i < sectors; ++i)
            FUZZ_REQUIRE(level.sectors[i].wall_start == state.sectors[i].wall_start &&
                         level.sectors[i].wall_count == state.sectors[i].wall_count);
        FUZZ_REQUIRE(level.checks.size() == check_map(tables_of(state), result, lines).size());
    }
    if (level.loaded()) {
        MapMesh mesh;
        build_map_mesh(level.tables(), mesh);
        FUZZ_REQUIRE(mesh.vertices.size() == mesh.faces.size() * 3);
        FUZZ_REQUIRE(mesh.sectors.size() == level.num_sectors());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    write_map_file(data, size);

    MapSourceLines lines;
    // Poisoned, so that a line the loader should have recorded and did not shows.
    constexpr std::size_t kPoison = 0xA5A5A5A5A5A5A5A5u;
    lines.sector_line.assign(MAX_SECTORS, kPoison);
    lines.wall_line.assign(MAX_WALLS, kPoison);
    lines.error_line = lines.start_line = lines.bad_start_line = lines.extra_start_line = kPoison;
    lines.error_decimal_comma = true;
    const int result = load_sectors(map_path, &lines);
    // The file is there, so the loader must never take the "Could not open file" path.
    FUZZ_REQUIRE(result != MAP_OPEN_FAILED);
    const std::size_t file_lines = count_lines(data, size);
    check_any_load(result, lines, file_lines);
    check_diagnostics(result, lines, file_lines);
    if (result == MAP_LOADED) {
        check_accepted_store();
        check_numbers();
        check_labels();
        check_mesh();
        check_lookup();
        check_exports();
    }
    check_level(data, size, result, lines);
    check_stdout_silent();
    return 0;
}
