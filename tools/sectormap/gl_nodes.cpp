// The node builder run as a child process, and the GL lumps it writes read back.
#include "gl_nodes.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/file_write.h"

// Runs an external program over a one-map WAD and turns the GL lumps it writes into vertices, segs
// and pieces with resolved indices. build_gl_nodes makes a temporary folder, fills it through
// single_map_wad, spawns the child, polls it until it exits or the deadline passes, and hands the
// resulting WAD to read_gl_nodes. That reader settles the lump version first, since record sizes,
// the GL vertex flag and the "none" values depend on it. Failures come back as false with a
// message in error, and the child's log supplies the last line of that message when it exits
// badly.
extern char** environ;

namespace {

// How often the parent looks whether the child has finished.
constexpr std::chrono::milliseconds kPollInterval{5};

// The most of the node builder's output kept for a message, in bytes.
constexpr std::size_t kLogTailBytes = 4096;

// A private temporary folder, removed with everything in it when this ends.
class TemporaryFolder {
public:
    bool make(std::string& error)
    {
        // An empty TMPDIR counts as unset; otherwise the folder would land in the root directory.
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sectormap-import-XXXXXX";
        // mkdtemp replaces the six X's inside pattern itself, so pattern holds the real name only
        // after this call succeeds.
        if (!mkdtemp(pattern.data())) {
            error = "cannot make a temporary folder for the node builder: " + std::string(std::strerror(errno));
            return false;
        }
        // Set only once the folder exists, so the destructor has nothing to remove after a failed
        // make.
        path_ = pattern;
        return true;
    }
    ~TemporaryFolder()
    {
        if (!path_.empty()) {
            // The error_code overload reports a failed removal through ec instead of throwing
            // filesystem_error out of a destructor; the result is dropped.
            std::error_code ec;
            std::filesystem::remove_all(path_, ec);
        }
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The last non-blank line of text, for a message.
std::string last_line(const std::string& text)
{
    // Skipping trailing blanks first makes "building\n** Error: bad\n\n" end at the "d" of "bad",
    // so the search for the newline before it finds the start of "** Error: bad".
    std::size_t end = text.find_last_not_of(" \t\r\n");
    if (end == std::string::npos)
        return "";
    const std::size_t start = text.find_last_of('\n', end);
    std::string line = text.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1));
    // Leading blanks and asterisks are cut, turning "** Error: bad" into "Error: bad". A line of
    // nothing but asterisks is kept whole, so the message still has some text.
    const std::size_t first = line.find_first_not_of(" \t*");
    return first == std::string::npos ? line : line.substr(first);
}

// Reads the whole file in pieces but holds just its end, so a huge log costs little memory. A file
// that cannot be opened gives an empty string, which the caller takes as nothing to quote.
std::string read_tail(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return "";
    std::string text;
    char piece[4096];
    for (std::size_t got; (got = std::fread(piece, 1, sizeof piece, f)) > 0;) {
        text.append(piece, got);
        // Trimming waits until the text passes twice the limit, so bytes are not shifted on every
        // read: at 12288 bytes it drops the first 8192 and keeps 4096. The returned text can
        // therefore be as long as 8192 bytes.
        if (text.size() > 2 * kLogTailBytes)
            text.erase(0, text.size() - kLogTailBytes);
    }
    std::fclose(f);
    return text;
}

// The valid indices for count items, for error messages: 3 gives "0 to 2". Zero is handled apart
// because count - 1 would wrap round to a huge number.
std::string range_of(std::size_t count)
{
    return count == 0 ? "none" : "0 to " + std::to_string(count - 1);
}

}  // namespace

// Starts from an empty marker lump and appends the wanted lumps in the order wad has them. Only
// the first map entry of that name is used; if there is none, the result holds the marker alone.
std::string single_map_wad(const Wad& wad, const std::string& map_name)
{
    std::vector<std::pair<std::string, std::string>> lumps = {{map_name, ""}};
    for (const WadMapEntry& entry : list_wad_maps(wad)) {
        if (entry.name != map_name)
            continue;
        for (std::size_t i = entry.marker + 1; i < wad.lumps.size() && i <= entry.marker + 12; ++i) {
            const std::string& name = wad.lumps[i].name;
            if (name == "THINGS" || name == "LINEDEFS" || name == "SIDEDEFS" || name == "VERTEXES" || name == "SECTORS")
                lumps.push_back({name, std::string(lump_bytes(wad, i))});
        }
        break;
    }
    return write_wad(false, lumps);
}

