// A Doom-format map's lumps, read from a WAD and checked.
#include "wad_map.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

// The bytes of each record of the map lumps.
constexpr std::size_t kVertexBytes = 4;
// Seven 16-bit fields: two vertices, flags, special, tag and two sides, read at offsets 0 to 12.
constexpr std::size_t kLineBytes = 14;
// Two 16-bit offsets, three 8-byte names and a 16-bit sector: 4 + 24 + 2.
constexpr std::size_t kSideBytes = 30;
// Two 16-bit heights, two 8-byte flat names and three 16-bit fields: 4 + 16 + 6.
constexpr std::size_t kSectorBytes = 26;
constexpr std::size_t kThingBytes = 10;

// The most records of one kind a map may hold: the lumps' indices, and the node
// builder's, are 16 bits wide, and this bounds what a map costs to read.
constexpr std::size_t kMaxMapRecords = 65536;

// The lumps that belong to a map after its marker.
bool is_map_lump(const std::string& name)
{
    // The match is exact and case-sensitive. TEXTMAP is not listed, so map_lumps finds nothing
    // after a UDMF map's marker.
    static const char* const names[] = {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS", "SSECTORS",
                                        "NODES", "SECTORS", "REJECT", "BLOCKMAP", "BEHAVIOR", "SCRIPTS"};
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return name == n; });
}

// The lumps of the map whose marker is at marker: up to the first lump that is
// not a map lump.
std::vector<std::size_t> map_lumps(const Wad& wad, std::size_t marker)
{
    std::vector<std::size_t> lumps;
    // The run stops at the next map's marker, whose name is not in the list, so one map's lumps
    // never mix with another's. A marker that is the last lump gives an empty list.
    for (std::size_t i = marker + 1; i < wad.lumps.size() && is_map_lump(wad.lumps[i].name); ++i)
        lumps.push_back(i);
    return lumps;
}

// The first lump of that name among lumps, or wad.lumps.size(), which is no valid index, when
// there is none. Searching only the map's own lumps matters because every map repeats the same
// names.
std::size_t lump_named(const Wad& wad, const std::vector<std::size_t>& lumps, const char* name)
{
    for (const std::size_t i : lumps)
        if (wad.lumps[i].name == name)
            return i;
    return wad.lumps.size();
}

// An index field of a record: 0xFFFF is none.
int index_field(std::string_view bytes, std::size_t at)
{
    // Read unsigned, so that indices from 32768 to 65534 stay positive; only 65535 becomes
    // kNoSide.
    const std::uint16_t v = read_u16(bytes, at);
    return v == 0xFFFF ? kNoSide : v;
}

// The valid indices, for an error message: 400 gives "0 to 399". Zero is handled apart because
// count - 1 would wrap round to the largest std::size_t.
std::string range_of(std::size_t count)
{
    return count == 0 ? "none" : "0 to " + std::to_string(count - 1);
}

}  // namespace

