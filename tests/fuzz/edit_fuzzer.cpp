// The edit fuzzer: a map text opened in a MapDocument, then edited, undone and
// redone as the input says.
//
// An input is a map text, a NUL, and the edits; or, when its first byte is the
// number of one of the maps below (0 to 3), that map and the edits after it. The
// edits are read from the bytes one after another (edit_once says how) until they
// run out, kMaxEdits at most:
// heights, the start, corner moves, splits, new and deleted sectors, set and
// removed fields, undo and redo, with sectors, walls and points mostly taken from
// the map as it stands, so that most edits can be made.
//
// After each one, an edit made leaves a text that loads, and loaded again by the
// loader on its own gives the document's map (into the designed store too, while
// the map fits there); it changed what it said it would (a height by its step, the
// start, a field, the count of sectors or walls) and the text; undo is possible and
// redo is not. An edit refused leaves the text byte for
// byte, the map and the histories as they were, with a reason. Undo gives back the
// bytes before the last edit made, redo the bytes it undid, in the order a model of
// the two histories kept here says. Every edit, made or refused, is made or refused
// alike, to the same bytes, by a document just opened from the text it was made on.
// Last, undoing everything gives the opened bytes
// back, redoing everything the last text again, and the document made again from
// its history (restore) undoes as far.
#include "core/map.h"
#include "core/map_document.h"
#include "core/map_surfaces.h"
#include "fuzz_require.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

// EDIT_FUZZER_VERBOSE in the environment: each edit and what came of it, on stderr.
const bool verbose = std::getenv("EDIT_FUZZER_VERBOSE") != nullptr;

// Maps of our own to edit, for inputs that bring none.
const char* const kMaps[] = {
    // Two rooms through one opening, with fields (one key given twice), a comment
    // and a start line.
    "start 2 2 0\n"
    "# two rooms\n"
    "[SECTOR]\n"
    "1 0 4 0.0 3.0   floor=stone light=0.75\n"
    "2 4 4 0.5 2.5 ceiling=wood ceiling=stone\n"
    "[WALL]\n"
    "0 0 4 0 0  texture=brick\n"
    "4 0 4 4 2\n"
    "4 4 0 4 0  offset=0.5,0 # wood next\n"
    "0 4 0 0 0\n"
    "4 0 6 0 0\n"
    "6 0 6 4 0\n"
    "6 4 4 4 0\n"
    "4 4 4 0 1\n",
    // One room, with CRLF line ends and tabs, no start line.
    "[SECTOR]\r\n"
    "1\t0\t4\t0\t2\r\n"
    "[WALL]\r\n"
    "0\t0\t8\t0\t0\r\n"
    "8\t0\t8\t8\t0\r\n"
    "8\t8\t0\t8\t0\r\n"
    "0\t8\t0\t0\t0\r\n",
    // Three rooms in a row, the middle one a high step, the last opening one-sided;
    // walls written before sectors, a last line without a line end.
    "[WALL]\n"
    "0 0 2 0 0\n2 0 2 2 2\n2 2 0 2 0\n0 2 0 0 0\n"
    "2 0 4 0 0\n4 0 4 2 3\n4 2 2 2 0\n2 2 2 0 1\n"
    "4 0 6 0 0\n6 0 6 2 0\n6 2 4 2 0\n4 2 4 0 0\n"
    "[SECTOR]\n"
    "1 0 4 0 3\n"
    "2 4 4 2 4\n"
    "3 8 4 -1 5",
    // A map that does not load: every edit is refused.
    "[SECTOR]\n1 0 4 0 3\n[WALL]\n0 0 4 0 5\n",
};

// The most edits one input makes.
constexpr std::size_t kMaxEdits = 48;

