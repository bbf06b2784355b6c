// sectormap edit: the command line's words made into one of the editor's commands.
#include "map_edit.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "core/data_directory.h"
#include "core/edit_command.h"
#include "core/level.h"
#include "core/map_document.h"

namespace {

// Turns the words after the map's path into editor commands and runs them on one map document.
// parse checks the words' form and yields either a list of commands or a misuse message; run_edit
// opens the document first, because parse reads a wall's ends, the sectors to copy and the start's
// yaw from it. The commands then change that document in memory, one after another, and a refusal
// returns before anything is saved. After the last one, the level is built again from the edited
// text for its diagnostics, and the text is printed or the document saved.
constexpr int kExitMade = 0;
// Also the status when the map cannot be opened, loaded or saved, or standard output cannot be
// written.
constexpr int kExitRefused = 1;
constexpr int kExitMisuse = 2;

// The edits a command line may name, for messages.
constexpr const char* kEditCommands =
    "sector, floor, ceiling, set, split, delete, move, copy, start, solid, open and align";

// The grid a move and a copy's place snap to: the editor's finest.
constexpr float kCommandLineGrid = kGridSizes[sizeof kGridSizes / sizeof kGridSizes[0] - 1];

// A finite number written whole, as the map file writes one.
std::optional<float> number_of(const std::string& word)
{
    // Without this an empty word would pass as 0: strtof would convert nothing and leave end on
    // the terminator, just as after a whole number.
    if (word.empty())
        return std::nullopt;
    char* end = nullptr;
    // strtof sets errno on a range error but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    const float value = std::strtof(word.c_str(), &end);
    // A leftover character refuses "12x", ERANGE refuses "1e99", and isfinite refuses "inf" and
    // "nan", which strtof reads without an error.
    if (*end != '\0' || errno == ERANGE || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A sector's slot or a wall's number: digits only.
std::optional<std::size_t> index_of(const std::string& word)
{
    // strtoull takes a leading minus and wraps the value, so "-1" would become a huge index; the
    // digit test stops signs and spaces before it.
    if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    errno = 0;
    const unsigned long long value = std::strtoull(word.c_str(), nullptr, 10);
    if (errno == ERANGE)
        return std::nullopt;
    return static_cast<std::size_t>(value);
}

// A point written X,Y.
std::optional<glm::vec2> point_of(const std::string& word)
{
    // Splits at the first comma. "5," leaves an empty Y and ",5" an empty X, and number_of refuses
    // both.
    const std::size_t comma = word.find(',');
    if (comma == std::string::npos)
        return std::nullopt;
    const std::optional<float> x = number_of(word.substr(0, comma));
    const std::optional<float> y = number_of(word.substr(comma + 1));
    if (!x || !y)
        return std::nullopt;
    return glm::vec2(*x, *y);
}

// Sectors' slots written SLOT[,SLOT...].
std::optional<std::vector<std::size_t>> slots_of(const std::string& word)
{
    std::vector<std::size_t> slots;
    std::size_t at = 0;
    while (true) {
        const std::size_t comma = word.find(',', at);
        // For "3,7" the first pass reads "3" and sets at to 2, and the second finds no comma and
        // reads "7" to the end. After a trailing comma at equals the word's length, where substr
        // still gives an empty string, which index_of refuses. Order and duplicates are kept.
        const std::optional<std::size_t> slot = index_of(word.substr(at, comma == std::string::npos ? comma : comma - at));
        if (!slot)
            return std::nullopt;
        slots.push_back(*slot);
        if (comma == std::string::npos)
            return slots;
        at = comma + 1;
    }
}

// The words as commands, or why they are none (misuse).
struct Parsed {
    // In the order they are to run. Empty when misuse is set; only "set" can give more than one.
    std::vector<EditCommand> commands;
    // Empty means the words were understood, so each message given here must have text.
    std::string misuse;
};

Parsed misuse(std::string what)
{
    Parsed parsed;
    parsed.misuse = std::move(what);
    return parsed;
}

Parsed one(EditCommand command)
{
    Parsed parsed;
    parsed.commands.push_back(std::move(command));
    return parsed;
}

//
// parse
// The edit words: the command and its arguments, checked for their form only; the
// document judges whether the sector, the wall or the point is there.
//
Parsed parse(const std::vector<std::string>& words, const MapDocument& doc)
{
    if (words.empty())
        return misuse("no edit given; the edits are " + std::string(kEditCommands));
    const std::string& verb = words[0];
    // The empty case has returned above, so this subtraction cannot wrap.
    const std::size_t count = words.size() - 1;
    if (verb == "sector") {
        // The outline, then each --hole's corners.
        std::vector<std::vector<glm::vec2>> rings(1);
        for (std::size_t i = 1; i < words.size(); ++i) {
            if (words[i] == "--hole") {
                // A ring must be complete before the next begins. Stopping here leaves the short
                // ring last, and the checks below tell whether it is the outline or a hole: "0,0
                // 4,0 --hole" is reported as an outline with too few corners.
                if (rings.back().size() < 3)
                    break;
                rings.emplace_back();
                continue;
            }
            const std::optional<glm::vec2> p = point_of(words[i]);
            if (!p)
                return misuse("sector: a corner is X,Y, not '" + words[i] + "'");
            rings.back().push_back(*p);
        }
        if (rings.front().size() < 3)
            return misuse("sector: give at least 3 corners X,Y");
        // Checking the last ring is enough, since each earlier one passed the test at the --hole
        // after it. Without holes this is the outline again.
        if (rings.back().size() < 3)
            return misuse("sector: give a hole at least 3 corners X,Y after --hole");
        // The outline is moved out before its emptied place is erased, so rings then holds the
        // holes alone.
        std::vector<glm::vec2> outline = std::move(rings.front());
        rings.erase(rings.begin());
        return one(EditCommand::sector_outline(std::move(outline), std::move(rings)));
    }
    if (verb == "floor" || verb == "ceiling") {
        const bool of_group = count >= 1 && words[1] == "group";
        // "floor 3 +0.5" has two arguments and "floor group 2 =1.5" three, so "floor group +1" is
        // refused here for want of a number.
        if (count != (of_group ? 3u : 2u))
            return misuse(verb + ": give SLOT, or group N, and +D, -D or =H");
        const std::size_t at = of_group ? 2 : 1;
        const std::optional<std::size_t> slot = index_of(words[at]);
        if (!slot)
            return misuse(verb + ": " + (of_group ? "a group" : "a sector's slot") + " is a whole number, not '" +
                          words[at] + "'");
        const std::string& amount = words[at + 1];
        // A leading = or + is cut off, but a minus stays as the number's sign: "-0.5" gives -0.5
        // and "=-2" gives -2. A lone "=" leaves an empty word, which is refused.
        const std::optional<float> value =
            amount.empty() ? std::nullopt : number_of(amount[0] == '=' || amount[0] == '+' ? amount.substr(1) : amount);
        // A bare "5" reads as a number but is refused, because it does not say whether it is a
        // height or a change.
        if (!value || (amount[0] != '=' && amount[0] != '+' && amount[0] != '-'))
            return misuse(verb + ": a height is +D, -D or =H, not '" + amount + "'");
        const Flat flat = verb == "floor" ? Flat::floor : Flat::ceiling;
        if (of_group) {
            const long group = static_cast<long>(*slot);
            // Lowering has no command of its own: it is a raise by a negative amount.
            return one(amount[0] == '=' ? EditCommand::group_height_to(group, flat, *value)
                                        : EditCommand::raise_group(group, flat, *value));
        }
        return one(amount[0] == '=' ? EditCommand::height_to(*slot, flat, *value)
                                    : EditCommand::raise(*slot, flat, *value));
    }
    if (verb == "set") {
        // At least three arguments means at least one field, so the list of commands cannot end up
        // empty. The count is tested first, so words[1] exists when it is read.
        if (count < 3 || (words[1] != "sector" && words[1] != "wall" && words[1] != "group"))
            return misuse("set: give sector SLOT, wall WALL or group N, then KEY=VALUE...");
        const bool of_group = words[1] == "group";
        // A group gets FieldLine::wall here too, but group_set does not take the line, so the
        // value is not used for it.
        const FieldLine line = words[1] == "sector" ? FieldLine::sector : FieldLine::wall;
        const std::optional<std::size_t> index = index_of(words[2]);
        if (!index)
            return misuse("set: a " + words[1] + "'s number is a whole number, not '" + words[2] + "'");
        Parsed parsed;
        for (std::size_t i = 3; i < words.size(); ++i) {
            const std::size_t equals = words[i].find('=');
            // The first = divides key from value and later ones belong to the value: "a=b=c" sets
            // a to "b=c". An empty key is refused, an empty value is not.
            if (equals == std::string::npos || equals == 0)
                return misuse("set: a field is KEY=VALUE (KEY= clears it), not '" + words[i] + "'");
            // Each field is a command of its own. If a later word is malformed, the return above
            // drops those already gathered.
            parsed.commands.push_back(
                of_group ? EditCommand::group_set(static_cast<long>(*index), words[i].substr(0, equals),
                                                  words[i].substr(equals + 1))
                         : EditCommand::field(line, *index, words[i].substr(0, equals), words[i].substr(equals + 1)));
        }
        return parsed;
    }
    if (verb == "split") {
        if (count < 1 || count > 2)
            return misuse("split: give WALL and, if not its middle, X,Y");
        const std::optional<std::size_t> wall = index_of(words[1]);
        if (!wall)
            return misuse("split: a wall's number is a whole number, not '" + words[1] + "'");
        if (count == 2) {
            const std::optional<glm::vec2> at = point_of(words[2]);
            if (!at)
                return misuse("split: a point is X,Y, not '" + words[2] + "'");
            return one(EditCommand::split_at(*wall, *at));
        }
        const MapTables map = doc.map();
        glm::vec2 middle(0.0f);
        // The bound keeps the read inside the wall table. For a number past its end the point
        // stays 0,0 and the command still carries that number for the document to judge. A wall
        // from 0,0 to 4,2 gives 2,1.
        if (doc.loaded() && *wall < map.num_walls)
            middle = (map.walls[*wall].p1 + map.walls[*wall].p2) * 0.5f;
        return one(EditCommand::split_at(*wall, middle));
    }
    if (verb == "delete") {
        if (count != 1)
            return misuse("delete: give SLOT[,SLOT...]");
        const std::optional<std::vector<std::size_t>> slots = slots_of(words[1]);
        if (!slots)
            return misuse("delete: a sector's slot is a whole number, not '" + words[1] + "'");
        if (slots->size() == 1)
            return one(EditCommand::delete_slot(slots->front()));
        return one(EditCommand::delete_set(*slots));
    }
    if (verb == "move" || verb == "copy") {
        if (count != 3)
            return misuse(verb + (verb == "move" ? ": give SLOT[,SLOT...] DX DY" : ": give SLOT[,SLOT...] X Y"));
        const std::optional<std::vector<std::size_t>> slots = slots_of(words[1]);
        if (!slots)
            return misuse(verb + ": a sector's slot is a whole number, not '" + words[1] + "'");
        const std::optional<float> x = number_of(words[2]);
        const std::optional<float> y = number_of(words[3]);
        if (!x || !y)
            return misuse(verb + (verb == "move" ? ": DX and DY are numbers" : ": X and Y are numbers"));
        if (verb == "move")
            return one(EditCommand::move_set(*slots, glm::vec2(*x, *y)));
        // Slots count from 1, so with num_sectors at 5 the slots 1 to 4 pass. This comes before
        // copy_sectors, which would otherwise be handed slots that are not there.
        for (const std::size_t slot : *slots)
            if (doc.loaded() && (slot < 1 || slot >= doc.map().num_sectors))
                return one(EditCommand::delete_set({slot}));  // refused, with the sectors there are
        return one(EditCommand::paste_at(copy_sectors(doc, *slots, kCommandLineGrid), glm::vec2(*x, *y)));
    }
    if (verb == "start") {
        if (count < 2 || count > 3)
            return misuse("start: give X Y and, if it is to turn, YAW");
        const std::optional<float> x = number_of(words[1]);
        const std::optional<float> y = number_of(words[2]);
        // Without YAW the start's present yaw is wrapped as an optional, so one test below covers
        // both cases.
        const std::optional<float> yaw = count == 3 ? number_of(words[3]) : std::optional<float>(doc.map().start.yaw);
        if (!x || !y || !yaw)
            return misuse("start: X, Y and YAW are numbers");
        return one(EditCommand::start_at(glm::vec2(*x, *y), *yaw));
    }
    if (verb == "solid" || verb == "open" || verb == "align") {
        if (count != 1)
            return misuse(verb + ": give WALL");
        const std::optional<std::size_t> wall = index_of(words[1]);
        if (!wall)
            return misuse(verb + ": a wall's number is a whole number, not '" + words[1] + "'");
        return one(verb == "solid" ? EditCommand::solid(*wall)
                                   : verb == "open" ? EditCommand::open(*wall) : EditCommand::align(*wall));
    }
    // Each branch above returns, so this is reached only when no verb matched.
    return misuse("unknown edit '" + verb + "'; the edits are " + std::string(kEditCommands));
}

// The status line and the diagnostics on standard output; false when it fails.
bool flushed()
{
    // Standard output is buffered, so a failed write may first show at the flush; ferror also
    // catches one that failed earlier, when the buffer filled.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    std::fprintf(stderr, "sectormap: cannot write the status line: %s\n", std::strerror(errno));
    return false;
}

}  // namespace

//
// run_edit
// Open, run each command of the words in turn (all or none: one refused writes
// nothing), print, and save.
//
int run_edit(const std::string& path, const std::vector<std::string>& words, bool dry_run)
{
    MapDocument doc;
    const int opened = doc.open_file(path);
    // Kept at once, since any later library call may change errno.
    const int open_errno = errno;
    if (opened == MAP_OPEN_FAILED || opened == MAP_READ_FAILED) {
        std::fprintf(stderr, "sectormap: %s: cannot open: %s\n", path.c_str(), std::strerror(open_errno));
        return kExitRefused;
    }
    if (!doc.loaded()) {
        std::fprintf(stderr, "sectormap: %s: the map does not load: fix its errors first\n", path.c_str());
        for (const MapDiagnostic& d : doc.diagnostics())
            std::fprintf(stderr, "%s\n", format_diagnostic(path, d).c_str());
        return kExitRefused;
    }
    // Comes after the map is opened and loaded, so bad words on an unreadable map exit with 1, not
    // 2.
    const Parsed parsed = parse(words, doc);
    if (!parsed.misuse.empty()) {
        std::fprintf(stderr, "sectormap: edit: %s (see sectormap edit --help)\n", parsed.misuse.c_str());
        return kExitMisuse;
    }

    std::string status;
    for (const EditCommand& command : parsed.commands) {
        // A fresh tool for each command: only the document carries changes from one to the next.
        EditTool tool;
        tool.grid = kCommandLineGrid;
        const CommandResult result = run_command(doc, command, tool);
        // Returning here discards the document with whatever earlier commands changed, so if the
        // second field of a "set" is refused, the first is not saved either. Their gathered status
        // is not printed.
        if (result.refused) {
            std::printf("edit refused: %s\n", result.status.c_str());
            flushed();
            return kExitRefused;
        }
        status += (status.empty() ? "" : "; ") + result.status;
        if (!result.note.empty())
            status += "; " + result.note;
    }

    // The diagnostics as check gives them: the textures looked for beside the map.
    // With --dry-run the new text is standard output, the words standard error.
    const LevelTextures textures{path, default_data_directory()};
    const Level level = make_level(doc.text(), path, &textures);
    std::FILE* words_out = dry_run ? stderr : stdout;
    std::fprintf(words_out, "%s\n", status.c_str());
    // Unlike the list for a map that does not load, this one leaves out diagnostics whose line is
    // 0.
    for (const MapDiagnostic& d : level.diagnostics)
        if (d.line != 0)
            std::fprintf(words_out, "%s\n", format_diagnostic(path, d).c_str());
    if (dry_run) {
        // Written by size and with no newline added, so the output is the text byte for byte. A
        // short write is noticed by flushed.
        std::fwrite(doc.text().data(), 1, doc.text().size(), stdout);
        return flushed() ? kExitMade : kExitRefused;
    }
    // Before the save, so that when the status line cannot be written the file is left as it was.
    if (!flushed())
        return kExitRefused;
    // An edit that changed nothing succeeds without the file being written again.
    if (!doc.modified())
        return kExitMade;
    const SaveResult saved = doc.save(path);
    if (!saved.saved) {
        std::fprintf(stderr, "sectormap: %s\n", saved.reason.c_str());
        return kExitRefused;
    }
    return kExitMade;
}