std::string doom_map_name(std::string name)
{
    // The cast to unsigned char is needed: std::toupper is undefined for a negative value other
    // than EOF, which a plain char above 127 can be.
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::vector<WadMapEntry> list_wad_maps(const Wad& wad)
{
    std::vector<WadMapEntry> maps;
    // Written as i + 1 < size because size - 1 would wrap round for a WAD without lumps.
    for (std::size_t i = 0; i + 1 < wad.lumps.size(); ++i) {
        const std::string& next = wad.lumps[i + 1].name;
        if (next != "THINGS" && next != "TEXTMAP")
            continue;
        WadMapEntry entry;
        entry.name = wad.lumps[i].name;
        entry.marker = i;
        if (next == "TEXTMAP") {
            entry.format = DoomMapFormat::udmf;
        } else {
            const std::vector<std::size_t> lumps = map_lumps(wad, i);
            if (lump_named(wad, lumps, "BEHAVIOR") != wad.lumps.size())
                entry.format = DoomMapFormat::hexen;
            // A missing lump leaves the count at 0, and the division drops a partial record: 60
            // bytes count as 2 sectors. Listing does not reject such a lump; read_doom_map does.
            if (const std::size_t s = lump_named(wad, lumps, "SECTORS"); s != wad.lumps.size())
                entry.sectors = wad.lumps[s].size / kSectorBytes;
            if (const std::size_t l = lump_named(wad, lumps, "LINEDEFS"); l != wad.lumps.size())
                entry.lines = wad.lumps[l].size / kLineBytes;
        }
        maps.push_back(std::move(entry));
    }
    return maps;
}

//
// read_doom_map
// Find the map, take each lump as whole records, and check every index.
//
bool read_doom_map(const Wad& wad, const std::string& name, DoomMap& map, std::vector<std::string>& warnings,
                   std::string& error)
{
    // The caller's old map is dropped at once, so a false return leaves a map with a name and no
    // records. warnings is only appended to, and may have gained entries before a later failure.
    map = DoomMap{};
    map.name = name;
    const std::vector<WadMapEntry> maps = list_wad_maps(wad);
    const auto entry = std::find_if(maps.begin(), maps.end(), [&](const WadMapEntry& e) { return e.name == name; });
    if (entry == maps.end()) {
        error = "the WAD has no map " + name;
        return false;
    }
    if (entry->format == DoomMapFormat::hexen) {
        error = name + " is in the Hexen format (it has a BEHAVIOR lump), which the import does not read";
        return false;
    }
    if (entry->format == DoomMapFormat::udmf) {
        error = name + " is in UDMF (a TEXTMAP lump), which the import does not read";
        return false;
    }
    const std::vector<std::size_t> lumps = map_lumps(wad, entry->marker);
    // The bytes of lump_name, or false with the error when it is missing or not
    // whole records of record bytes.
    const auto lump = [&](const char* lump_name, std::size_t record, std::string_view& bytes) {
        const std::size_t i = lump_named(wad, lumps, lump_name);
        if (i == wad.lumps.size()) {
            error = name + ": the map has no " + lump_name + " lump";
            return false;
        }
        bytes = lump_bytes(wad, i);
        // The division rounds down, so 262147 bytes of VERTEXES count as 65536 records and pass
        // here, then fail the remainder test below.
        if (bytes.size() / record > kMaxMapRecords) {
            error = name + ": " + lump_name + " holds " + std::to_string(bytes.size() / record) +
                    " records; a map holds at most " + std::to_string(kMaxMapRecords) + " of each kind";
            return false;
        }
        // The decoding loops step by whole records and test only each record's start, so they rely
        // on this to keep the last record's fields within the lump. An empty lump passes and gives
        // no records.
        if (bytes.size() % record != 0) {
            error = name + ": " + lump_name + " (" + std::to_string(bytes.size()) + " bytes) is not a whole number of " +
                    std::to_string(record) + "-byte records";
            return false;
        }
        return true;
    };
    std::string_view vertexes, linedefs, sidedefs, sectors, things;
    // Evaluation stops at the first lump that fails, so error tells of that one.
    if (!lump("VERTEXES", kVertexBytes, vertexes) || !lump("LINEDEFS", kLineBytes, linedefs) ||
        !lump("SIDEDEFS", kSideBytes, sidedefs) || !lump("SECTORS", kSectorBytes, sectors) ||
        !lump("THINGS", kThingBytes, things))
        return false;

    // Built apart from map and moved into it only once every check has passed.
    DoomMap m;
    m.name = name;
    // Vertices and sectors name no other record, so they come first. Sides are then checked
    // against the sectors, and lines against the vertices and sides, so each list must be complete
    // before the next loop uses it.
    for (std::size_t at = 0; at < vertexes.size(); at += kVertexBytes)
        m.vertices.push_back({read_i16(vertexes, at), read_i16(vertexes, at + 2)});
    for (std::size_t at = 0; at < sectors.size(); at += kSectorBytes)
        m.sectors.push_back({read_i16(sectors, at), read_i16(sectors, at + 2), read_lump_name(sectors, at + 4),
                             read_lump_name(sectors, at + 12), read_i16(sectors, at + 20), read_i16(sectors, at + 22),
                             read_i16(sectors, at + 24)});
    for (std::size_t at = 0; at < sidedefs.size(); at += kSideBytes) {
        const std::size_t index = at / kSideBytes;
        // The values fill DoomSide in the order its members are declared, so the two must change
        // together.
        DoomSide side{read_i16(sidedefs, at),           read_i16(sidedefs, at + 2),
                      read_lump_name(sidedefs, at + 4), read_lump_name(sidedefs, at + 12),
                      read_lump_name(sidedefs, at + 20), read_u16(sidedefs, at + 28)};
        if (static_cast<std::size_t>(side.sector) >= m.sectors.size()) {
            error = name + ": SIDEDEFS side " + std::to_string(index) + " names sector " + std::to_string(side.sector) +
                    ", but SECTORS holds " + std::to_string(m.sectors.size()) + " (" + range_of(m.sectors.size()) + ")";
            return false;
        }
        m.sides.push_back(std::move(side));
    }
    for (std::size_t at = 0; at < linedefs.size(); at += kLineBytes) {
        const std::string line_name = name + ": LINEDEFS line " + std::to_string(at / kLineBytes);
        DoomLine line;
        line.v1 = read_u16(linedefs, at);
        line.v2 = read_u16(linedefs, at + 2);
        line.flags = read_u16(linedefs, at + 4);
        line.special = read_u16(linedefs, at + 6);
        line.tag = read_u16(linedefs, at + 8);
        line.side[0] = index_field(linedefs, at + 10);
        line.side[1] = index_field(linedefs, at + 12);
        // This must come before the vertices are subscripted below, and the closing check further
        // down relies on it too.
        for (const int v : {line.v1, line.v2})
            if (static_cast<std::size_t>(v) >= m.vertices.size()) {
                error = line_name + " names vertex " + std::to_string(v) + ", but VERTEXES holds " +
                        std::to_string(m.vertices.size()) + " (" + range_of(m.vertices.size()) + ")";
                return false;
            }
        if (line.side[0] == kNoSide) {
            error = line_name + " has no right side";
            return false;
        }
        // kNoSide is tested first because -1 cast to std::size_t is huge and would be refused as
        // out of range. Past this point side[0] is a valid index and side[1] is valid or kNoSide.
        for (const int s : line.side)
            if (s != kNoSide && static_cast<std::size_t>(s) >= m.sides.size()) {
                error = line_name + " names side " + std::to_string(s) + ", but SIDEDEFS holds " +
                        std::to_string(m.sides.size()) + " (" + range_of(m.sides.size()) + ")";
                return false;
            }
        // Positions are compared, not indices, so two different vertices at the same point count
        // as well.
        const DoomVertex a = m.vertices[line.v1], b = m.vertices[line.v2];
        if (a.x == b.x && a.y == b.y)
            warnings.push_back(line_name + " has no length (both ends at vertex " + std::to_string(line.v1) +
                               "); left out");
        m.lines.push_back(line);
    }
    for (std::size_t at = 0; at < things.size(); at += kThingBytes)
        m.things.push_back({read_i16(things, at), read_i16(things, at + 2), read_i16(things, at + 4),
                            read_u16(things, at + 6), read_u16(things, at + 8)});

    // A sector's lines close when, at every vertex, as many of its edges (a
    // right side runs v1 to v2, a left side v2 to v1) end as start.
    std::vector<std::pair<std::pair<int, int>, int>> ends;  // ((sector, vertex), +1 start / -1 end)
    for (const DoomLine& line : m.lines) {
        // Such a line would add +1 and -1 at the same vertex, which changes no balance.
        if (line.v1 == line.v2)
            continue;
        for (int k = 0; k < 2; ++k) {
            if (line.side[k] == kNoSide)
                continue;
            const int sector = m.sides[line.side[k]].sector;
            // Right sides along 0 to 1, 1 to 2 and 2 to 0 give each vertex one +1 and one -1.
            // Without the last line, vertex 0 is left with +1 and vertex 2 with -1. A line with
            // the same sector on both sides cancels itself out.
            ends.push_back({{sector, k == 0 ? line.v1 : line.v2}, +1});
            ends.push_back({{sector, k == 0 ? line.v2 : line.v1}, -1});
        }
    }
    // Sorting puts the entries of one sector and vertex side by side, and all of a sector's
    // vertices together. The grouping loop and last_warned both depend on this.
    std::sort(ends.begin(), ends.end());
    // No sector has the index -1, so the first unbalanced one is always reported.
    int last_warned = -1;
    for (std::size_t i = 0; i < ends.size();) {
        std::size_t j = i;
        int balance = 0;
        // The entry at i matches itself, so j moves on by at least one and the outer loop, which
        // has no step of its own, ends.
        for (; j < ends.size() && ends[j].first == ends[i].first; ++j)
            balance += ends[j].second;
        const auto [sector, vertex] = ends[i].first;
        // One warning per sector, at its lowest-numbered unbalanced vertex; in the example above,
        // vertex 0 is told and vertex 2 is not.
        if (balance != 0 && sector != last_warned) {
            warnings.push_back(name + ": SECTORS sector " + std::to_string(sector) +
                               ": its lines do not close at vertex " + std::to_string(vertex) + " (" +
                               std::to_string(m.vertices[vertex].x) + ", " + std::to_string(m.vertices[vertex].y) +
                               "); imported as the node builder closes it");
            last_warned = sector;
        }
        i = j;
    }
    map = std::move(m);
    return true;
}