//
// read_gl_nodes
// Find the map's GL marker after its own, read the three lumps by their version,
// and check every index against what it names.
//
bool read_gl_nodes(const Wad& built, const std::string& map_name, std::size_t line_count, GlNodes& nodes,
                   std::string& error)
{
    // Cleared first, and filled only at the end from a local copy, so a caller that gets false
    // finds nodes empty rather than half read.
    nodes = GlNodes{};
    const std::size_t marker = find_lump(built, map_name);
    // Lump names hold at most eight characters, so "GL_" fits before a name of up to five: MAP01
    // gives GL_MAP01. Longer names use the fixed GL_LEVEL.
    const std::string gl_marker = map_name.size() <= 5 ? "GL_" + map_name : "GL_LEVEL";
    // The search starts at the map's own marker so that an earlier lump of the same name is not
    // taken. find_lump gives lumps.size() for a missing lump, which is what the test below looks
    // for.
    const std::size_t gl = find_lump(built, gl_marker, marker == built.lumps.size() ? 0 : marker);
    const std::string at_map = map_name + ": the node builder's ";
    if (marker == built.lumps.size() || gl == built.lumps.size()) {
        error = at_map + "output has no " + (marker == built.lumps.size() ? map_name : gl_marker) + " lump";
        return false;
    }
    // Finds the first lump called name strictly between from and to, stopping at the end of the
    // WAD if that comes sooner. It sets error itself, so callers just return false.
    const auto lump_after = [&](std::size_t from, std::size_t to, const char* name, std::string_view& bytes) {
        for (std::size_t i = from + 1; i < to && i < built.lumps.size(); ++i)
            if (built.lumps[i].name == name) {
                bytes = lump_bytes(built, i);
                return true;
            }
        error = at_map + "output has no " + name + " lump for the map";
        return false;
    };
    std::string_view vertexes, gl_vert, gl_segs, gl_ssect;
    // VERTEXES must lie between the two markers, and the GL lumps among the seven after the GL
    // marker, which keeps the search away from lumps further on.
    if (!lump_after(marker, gl, "VERTEXES", vertexes) || !lump_after(gl, gl + 8, "GL_VERT", gl_vert) ||
        !lump_after(gl, gl + 8, "GL_SEGS", gl_segs) || !lump_after(gl, gl + 8, "GL_SSECT", gl_ssect))
        return false;

    // Must run after any version tag is stripped, as the four tag bytes would upset the count: a
    // GL_VERT with two vertices is 20 bytes with its tag and 16 without.
    const auto whole = [&](const char* name, std::string_view bytes, std::size_t record) {
        if (bytes.size() % record == 0)
            return true;
        error = map_name + ": " + name + " (" + std::to_string(bytes.size()) + " bytes) is not a whole number of " +
                std::to_string(record) + "-byte records";
        return false;
    };
    if (gl_vert.size() < 4 || (gl_vert.substr(0, 4) != "gNd2" && gl_vert.substr(0, 4) != "gNd3" &&
                               gl_vert.substr(0, 4) != "gNd5")) {
        error = map_name + ": GL_VERT is not of version 2, 3 or 5 (it does not begin gNd2, gNd3 or gNd5)";
        return false;
    }
    const char version = gl_vert[3];
    gl_vert.remove_prefix(4);
    // Version 3 repeats its tag at the head of these two lumps, while versions 2 and 5 are read
    // from their first byte. A lump shorter than four bytes fails the comparison and is reported
    // like a wrong tag.
    if (version == '3') {
        for (std::string_view* lump : {&gl_segs, &gl_ssect}) {
            if (lump->substr(0, 4) != "gNd3") {
                error = map_name + ": " + (lump == &gl_segs ? "GL_SEGS" : "GL_SSECT") +
                        " of version 3 does not begin gNd3";
                return false;
            }
            lump->remove_prefix(4);
        }
    }
    const bool wide = version != '2';  // 32-bit indices
    const std::size_t seg_bytes = wide ? 16 : 10, piece_bytes = wide ? 8 : 4;
    // The loops below step by whole records without testing for the end of the data, so they rely
    // on these checks having passed.
    if (!whole("VERTEXES", vertexes, 4) || !whole("GL_VERT", gl_vert, 8) || !whole("GL_SEGS", gl_segs, seg_bytes) ||
        !whole("GL_SSECT", gl_ssect, piece_bytes))
        return false;

    GlNodes n;
    // Map vertices go first and GL vertices after them in one list, so GL vertex i ends up at
    // normal + i. The seg ends below are resolved on that basis.
    const std::size_t normal = vertexes.size() / 4, added = gl_vert.size() / 8;
    n.vertices.reserve(normal + added);
    for (std::size_t at = 0; at < vertexes.size(); at += 4)
        n.vertices.push_back({read_i16(vertexes, at), read_i16(vertexes, at + 2)});
    // Dividing by 65536.0 turns 16.16 fixed point into a double without loss: 98304 becomes 1.5.
    for (std::size_t at = 0; at < gl_vert.size(); at += 8)
        n.vertices.push_back({read_i32(gl_vert, at) / 65536.0, read_i32(gl_vert, at + 4) / 65536.0});

    const std::size_t seg_count = gl_segs.size() / seg_bytes;
    // The bit in a seg's vertex number that says it counts GL vertices. It moves with the version,
    // so a wrong choice would read GL vertices as enormous map vertex numbers.
    const std::uint32_t gl_flag = version == '2' ? 0x8000u : version == '3' ? 0x40000000u : 0x80000000u;
    n.segs.reserve(seg_count);
    for (std::size_t i = 0; i < seg_count; ++i) {
        const std::size_t at = i * seg_bytes;
        const std::string seg_name = map_name + ": GL_SEGS seg " + std::to_string(i);
        std::uint32_t ends[2];
        std::uint32_t line, side, partner;
        if (wide) {
            // Read as signed but cast to unsigned, so that bit 31 can act as the version 5 flag
            // and all ones can match the "none" value.
            ends[0] = static_cast<std::uint32_t>(read_i32(gl_segs, at));
            ends[1] = static_cast<std::uint32_t>(read_i32(gl_segs, at + 4));
            // Line and side stay 16 bits wide even in the 32-bit layout; only vertex and partner
            // numbers grow.
            line = read_u16(gl_segs, at + 8);
            side = read_u16(gl_segs, at + 10);
            partner = static_cast<std::uint32_t>(read_i32(gl_segs, at + 12));
        } else {
            ends[0] = read_u16(gl_segs, at);
            ends[1] = read_u16(gl_segs, at + 2);
            line = read_u16(gl_segs, at + 4);
            side = read_u16(gl_segs, at + 6);
            partner = read_u16(gl_segs, at + 8);
        }
        GlSeg seg;
        std::size_t resolved[2];
        for (int k = 0; k < 2; ++k) {
            const bool is_gl = (ends[k] & gl_flag) != 0;
            // With 100 map vertices, a version 2 end of 0x8003 has the flag set and index 3, is
            // checked against the GL vertex count, and resolves to 103.
            const std::size_t index = ends[k] & ~gl_flag;
            if (index >= (is_gl ? added : normal)) {
                error = seg_name + " names " + (is_gl ? "GL vertex " : "vertex ") + std::to_string(index) + ", but " +
                        (is_gl ? "GL_VERT" : "VERTEXES") + " holds " + std::to_string(is_gl ? added : normal) +
                        " (" + range_of(is_gl ? added : normal) + ")";
                return false;
            }
            resolved[k] = is_gl ? normal + index : index;
        }
        seg.start = resolved[0];
        seg.end = resolved[1];
        // A missing line is 0xFFFF in both layouts because its field is always 16 bits, whereas a
        // missing partner is all ones in the width of its own field.
        const std::uint32_t none16 = 0xFFFF, none = wide ? 0xFFFFFFFFu : none16;
        if (line != none16) {
            if (line >= line_count) {
                error = seg_name + " names line " + std::to_string(line) + ", but LINEDEFS holds " +
                        std::to_string(line_count) + " (" + range_of(line_count) + ")";
                return false;
            }
            seg.line = static_cast<int>(line);
        }
        // Tested for segs without a line too, so their side field must also hold 0 or 1.
        if (side > 1) {
            error = seg_name + " names side " + std::to_string(side) + " of its line; a side is 0 or 1";
            return false;
        }
        seg.side = static_cast<int>(side);
        if (partner != none) {
            // A partner may come later in the lump, so it is compared with the full seg count and
            // not with the segs read so far.
            if (partner >= seg_count) {
                error = seg_name + " names partner seg " + std::to_string(partner) + ", but GL_SEGS holds " +
                        std::to_string(seg_count) + " (" + range_of(seg_count) + ")";
                return false;
            }
            seg.partner = partner;
        }
        n.segs.push_back(seg);
    }
    const std::size_t piece_count = gl_ssect.size() / piece_bytes;
    n.pieces.reserve(piece_count);
    for (std::size_t i = 0; i < piece_count; ++i) {
        const std::size_t at = i * piece_bytes;
        const std::size_t count = wide ? static_cast<std::uint32_t>(read_i32(gl_ssect, at)) : read_u16(gl_ssect, at);
        const std::size_t first =
            wide ? static_cast<std::uint32_t>(read_i32(gl_ssect, at + 4)) : read_u16(gl_ssect, at + 2);
        // Testing first before subtracting keeps seg_count - first from wrapping below zero. With
        // 10 segs, first 8 and count 3 is refused because only 2 remain.
        if (count == 0 || first > seg_count || count > seg_count - first) {
            error = map_name + ": GL_SSECT subsector " + std::to_string(i) + " (segs " + std::to_string(first) +
                    ", count " + std::to_string(count) + ") is empty or reaches past GL_SEGS' " +
                    std::to_string(seg_count) + " segs";
            return false;
        }
        n.pieces.push_back({first, count});
    }
    nodes = std::move(n);
    return true;
}

