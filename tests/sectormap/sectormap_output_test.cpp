// Where sectormap svg and gltf write, run as a level author runs them: into a
// device or a pipe, through a symbolic link to its target, in place for a file of
// several hard links, and otherwise through a new file that replaces the old one
// whole, keeping its mode and owner; a new file gets the mode an ordinary open
// gives. A file the user may not write is refused, as is the map itself.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "e2e/viewer_harness.h"
#include "run_tool.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "support/two_rooms.h"

namespace {

const std::string kTool = SECTORMAP_BIN;

constexpr uid_t kNobody = 65534;      // the unprivileged user the harness runs as
constexpr gid_t kNoGroup = 65534;     // and its group

struct stat stat_of(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path << ": " << std::strerror(errno);
    return st;
}

class SectormapOutputTest : public ::testing::Test {
protected:
    // The picture of the two-room map, as svg writes it on standard output.
    void SetUp() override
    {
        picture_ = run_tool(kTool, {"svg", kTwoRoomMapPath}).out;
        ASSERT_NE(picture_.find("</svg>"), std::string::npos);
    }

    ToolRun draw_to(const std::string& out) { return run_tool(kTool, {"svg", kTwoRoomMapPath, "-o", out}); }

    ScratchDir scratch_;
    std::string picture_;
};

TEST_F(SectormapOutputTest, WritesIntoADeviceAndKeepsItADevice)
{
    // Made here rather than /dev's own: a tool that replaced it would replace only this.
    const std::string null_device = scratch_.path("null"), full_device = scratch_.path("full");
    if (mknod(null_device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
        mknod(full_device.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "cannot make device nodes: " << std::strerror(errno);

    const ToolRun to_null = draw_to(null_device);
    EXPECT_EQ(to_null.status, 0) << to_null.err;
    EXPECT_EQ(to_null.err, "");
    const ToolRun to_full = draw_to(full_device);
    EXPECT_EQ(to_full.status, 1);
    EXPECT_EQ(to_full.err, "sectormap: " + full_device + ": cannot write: No space left on device\n");
    // Through a link, the message names the link as the user gave it.
    ASSERT_EQ(symlink("full", scratch_.path("to_full").c_str()), 0);
    const ToolRun to_link = run_tool(kTool, {"svg", kTwoRoomMapPath, "-o", "to_full"}, scratch_.path());
    EXPECT_EQ(to_link.status, 1);
    EXPECT_EQ(to_link.err, "sectormap: to_full: cannot write: No space left on device\n");
    EXPECT_TRUE(S_ISLNK(stat_of(scratch_.path("to_full")).st_mode));
    for (const std::string& device : {null_device, full_device}) {
        SCOPED_TRACE(device);
        EXPECT_TRUE(S_ISCHR(stat_of(device).st_mode));
    }
    EXPECT_EQ(files_in(scratch_.path()), (std::set<std::string>{"null", "full", "to_full"}));
}

TEST_F(SectormapOutputTest, WritesIntoAPipeAndKeepsItAPipe)
{
    const std::string fifo = scratch_.path("picture.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0) << std::strerror(errno);
    // Open for reading first, so the tool's open finds a reader; the picture fits
    // in the pipe's buffer, so it is read here once the tool has ended.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0) << std::strerror(errno);
    const ToolRun run = draw_to(fifo);
    std::string received;
    char buffer[4096];
    for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;)
        received.append(buffer, static_cast<std::size_t>(n));
    close(reader);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(received, picture_);
    EXPECT_TRUE(S_ISFIFO(stat_of(fifo).st_mode));
    EXPECT_EQ(files_in(scratch_.path()), (std::set<std::string>{"picture.fifo"}));
}

TEST_F(SectormapOutputTest, FollowsASymbolicLinkToItsTarget)
{
    // Relative links are read from their own directory, not from where the tool runs.
    std::filesystem::create_directories(scratch_.path("links/pictures"));
    scratch_.write("links/pictures/old.svg", "an older picture");
    ASSERT_EQ(symlink("pictures/old.svg", scratch_.path("links/to_old.svg").c_str()), 0);
    ASSERT_EQ(symlink("to_old.svg", scratch_.path("links/to_link.svg").c_str()), 0);
    ASSERT_EQ(symlink("pictures/new.svg", scratch_.path("links/dangling.svg").c_str()), 0);
    const struct {
        const char* link;
        const char* target;
    } cases[] = {
        {"links/to_old.svg", "links/pictures/old.svg"},
        {"links/to_link.svg", "links/pictures/old.svg"},   // a link to a link
        {"links/dangling.svg", "links/pictures/new.svg"},  // its target is made
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        std::filesystem::remove(scratch_.path(c.target));
        scratch_.write("links/pictures/old.svg", "an older picture");
        const ToolRun run = run_tool(kTool, {"svg", kTwoRoomMapPath, "-o", c.link}, scratch_.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(S_ISLNK(stat_of(scratch_.path(c.link)).st_mode));
        EXPECT_EQ(read_file(scratch_.path(c.target)), picture_);
    }
    EXPECT_EQ(files_in(scratch_.path("links/pictures")), (std::set<std::string>{"old.svg", "new.svg"}));
}

TEST_F(SectormapOutputTest, RefusesALoopOfLinksAndLeavesItAsItWas)
{
    ASSERT_EQ(symlink("b.svg", scratch_.path("a.svg").c_str()), 0);
    ASSERT_EQ(symlink("a.svg", scratch_.path("b.svg").c_str()), 0);
    ASSERT_EQ(symlink("self.svg", scratch_.path("self.svg").c_str()), 0);
    for (const char* out : {"a.svg", "self.svg"}) {
        SCOPED_TRACE(out);
        const ToolRun run = run_tool(kTool, {"svg", kTwoRoomMapPath, "-o", out}, scratch_.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, std::string("sectormap: ") + out + ": cannot write: Too many levels of symbolic links\n");
    }
    for (const char* link : {"a.svg", "b.svg", "self.svg"}) {
        SCOPED_TRACE(link);
        EXPECT_TRUE(S_ISLNK(stat_of(scratch_.path(link)).st_mode));
    }
    EXPECT_EQ(files_in(scratch_.path()), (std::set<std::string>{"a.svg", "b.svg", "self.svg"}));
}

TEST_F(SectormapOutputTest, SaysWhenStandardOutputCannotBeWritten)
{
    for (const char* command : {"svg", "gltf"}) {
        SCOPED_TRACE(command);
        const ToolRun run = run_tool(
            "sh", {"-c", "exec \"$0\" \"$@\" > /dev/full", kTool, command, kTwoRoomMapPath, "-o", "-"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "sectormap: standard output: cannot write: No space left on device\n");
    }
}

TEST_F(SectormapOutputTest, WritesAFileOfSeveralHardLinksInPlace)
{
    // Both shorter and longer than the picture: a longer one must lose its tail.
    const std::string longer = "an older picture, longer than the new one\n" + std::string(picture_.size(), '#');
    for (const std::string& old : {std::string("an older picture"), longer}) {
        SCOPED_TRACE(old.size());
        const std::string first = scratch_.write("first.svg", old);
        const std::string second = scratch_.path("second.svg");
        std::filesystem::remove(second);
        ASSERT_EQ(link(first.c_str(), second.c_str()), 0);
        const ino_t inode = stat_of(first).st_ino;

        const ToolRun run = draw_to(first);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_file(first), picture_);
        EXPECT_EQ(read_file(second), picture_) << "the other name lost the file";
        EXPECT_EQ(stat_of(first).st_ino, inode);
        EXPECT_EQ(stat_of(first).st_nlink, 2u);
    }
    EXPECT_EQ(files_in(scratch_.path()), (std::set<std::string>{"first.svg", "second.svg"}));
}

TEST_F(SectormapOutputTest, FollowsALinkWithAnAbsoluteTargetInAnotherDirectory)
{
    // An absolute target is taken as it is, not from the link's directory; the tool
    // runs from a third directory.
    std::filesystem::create_directories(scratch_.path("links"));
    std::filesystem::create_directories(scratch_.path("elsewhere"));
    std::filesystem::create_directories(scratch_.path("run"));
    const std::string old_target = scratch_.write("elsewhere/old.svg", "an older picture");
    const std::string new_target = scratch_.path("elsewhere/new.svg");
    ASSERT_EQ(old_target[0], '/');
    ASSERT_EQ(symlink(old_target.c_str(), scratch_.path("links/to_old.svg").c_str()), 0);
    ASSERT_EQ(symlink(new_target.c_str(), scratch_.path("links/dangling.svg").c_str()), 0);
    for (const auto& [link, target] : {std::pair{"../links/to_old.svg", old_target},
                                       std::pair{"../links/dangling.svg", new_target}}) {
        SCOPED_TRACE(link);
        const ToolRun run = run_tool(kTool, {"svg", kTwoRoomMapPath, "-o", link}, scratch_.path("run"));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(S_ISLNK(stat_of(scratch_.path("run/" + std::string(link))).st_mode));
        EXPECT_EQ(read_file(target), picture_);
    }
    EXPECT_EQ(files_in(scratch_.path("elsewhere")), (std::set<std::string>{"old.svg", "new.svg"}));
    EXPECT_EQ(files_in(scratch_.path("links")), (std::set<std::string>{"to_old.svg", "dangling.svg"}));
    EXPECT_EQ(files_in(scratch_.path("run")), std::set<std::string>{});
}

TEST_F(SectormapOutputTest, ReplacesAFileWholeAndAReaderKeepsTheOldOne)
{
    // A reader that opened the file before sees the old bytes to the end, as it does
    // only when the new file took the old one's name.
    const std::string out = scratch_.write("out.svg", "an older picture");
    const int held = open(out.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    const ToolRun run = draw_to(out);
    EXPECT_EQ(run.status, 0) << run.err;
    char old_bytes[64] = {};
    EXPECT_EQ(read(held, old_bytes, sizeof old_bytes - 1), 16);
    close(held);
    EXPECT_STREQ(old_bytes, "an older picture");
    EXPECT_EQ(read_file(out), picture_);
    EXPECT_EQ(files_in(scratch_.path()), (std::set<std::string>{"out.svg"}));
}

TEST_F(SectormapOutputTest, AReplacedFileKeepsItsModeAndOwner)
{
    const struct {
        mode_t mode;
        uid_t owner;
        gid_t group;
    } cases[] = {
        {0604, getuid(), getgid()},
        {0444, getuid(), getgid()},  // the tester may write it (root); it stays read-only
        {0640, kNobody, kNoGroup},
        {0640, getuid(), kNoGroup},  // only the group differs from a new file's
        {0640, kNobody, getgid()},   // only the owner does
        {02644, getuid(), getgid()},  // set-group-ID and sticky bits kept too
        {01644, getuid(), getgid()},
        {02640, kNobody, kNoGroup},  // set-group-ID kept through the change of owner,
        {06755, kNobody, kNoGroup},  // which clears it and set-user-ID on an executable
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.mode << " " << std::dec << c.owner << ":" << c.group);
        std::filesystem::remove(scratch_.path("kept.svg"));  // a fresh file, the tester's own
        const std::string out = scratch_.write("kept.svg", "an older picture");
        if ((c.owner != getuid() || c.group != getgid()) && chown(out.c_str(), c.owner, c.group) != 0) {
            ADD_FAILURE() << "cannot give the file to " << c.owner << " (not root?): " << std::strerror(errno);
            continue;
        }
        ASSERT_EQ(chmod(out.c_str(), c.mode), 0);
        const ToolRun run = draw_to(out);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_file(out), picture_);
        const struct stat st = stat_of(out);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(st.st_uid, c.owner);
        EXPECT_EQ(st.st_gid, c.group);
    }
}

TEST_F(SectormapOutputTest, ANewFileGetsTheModeAnOrdinaryOpenGives)
{
    // 0666 less the umask, which the tool inherits from the test.
    const struct {
        mode_t umask;
        mode_t mode;
    } cases[] = {{022, 0644}, {027, 0640}, {0, 0666}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.umask);
        const std::string out = scratch_.path("new.svg");
        std::filesystem::remove(out);
        const mode_t old_umask = umask(c.umask);
        const ToolRun svg = draw_to(out);
        const ToolRun gltf = run_tool(kTool, {"gltf", kTwoRoomMapPath, "-o", scratch_.path("new.glb")});
        umask(old_umask);
        EXPECT_EQ(svg.status, 0) << svg.err;
        EXPECT_EQ(stat_of(out).st_mode & 07777, c.mode);
        EXPECT_EQ(gltf.status, 0) << gltf.err;
        EXPECT_EQ(stat_of(scratch_.path("new.glb")).st_mode & 07777, c.mode);
        std::filesystem::remove(scratch_.path("new.glb"));
    }
}

// A file-size limit below the picture's size makes the write fail part-way. The
// tool runs with SIGXFSZ at its default, so it must ignore the signal to say so.
constexpr rlim_t kPictureLimit = 1024;  // bytes

TEST_F(SectormapOutputTest, AWritePastAFileSizeLimitFailsAndLeavesTheOldPictureWhole)
{
    ASSERT_GT(picture_.size(), kPictureLimit) << "the picture must pass the limit";
    const std::string older = "an older picture\n" + std::string(2000, '#');
    const struct {
        const char* name;
        int old_links;  // 0: no file there yet
    } cases[] = {{"a new file", 0}, {"a file replaced whole", 1}, {"a file of two links, written in place", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        std::set<std::string> names;
        if (c.old_links > 0) {
            dir.write("out.svg", older);
            names.insert("out.svg");
        }
        if (c.old_links > 1) {
            ASSERT_EQ(link(dir.path("out.svg").c_str(), dir.path("other.svg").c_str()), 0);
            names.insert("other.svg");
        }
        const ToolRun run = run_tool(kTool, {"svg", kTwoRoomMapPath, "-o", "out.svg"}, dir.path(), "", std::nullopt, kPictureLimit);
        EXPECT_EQ(run.status, 1) << "-1: killed by a signal";
        EXPECT_EQ(run.err, "sectormap: out.svg: cannot write: File too large\n");
        for (const std::string& name : names)
            EXPECT_EQ(read_file(dir.path(name)), older) << name;
        EXPECT_EQ(files_in(dir.path()), names) << "a temporary file was left, or a new file made";
    }
}

// Standard output a regular file past the limit: the picture and check's
// diagnostics both say that they could not be written.
TEST_F(SectormapOutputTest, AStandardOutputPastAFileSizeLimitIsAFailedWrite)
{
    const std::string map_with_error = scratch_.write("bad.txt", "[SECTOR]\n1 0 3 0 3\n");
    std::vector<std::string> check_args = {"check"};
    check_args.insert(check_args.end(), 20, map_with_error);  // some 2 KiB of diagnostics
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"svg", {"svg", kTwoRoomMapPath}, "sectormap: standard output: cannot write: File too large\n"},
        {"check", check_args, "sectormap: cannot write the diagnostics: File too large\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" > out", kTool};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = run_tool("sh", args, scratch_.path(), "", std::nullopt, kPictureLimit);
        EXPECT_EQ(run.status, 1) << "-1: killed by a signal";
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(std::filesystem::file_size(scratch_.path("out")), kPictureLimit);
    }
}

TEST_F(SectormapOutputTest, WritesNamesUpToTheSystemsLimit)
{
    const long longest = pathconf(scratch_.path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 8);
    const std::string name(static_cast<std::size_t>(longest), 'p');
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "replacing" : "new");
        const ToolRun run = run_tool(kTool, {"svg", kTwoRoomMapPath, "-o", name}, scratch_.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_file(scratch_.path(name)), picture_);
    }
    EXPECT_EQ(files_in(scratch_.path()), (std::set<std::string>{name}));

    const ToolRun too_long = run_tool(kTool, {"svg", kTwoRoomMapPath, "-o", name + "p"}, scratch_.path());
    EXPECT_EQ(too_long.status, 1);
    EXPECT_EQ(too_long.err, "sectormap: " + name + "p: cannot write: File name too long\n");
}

TEST_F(SectormapOutputTest, NeverWritesThePictureOverTheMap)
{
    const std::string map_text = two_room_map_text();
    scratch_.write("map.txt", map_text);
    ASSERT_EQ(symlink("map.txt", scratch_.path("linked.txt").c_str()), 0);
    ASSERT_EQ(link(scratch_.path("map.txt").c_str(), scratch_.path("hard.txt").c_str()), 0);
    for (const char* out : {"map.txt", "./map.txt", "linked.txt", "hard.txt"}) {
        SCOPED_TRACE(out);
        const ToolRun run = run_tool(kTool, {"svg", "map.txt", "-o", out}, scratch_.path());
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err,
                  std::string("sectormap: svg: the output ") + out + " is the map itself (see sectormap svg --help)\n");
    }
    EXPECT_EQ(read_file(scratch_.path("map.txt")), map_text);