// The bytes of an input's edits, read from the front; zeros once they run out.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    float raw_float()
    {
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits = bits << 8 | byte();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // A small number on a fine grid, mostly; now and then any float at all.
    float number()
    {
        const std::uint8_t b = byte();
        if (b == 0xff)
            return raw_float();
        return static_cast<float>(static_cast<std::int8_t>(byte())) / static_cast<float>(1 << (b % 4));
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

const char* const kSectorKeys[] = {"floor", "ceiling", "light"};
const char* const kWallKeys[] = {"texture", "upper", "lower", "offset"};
const char* const kValues[] = {"stone", "brick_2", "a-b", "0.5", "1", "0", "-0", "2", "1e-3",
                               "0.5,0", "-1.25,3", "1,", "bad name", "", "x#y", "nan", "wood"};

// A map's tables as values: a MapTables is a view of the document's level, which
// the next edit replaces, so what is compared across an edit is copied first.
struct MapCopy {
    std::vector<Sector> sectors;  // by slot; slot 0 reserved
    std::vector<Wall> walls;
    MapStart start{};
    std::size_t num_sectors = 0;
    std::size_t num_walls = 0;
};

MapCopy copy_of(const MapTables& map)
{
    MapCopy copy;
    copy.sectors.assign(map.sectors, map.sectors + map.num_sectors);
    copy.walls.assign(map.walls, map.walls + map.num_walls);
    copy.start = map.start;
    copy.num_sectors = map.num_sectors;
    copy.num_walls = map.num_walls;
    return copy;
}

// A point for an edit: a corner of the map, a midpoint of a wall, or a number pair.
glm::vec2 point_of(const MapCopy& map, Bytes& in)
{
    const std::uint8_t how = in.byte();
    if (map.num_walls > 0 && how % 4 != 3) {
        const Wall& w = map.walls[in.byte() % map.num_walls];
        if (how % 4 == 0)
            return w.p1;
        if (how % 4 == 1)
            return w.p2;
        return (w.p1 + w.p2) * 0.5f;
    }
    const float x = in.number();
    return glm::vec2(x, in.number());
}

// A sector slot: mostly one that exists, now and then one past them.
std::size_t sector_of(const MapCopy& map, Bytes& in)
{
    return in.byte() % (map.num_sectors + 1);
}

std::size_t wall_of(const MapCopy& map, Bytes& in)
{
    return in.byte() % (map.num_walls + 1);
}

bool same_map(const MapCopy& a, const MapCopy& b)
{
    if (a.num_sectors != b.num_sectors || a.num_walls != b.num_walls)
        return false;
    for (std::size_t i = 1; i < a.num_sectors; ++i) {
        const Sector& s = a.sectors[i];
        const Sector& t = b.sectors[i];
        if (s.id != t.id || s.wall_start != t.wall_start || s.wall_count != t.wall_count ||
            std::memcmp(&s.floor_height, &t.floor_height, sizeof(float)) != 0 ||
            std::memcmp(&s.ceil_height, &t.ceil_height, sizeof(float)) != 0)
            return false;
    }
    for (std::size_t k = 0; k < a.num_walls; ++k)
        if (std::memcmp(&a.walls[k].p1, &b.walls[k].p1, sizeof(glm::vec2)) != 0 ||
            std::memcmp(&a.walls[k].p2, &b.walls[k].p2, sizeof(glm::vec2)) != 0 ||
            a.walls[k].portal != b.walls[k].portal)
            return false;
    return std::memcmp(&a.start.point, &b.start.point, sizeof(glm::vec2)) == 0 &&
           std::memcmp(&a.start.yaw, &b.start.yaw, sizeof(float)) == 0;
}

// The document's text loads, on its own, to the document's map; into the designed
// store too when the map fits in it, and when it does not, the store says which
// table is full.
void check_loads(const MapDocument& doc)
{
    FUZZ_REQUIRE(doc.loaded());
    const MapCopy map = copy_of(doc.map());
    MapCopy fresh;
    FUZZ_REQUIRE(load_map_tables(fresh.sectors, fresh.walls, fresh.start, doc.text().data(), doc.text().size()) ==
                 MAP_LOADED);
    fresh.num_sectors = fresh.sectors.size();
    fresh.num_walls = fresh.walls.size();
    FUZZ_REQUIRE(same_map(fresh, map));

    MapState store{};
    const int stored = load_sectors_from_text(store, doc.text().data(), doc.text().size());
    if (map.num_sectors <= MAX_SECTORS && map.num_walls <= MAX_WALLS) {
        FUZZ_REQUIRE(stored == MAP_LOADED);
        FUZZ_REQUIRE(same_map(copy_of(tables_of(store)), map));
    } else {
        FUZZ_REQUIRE(stored == MAP_TOO_MANY_SECTORS || stored == MAP_TOO_MANY_WALLS);
    }
}

// The histories as the document should hold them.
struct Model {
    std::vector<std::string> undo;
    std::vector<std::string> redo;
};

// What an edit was meant to change, checked when it is made.
struct Intent {
    enum Kind { height, start, corner, split, add, remove, field, unfield, other } kind = other;
    std::size_t index = 0;
    Flat flat = Flat::floor;
    float delta = 0.0f;
    glm::vec2 point{0.0f, 0.0f};
    float yaw = 0.0f;
    FieldLine line = FieldLine::sector;
    std::string key, value;
};

// The field key of a sector's or wall's surfaces, as text, or "" for one it lacks.
std::string field_value(const MapSurfaces& s, FieldLine line, std::size_t index, const std::string& key)
{
    if (line == FieldLine::sector) {
        if (index >= s.sectors.size())
            return "?";
        const SectorSurfaces& f = s.sectors[index];
        return key == "floor" ? f.floor : key == "ceiling" ? f.ceiling : std::to_string(f.light);
    }
    if (index >= s.walls.size())
        return "?";
    const WallSurfaces& f = s.walls[index];
    if (key == "offset")
        return std::to_string(f.offset.x) + "," + std::to_string(f.offset.y);
    return key == "texture" ? f.texture : key == "upper" ? f.upper : f.lower;
}

// The edit made did what it was for; before is the map it was made on. A field set
// is the one that counts, even where the line gave its key twice; one removed is
// gone, every word of its key with it.
void check_intent(const Intent& want, const MapCopy& before, const MapDocument& doc)
{
    const MapCopy now = copy_of(doc.map());
    switch (want.kind) {
    case Intent::height: {
        FUZZ_REQUIRE(now.num_sectors == before.num_sectors && now.num_walls == before.num_walls);
        const Sector& b = before.sectors[want.index];
        const Sector& n = now.sectors[want.index];
        const float moved = want.flat == Flat::floor ? b.floor_height + want.delta : b.ceil_height + want.delta;
        FUZZ_REQUIRE((want.flat == Flat::floor ? n.floor_height : n.ceil_height) == moved);
        FUZZ_REQUIRE((want.flat == Flat::floor ? n.ceil_height == b.ceil_height : n.floor_height == b.floor_height));
        break;
    }
    case Intent::start:
        FUZZ_REQUIRE(now.start.point == want.point && now.start.yaw == want.yaw);
        FUZZ_REQUIRE(now.num_sectors == before.num_sectors && now.num_walls == before.num_walls);
        break;
    case Intent::corner:
        FUZZ_REQUIRE(now.num_sectors == before.num_sectors && now.num_walls == before.num_walls);
        for (std::size_t k = 0; k < now.num_walls; ++k) {
            FUZZ_REQUIRE(now.walls[k].p1 != want.point && now.walls[k].p2 != want.point);
            FUZZ_REQUIRE(now.walls[k].portal == before.walls[k].portal);
        }
        break;
    case Intent::split:
        FUZZ_REQUIRE(now.num_sectors == before.num_sectors);
        FUZZ_REQUIRE(now.num_walls == before.num_walls + 1 || now.num_walls == before.num_walls + 2);
        break;
    case Intent::add:
        FUZZ_REQUIRE(now.num_sectors == before.num_sectors + 1 && now.num_walls >= before.num_walls + 3);
        break;
    case Intent::remove:
        FUZZ_REQUIRE(now.num_sectors + 1 == before.num_sectors && now.num_walls <= before.num_walls);
        break;
    case Intent::field: {
        const MapSurfaces s = doc.surfaces();
        std::string expect = want.value;
        if (want.key == "light") {
            float v = 0.0f;
            FUZZ_REQUIRE(parse_decimal_number(want.value, v));
            expect = std::to_string(v);
        } else if (want.key == "offset") {
            const std::size_t comma = want.value.find(',');
            float u = 0.0f, v = 0.0f;
            FUZZ_REQUIRE(parse_decimal_number(want.value.substr(0, comma), u) &&
                         parse_decimal_number(want.value.substr(comma + 1), v));
            expect = std::to_string(u) + "," + std::to_string(v);
        }
        FUZZ_REQUIRE(field_value(s, want.line, want.index, want.key) == expect);
        FUZZ_REQUIRE(same_map(now, before));
        break;
    }
    case Intent::unfield: {
        const MapSurfaces s = doc.surfaces();
        MapSurfaces defaults;
        defaults.sectors.resize(want.index + 1);
        defaults.walls.resize(want.index + 1);
        FUZZ_REQUIRE(field_value(s, want.line, want.index, want.key) ==
                     field_value(defaults, want.line, want.index, want.key));
        FUZZ_REQUIRE(same_map(now, before));
        break;
    }
    case Intent::other:
        break;
    }
}

// Read one edit from in and make it; check what it did.
void edit_once(MapDocument& doc, Model& model, Bytes& in)
{
    const std::string before = doc.text();
    const MapCopy map = copy_of(doc.map());
    const bool could_undo = doc.can_undo();
    const bool could_redo = doc.can_redo();
    Intent want;
    EditResult result;
    std::function<EditResult(MapDocument&)> edit;  // the edit made, but undo and redo
    const std::uint8_t op = in.byte();
    if (verbose)
        std::fprintf(stderr, "edit %d ", op % 10);
    switch (op % 10) {
    case 0: {
        want.kind = Intent::height;
        want.index = sector_of(map, in);
        const std::uint8_t how = in.byte();
        want.flat = how & 1 ? Flat::ceiling : Flat::floor;
        const float steps[] = {kHeightStep, -kHeightStep, kHeightBigStep, -kHeightBigStep};
        want.delta = how & 2 ? in.number() : steps[(how >> 2) % 4];
        result = (edit = [=](MapDocument& d) { return d.change_height(want.index, want.flat, want.delta); })(doc);
        break;
    }
    case 1: {
        want.kind = Intent::start;
        want.point = point_of(map, in);
        want.yaw = in.number();
        result = (edit = [=](MapDocument& d) { return d.set_start(want.point, want.yaw); })(doc);
        break;
    }
    case 2: {
        want.kind = Intent::corner;
        want.point = point_of(map, in);
        const std::uint8_t how = in.byte();
        const float dx = in.number();
        const glm::vec2 to = how & 4 ? point_of(map, in) : want.point + glm::vec2(dx, in.number());
        const float grid = how & 8 ? in.number() : kGridSizes[how % 4];
        result = (edit = [=](MapDocument& d) { return d.move_corner(want.point, to, grid); })(doc);
        break;
    }
    case 3: {
        want.kind = Intent::split;
        const std::size_t wall = wall_of(map, in);
        const std::uint8_t how = in.byte();
        glm::vec2 at;
        if (wall < map.num_walls && how % 3 != 2) {
            const Wall& w = map.walls[wall];
            const float t = static_cast<float>(in.byte()) / 256.0f;
            at = how % 3 == 0 ? w.p1 + (w.p2 - w.p1) * t : split_point(w, point_of(map, in), kGridSizes[how % 4]);
        } else {
            at = point_of(map, in);
        }
        result = (edit = [=](MapDocument& d) { return d.split_wall(wall, at); })(doc);
        break;
    }
    case 4: {
        want.kind = Intent::add;
        std::vector<glm::vec2> corners(in.byte() % 6);
        for (glm::vec2& c : corners)
            c = point_of(map, in);
        const float floor = in.number();
        const float ceiling = floor + in.number();
        result = (edit = [=](MapDocument& d) { return d.add_sector(corners, floor, ceiling); })(doc);
        break;
    }
    case 5:
    {
        want.kind = Intent::remove;
        const std::size_t sector = sector_of(map, in);
        result = (edit = [=](MapDocument& d) { return d.delete_sector(sector); })(doc);
        break;
    }
    case 6:
    case 7: {
        const std::uint8_t how = in.byte();
        want.line = how & 1 ? FieldLine::wall : FieldLine::sector;
        want.index = want.line == FieldLine::wall ? wall_of(map, in) : sector_of(map, in);
        // Now and then a key of the other kind of line, or none.
        const std::uint8_t k = in.byte();
        if (k == 0xff)
            want.key = "bogus";
        else if (k & 0x80)
            want.key = want.line == FieldLine::wall ? kSectorKeys[k % 3] : kWallKeys[k % 4];
        else
            want.key = want.line == FieldLine::wall ? kWallKeys[k % 4] : kSectorKeys[k % 3];
        if (op % 10 == 6) {
            want.kind = Intent::field;
            want.value = kValues[in.byte() % (sizeof kValues / sizeof kValues[0])];
            result = (edit = [=](MapDocument& d) { return d.set_field(want.line, want.index, want.key, want.value); })(doc);
        } else {
            want.kind = Intent::unfield;
            result = (edit = [=](MapDocument& d) { return d.remove_field(want.line, want.index, want.key); })(doc);
        }
        break;
    }
    case 8:
        result = doc.undo();
        FUZZ_REQUIRE(result.made == !model.undo.empty());
        if (result.made) {
            FUZZ_REQUIRE(doc.text() == model.undo.back());
            model.redo.push_back(before);
            model.undo.pop_back();
        }
        break;
    case 9:
        result = doc.redo();
        FUZZ_REQUIRE(result.made == !model.redo.empty());
        if (result.made) {
            FUZZ_REQUIRE(doc.text() == model.redo.back());
            model.undo.push_back(before);
            model.redo.pop_back();
        }
        break;
    }

    if (verbose)
        std::fprintf(stderr, "%s\n", result.made ? "made" : result.reason.c_str());
    // What the document keeps of its text from the edits before is never stale: a
    // document opened from the same bytes makes the edit to the same bytes.
    if (edit) {
        MapDocument fresh;
        fresh.open_text(before);
        const EditResult again = edit(fresh);
        FUZZ_REQUIRE(again.made == result.made && again.reason == result.reason);
        FUZZ_REQUIRE(fresh.text() == doc.text());
    }
    if (!result.made) {
        FUZZ_REQUIRE(!result.reason.empty());
        FUZZ_REQUIRE(doc.text() == before);
        FUZZ_REQUIRE(same_map(copy_of(doc.map()), map));
        FUZZ_REQUIRE(doc.can_undo() == could_undo && doc.can_redo() == could_redo);
        return;
    }
    FUZZ_REQUIRE(result.reason.empty());
    if (op % 10 < 8) {
        FUZZ_REQUIRE(doc.text() != before);
        FUZZ_REQUIRE(doc.can_undo() && !doc.can_redo());
        model.undo.push_back(before);
        model.redo.clear();
        check_loads(doc);
        check_intent(want, map, doc);
    } else if (doc.loaded()) {
        check_loads(doc);
    }
    FUZZ_REQUIRE(doc.can_undo() == !model.undo.empty() && doc.can_redo() == !model.redo.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string original;
    Bytes in(data, size);
    if (size > 0 && data[0] < std::size(kMaps)) {
        original = kMaps[in.byte()];
    } else {
        const void* nul = std::memchr(data, 0, size);
        const std::size_t text_size = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - data) : size;
        original.assign(reinterpret_cast<const char*>(data), text_size);
        in = Bytes(data + text_size + (nul ? 1 : 0), size - text_size - (nul ? 1 : 0));
    }

    MapDocument doc;
    const int opened = doc.open_text(original);
    FUZZ_REQUIRE(doc.text() == original);
    FUZZ_REQUIRE(doc.loaded() == (opened == MAP_LOADED));
    const MapCopy first = copy_of(doc.map());
    if (doc.loaded())
        check_loads(doc);

    Model model;
    // However long the input, kMaxEdits at most: each edit loads the map a few times
    // and runs the checker, and a long input is better spent on its map text.
    for (std::size_t n = 0; n < kMaxEdits && !in.empty(); ++n)
        edit_once(doc, model, in);
    FUZZ_REQUIRE(doc.modified() == (doc.text() != original));

    // Back to the start and forward again, byte for byte.
    const std::string last = doc.text();
    const MapHistory history = doc.history();
    std::vector<std::string> seen{last};
    while (doc.can_undo()) {
        FUZZ_REQUIRE(doc.undo().made);
        seen.push_back(doc.text());
    }
    FUZZ_REQUIRE(doc.text() == original);
    FUZZ_REQUIRE(doc.load_result() == opened);
    if (doc.loaded())
        FUZZ_REQUIRE(same_map(copy_of(doc.map()), first));
    for (std::size_t i = seen.size() - 1; i-- > 0;) {
        FUZZ_REQUIRE(doc.redo().made);
        FUZZ_REQUIRE(doc.text() == seen[i]);
    }
    FUZZ_REQUIRE(doc.text() == last);
    FUZZ_REQUIRE(doc.can_redo() == !history.redo.empty());

    // Made again from its history, the document goes back as far.
    MapDocument again;
    again.restore(last, history);
    while (again.can_undo())
        FUZZ_REQUIRE(again.undo().made);
    FUZZ_REQUIRE(again.text() == original);
    return 0;
}