//
// build_gl_nodes
// Write the one-map WAD, run the node builder on it in its own process group
// with a time limit, and read what it wrote.
//
bool build_gl_nodes(const Wad& wad, const DoomMap& map, const NodeBuilder& builder, GlNodes& nodes,
                    std::string& error)
{
    // Declared before everything that uses its files, so it is destroyed on each return below,
    // after the log and the output have been read.
    TemporaryFolder folder;
    if (!folder.make(error))
        return false;
    const std::string input = folder.path() + "/map.wad", output = folder.path() + "/gl.wad",
                      log = folder.path() + "/glbsp.log";
    if (const int e = write_file(input, single_map_wad(wad, map.name)); e != 0) {
        error = "cannot write the node builder's input " + input + ": " + std::strerror(e);
        return false;
    }

    // The child performs these in the order added: the log must be opened as standard output
    // before standard error is duplicated from it. Standard input is /dev/null, so a read there
    // meets end of file instead of waiting on the terminal.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group, so that a stop reaches whatever it started.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    // Group 0 makes the child's process group id equal to its own pid, which is why kill(-pid,
    // ...) below reaches the whole group.
    posix_spawnattr_setpgroup(&attributes, 0);
    // Ignored signals stay ignored across exec, and main ignores SIGXFSZ for this program.
    // Resetting these gives the child their default action; it takes effect only with
    // POSIX_SPAWN_SETSIGDEF in the flags above.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    std::vector<std::string> args = {builder.program, "-noprune", "-xp", input, "-o", output};
    // These pointers lead into the strings of args, so args must be complete before the loop and
    // stay unchanged until the spawn returns.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns the error number instead of setting errno, so the message below uses
    // its result. The actions and attributes are destroyed before that result is tested, which
    // covers both outcomes.
    const int spawned = posix_spawnp(&pid, builder.program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    const std::string who = "the node builder " + builder.program;
    if (spawned != 0) {
        error = "cannot run " + who + ": " + std::strerror(spawned) + " (Debian's package glbsp has it)";
        return false;
    }

    // A steady clock keeps the limit right when the system time is changed during the run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(builder.seconds);
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 while the child still runs. Asking before looking at the deadline
        // means a child that finished during the last sleep is accepted even if the time has just
        // run out.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR) {
            error = "cannot wait for " + who + ": " + std::strerror(errno);
            kill(-pid, SIGKILL);
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(-pid, SIGKILL);
            // SIGKILL cannot be caught, so this blocking wait is short; it reaps the child so that
            // no zombie stays behind, and it starts again if a signal interrupts it.
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            error = map.name + ": " + who + " did not finish in " + std::to_string(builder.seconds) +
                    " s and was stopped";
            return false;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    // Whatever it left running in its group goes with it.
    kill(-pid, SIGKILL);
    // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is tested first; a child
    // ended by a signal is reported by the signal's number.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::string how = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                                  : "killed by signal " + std::to_string(WTERMSIG(status));
        const std::string said = last_line(read_tail(log));
        error = map.name + ": " + who + " failed (" + how + ")" + (said.empty() ? "" : ": " + said);
        return false;
    }
    Wad built;
    if (!read_wad_file(output, built, error)) {
        // The right side is built before the assignment, so the reader's own text survives as the
        // end of the new message.
        error = map.name + ": " + who + "'s output: " + error;
        return false;
    }
    // The limit for line numbers is the count in the map as read from the original WAD, so it
    // holds only while the builder keeps the numbering, which -noprune is there for.
    return read_gl_nodes(built, map.name, map.lines.size(), nodes, error);
}