    // "-o -" is standard output, never the map, even one whose file is named "-".
    scratch_.write("-", map_text);
    const struct {
        const char* command;
        const char* starts;  // how the picture and the binary glTF file begin
    } outputs[] = {{"svg", "<?xml "}, {"gltf", "glTF"}};
    for (const auto& o : outputs) {
        SCOPED_TRACE(o.command);
        const ToolRun run = run_tool(kTool, {o.command, "./-", "-o", "-"}, scratch_.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out.substr(0, std::strlen(o.starts)), o.starts);
    }
    EXPECT_EQ(run_tool(kTool, {"svg", "./-", "-o", "-"}, scratch_.path()).out,
              run_tool(kTool, {"svg", "./-"}, scratch_.path()).out);
    EXPECT_EQ(read_file(scratch_.path("-")), map_text);

    // Nor is a map read from standard input the file named "-" that it is written to.
    const ToolRun from_stdin = run_tool(kTool, {"svg", "-", "-o", "./-"}, scratch_.path(), map_text);
    EXPECT_EQ(from_stdin.status, 0) << from_stdin.err;
    EXPECT_EQ(from_stdin.err, "");
    EXPECT_EQ(read_file(scratch_.path("-")), run_tool(kTool, {"svg", "-"}, scratch_.path(), map_text).out);
}

// Run sectormap with args as the harness's unprivileged user, from the layout's run
// directory.
e2e::ExitResult run_unprivileged(const e2e::RunLayout& layout, const std::vector<std::string>& args)
{
    e2e::ViewerOptions options;
    options.binary = kTool;
    options.user = e2e::ViewerUser::unprivileged;
    options.display = e2e::DisplayMode::none;
    options.arguments = args;
    return e2e::runViewer(layout, options);
}

TEST(SectormapOutputAsAUser, RefusesAFileTheUserMayNotWriteAndWritesInPlaceOneItCannotReplace)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to make files the unprivileged user may not write";
    // out/ is a directory that user may write, so that only the files' own modes
    // stop it; fixed/ one it may not, root's.
    const e2e::RunLayout layout;
    layout.makeDirectory("out");
    layout.makeDirectory("fixed");
    ASSERT_EQ(chown(layout.path("out").c_str(), kNobody, kNoGroup), 0) << std::strerror(errno);
    const struct {
        const char* name;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool written;
    } cases[] = {
        {"out/own_read_only.svg", kNobody, kNoGroup, 0444, false},
        {"out/roots.svg", 0, 0, 0644, false},
        // Written in place: a new file could not be root's, nor be made in fixed/.
        {"out/group_writable.svg", 0, kNoGroup, 0664, true},
        {"fixed/own.svg", kNobody, kNoGroup, 0644, true},
    };
    // Longer than the picture, so that a file written in place must lose its tail.
    const std::string picture = run_tool(kTool, {"svg", layout.path("map.txt")}).out;
    const std::string old = "an older picture, longer than the new one\n" + std::string(picture.size(), '#');
    for (const auto& c : cases) {
        layout.writeFile(c.name, old);
        const std::string path = layout.path(c.name);
        ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = std::string("../") + c.name;
        const e2e::ExitResult run = run_unprivileged(layout, {"svg", "../map.txt", "-o", out});
        const std::string path = layout.path(c.name);
        if (c.written) {
            EXPECT_EQ(run.status, 0) << e2e::describe(run);
            EXPECT_EQ(read_file(path), picture);
        } else {
            EXPECT_EQ(run.status, 1) << e2e::describe(run);
            EXPECT_EQ(run.err, "sectormap: " + out + ": cannot write: Permission denied\n");
            EXPECT_EQ(read_file(path), old);
        }
        const struct stat st = stat_of(path);
        EXPECT_EQ(st.st_uid, c.owner);
        EXPECT_EQ(st.st_gid, c.group);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
    // A new file where the user may not make one: refused with the reason.
    const e2e::ExitResult new_file = run_unprivileged(layout, {"svg", "../map.txt", "-o", "../fixed/new.svg"});
    EXPECT_EQ(new_file.status, 1) << e2e::describe(new_file);
    EXPECT_EQ(new_file.err, "sectormap: ../fixed/new.svg: cannot write: Permission denied\n");

    std::set<std::string> names;
    for (const auto& c : cases)
        names.insert(c.name);
    std::set<std::string> found;
    for (const char* dir : {"out", "fixed"})
        for (const std::string& name : files_in(layout.path(dir)))
            found.insert(std::string(dir) + "/" + name);
    EXPECT_EQ(found, names);
}

}  // namespace
