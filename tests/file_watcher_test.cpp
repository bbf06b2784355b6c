// The file watcher of --watch: which saves it reports, when, and which it holds back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/watch.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = FileWatcher::Clock;
using Indices = std::vector<std::size_t>;

// A time well past any settle or retry interval of the watcher.
constexpr std::chrono::seconds kLater{10};

// Write bytes through a descriptor of its own, closing it unless asked not to.
int writeBytes(const std::string& path, const std::string& bytes, bool close = true)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    if (close) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST(FileWatcherTest, ReportsEachWayOfSavingOnceAndAtOnce)
{
    struct Case {
        const char* name;
        std::function<void(const ScratchDir&)> save;
    } cases[] = {
        {"rewritten in place", [](const ScratchDir& d) { writeBytes(d.path("map.txt"), "new"); }},
        {"a new file renamed over it",
         [](const ScratchDir& d) {
             writeBytes(d.path("map.txt.tmp"), "new");
             ASSERT_EQ(std::rename(d.path("map.txt.tmp").c_str(), d.path("map.txt").c_str()), 0);
         }},
        {"moved aside, then written anew (an editor's backup)",
         [](const ScratchDir& d) {
             ASSERT_EQ(std::rename(d.path("map.txt").c_str(), d.path("map.txt~").c_str()), 0);
             writeBytes(d.path("map.txt"), "new");
         }},
        {"deleted, then written anew",
         [](const ScratchDir& d) {
             ASSERT_EQ(::unlink(d.path("map.txt").c_str()), 0);
             writeBytes(d.path("map.txt"), "new");
         }},
        // The change of mode comes after the close: the file is whole all the same.
        {"rewritten in place, then its mode set",
         [](const ScratchDir& d) {
             writeBytes(d.path("map.txt"), "new");
             ASSERT_EQ(::chmod(d.path("map.txt").c_str(), 0600), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write("map.txt", "old");
        dir.write("other.txt", "old");
        FileWatcher watcher({dir.path("other.txt"), dir.path("map.txt")});
        ASSERT_TRUE(watcher.active());
        const Clock::time_point now = Clock::now();
        EXPECT_EQ(watcher.poll(now), Indices{}) << "nothing has changed yet";

        c.save(dir);
        // No settle time for a closed or renamed file: the very same instant.
        EXPECT_EQ(watcher.poll(now), Indices{1});
        EXPECT_EQ(watcher.poll(now + kLater), Indices{}) << "one save, one report";
    }
}

TEST(FileWatcherTest, HoldsBackAFileWhileItsWriterHasItOpen)
{
    ScratchDir dir;
    dir.write("map.txt", "old");
    FileWatcher watcher({dir.path("map.txt")});
    const Clock::time_point now = Clock::now();

    const int fd = writeBytes(dir.path("map.txt"), "[SECTOR]\n", false);
    EXPECT_EQ(watcher.poll(now), Indices{});
    EXPECT_EQ(watcher.poll(now + kLater), Indices{}) << "no quiet time makes a file that is still open whole";
    ASSERT_EQ(::write(fd, "1 0 4 0 3\n", 10), 10);
    EXPECT_EQ(watcher.poll(now + kLater), Indices{});
    ::close(fd);
    EXPECT_EQ(watcher.poll(now + kLater), Indices{0});
}

TEST(FileWatcherTest, ReportsALinkOrATouchOnceItIsQuiet)
{
    ScratchDir dir;
    dir.write("source.txt", "new");
    dir.write("map.txt", "old");
    FileWatcher watcher({dir.path("map.txt")});
    const Clock::time_point now = Clock::now();

    ASSERT_EQ(::unlink(dir.path("map.txt").c_str()), 0);
    ASSERT_EQ(::link(dir.path("source.txt").c_str(), dir.path("map.txt").c_str()), 0);
    EXPECT_EQ(watcher.poll(now), Indices{}) << "an appearance waits for the settle time";
    EXPECT_EQ(watcher.poll(now + FileWatcher::kSettleTime / 2), Indices{});
    EXPECT_EQ(watcher.poll(now + FileWatcher::kSettleTime), Indices{0});

    const Clock::time_point later = now + kLater;
    const timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.path("map.txt").c_str(), times, 0), 0);
    EXPECT_EQ(watcher.poll(later), Indices{});
    EXPECT_EQ(watcher.poll(later + FileWatcher::kSettleTime), Indices{0});
}

// A change of times alone is reported a tenth of a second after it, not later:
// the settle time is short enough that a touch shows as soon as a save.
TEST(FileWatcherTest, ReportsATouchWithinATenthOfASecondOfQuiet)
{
    ScratchDir dir;
    dir.write("map.txt", "old");
    FileWatcher watcher({dir.path("map.txt")});
    const Clock::time_point now = Clock::now();
    const timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.path("map.txt").c_str(), times, 0), 0);
    EXPECT_EQ(watcher.poll(now), Indices{}) << "seen now, and not reported while more may follow";
    EXPECT_EQ(watcher.poll(now + std::chrono::milliseconds(99)), Indices{});
    EXPECT_EQ(watcher.poll(now + std::chrono::milliseconds(100)), Indices{0}) << "quiet for 100 ms";
}

TEST(FileWatcherTest, IgnoresOtherFilesAndADeletion)
{
    ScratchDir dir;
    dir.write("map.txt", "old");
    FileWatcher watcher({dir.path("map.txt")});
    const Clock::time_point now = Clock::now();

    dir.write("map.txt.bak", "other");
    writeBytes(dir.path("notes"), "other");
    ASSERT_EQ(std::rename(dir.path("notes").c_str(), dir.path("notes2").c_str()), 0);
    ASSERT_EQ(::unlink(dir.path("map.txt").c_str()), 0);
    EXPECT_EQ(watcher.poll(now + kLater), Indices{});
}

TEST(FileWatcherTest, TellsFilesOfTheSameNameInTwoDirectoriesApart)
{
    ScratchDir dir;
    fs::create_directories(dir.path("a"));
    fs::create_directories(dir.path("b"));
    dir.write("a/x.png", "old");
    dir.write("b/x.png", "old");
    dir.write("a/y.glsl", "old");
    FileWatcher watcher({dir.path("a/x.png"), dir.path("a/y.glsl"), dir.path("b/x.png")});
    const Clock::time_point now = Clock::now();

    writeBytes(dir.path("b/x.png"), "new");
    EXPECT_EQ(watcher.poll(now), Indices{2});
    writeBytes(dir.path("a/y.glsl"), "new");
    writeBytes(dir.path("a/x.png"), "new");
    EXPECT_EQ(watcher.poll(now), (Indices{0, 1})) << "in increasing order, whatever the order of the saves";
}

TEST(FileWatcherTest, FollowsALinkAndTheFileItNames)
{
    ScratchDir dir;
    fs::create_directories(dir.path("levels"));
    fs::create_directories(dir.path("work"));
    dir.write("levels/hall.txt", "old");
    dir.write("levels/court.txt", "old");
    ASSERT_EQ(::symlink("../levels/hall.txt", dir.path("work/map.txt").c_str()), 0);
    FileWatcher watcher({dir.path("work/map.txt")});
    const Clock::time_point now = Clock::now();

    // Written through the link: the change is in the target's directory.
    writeBytes(dir.path("work/map.txt"), "new");
    EXPECT_EQ(watcher.poll(now), Indices{0}) << "one report for the link and its target";
    writeBytes(dir.path("levels/court.txt"), "new");
    EXPECT_EQ(watcher.poll(now), Indices{}) << "another file beside the target";

    // The link pointed elsewhere, as ln -sf does it: a new link renamed over it.
    ASSERT_EQ(::symlink("../levels/court.txt", dir.path("work/map.txt.new").c_str()), 0);
    ASSERT_EQ(std::rename(dir.path("work/map.txt.new").c_str(), dir.path("work/map.txt").c_str()), 0);
    EXPECT_EQ(watcher.poll(now), Indices{0});
}

// The file saved and its link made again (ln -sf) before one look: two places of
// the one path changed, one report.
TEST(FileWatcherTest, ReportsALinkAndItsTargetChangedTogetherOnce)
{
    ScratchDir dir;
    fs::create_directories(dir.path("levels"));
    fs::create_directories(dir.path("work"));
    dir.write("levels/hall.txt", "old");
    ASSERT_EQ(::symlink("../levels/hall.txt", dir.path("work/map.txt").c_str()), 0);
    FileWatcher watcher({dir.path("work/map.txt")});
    const Clock::time_point now = Clock::now();

    writeBytes(dir.path("levels/hall.txt"), "new");
    ASSERT_EQ(::symlink("../levels/hall.txt", dir.path("work/map.txt.new").c_str()), 0);
    ASSERT_EQ(std::rename(dir.path("work/map.txt.new").c_str(), dir.path("work/map.txt").c_str()), 0);
    EXPECT_EQ(watcher.poll(now), Indices{0});
    EXPECT_EQ(watcher.poll(now + kLater), Indices{});
}

TEST(FileWatcherTest, FollowsADirectoryThatIsMissingOrGoesAndComesBack)
{
    ScratchDir dir;
    FileWatcher watcher({dir.path("levels/map.txt")});
    Clock::time_point now = Clock::now();
    EXPECT_EQ(watcher.poll(now), Indices{});

    // Made after the watcher started: found at a retry, its file then reported.
    fs::create_directories(dir.path("levels"));
    dir.write("levels/map.txt", "new");
    now += kLater;
    EXPECT_EQ(watcher.poll(now), Indices{});
    now += kLater;
    EXPECT_EQ(watcher.poll(now), Indices{0});

    // Watched now: a save in it is seen at once.
    writeBytes(dir.path("levels/map.txt"), "newer");
    EXPECT_EQ(watcher.poll(now), Indices{0});

    // Replaced by another directory renamed into its place.
    fs::create_directories(dir.path("next"));
    dir.write("next/map.txt", "next");
    fs::rename(dir.path("levels"), dir.path("old-levels"));
    fs::rename(dir.path("next"), dir.path("levels"));
    now += kLater;
    EXPECT_EQ(watcher.poll(now), Indices{});
    now += kLater;
    EXPECT_EQ(watcher.poll(now), Indices{0});
    writeBytes(dir.path("old-levels/map.txt"), "not followed");
    writeBytes(dir.path("levels/map.txt"), "followed");
    EXPECT_EQ(watcher.poll(now), Indices{0});
    EXPECT_EQ(watcher.poll(now + kLater), Indices{});
}

// A directory reached through a link to one not made yet: nothing above it says
// when it comes, so a retry finds it, and its file is then reported.
TEST(FileWatcherTest, FollowsADirectoryBehindALinkOnceItIsMade)
{
    ScratchDir dir;
    fs::create_directory_symlink("real", dir.path("levels"));
    FileWatcher watcher({dir.path("levels/map.txt")});
    ASSERT_TRUE(watcher.active());
    Clock::time_point now = Clock::now();
    EXPECT_EQ(watcher.poll(now), Indices{});

    fs::create_directories(dir.path("real"));
    dir.write("real/map.txt", "new");
    EXPECT_EQ(watcher.poll(now), Indices{}) << "before the retry";
    now += kLater;
    EXPECT_EQ(watcher.poll(now), Indices{});
    now += kLater;
    EXPECT_EQ(watcher.poll(now), Indices{0});
    writeBytes(dir.path("real/map.txt"), "newer");
    EXPECT_EQ(watcher.poll(now), Indices{0}) << "a save once it is watched";
}

// A directory above the file's renamed away and the path made again below it: the
// file at the path is followed, not the one that moved with the directory. Named
// from the working directory, the path's first directory is an entry of ".".
TEST(FileWatcherTest, FollowsThePathWhenADirectoryAboveIsRenamed)
{
    struct Case {
        const char* name;
        const char* renamed;  // below the scratch directory, the directory renamed to renamed + "2"
        bool relative;        // the file named from the scratch directory as the working directory
    } cases[] = {
        {"the file's directory", "late/a/b", false},
        {"its parent", "late/a", false},
        {"its grandparent", "late", false},
        {"the first directory of a relative path", "late", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        fs::create_directories(dir.path("late/a/b"));
        dir.write("late/a/b/map.txt", "old");
        // A viewer's working directory stays; the test's is put back after the case.
        struct WorkingDirectory {
            const fs::path before = fs::current_path();
            ~WorkingDirectory() { fs::current_path(before); }
        } keep;
        if (c.relative)
            fs::current_path(dir.path());
        FileWatcher watcher({c.relative ? std::string("late/a/b/map.txt") : dir.path("late/a/b/map.txt")});
        ASSERT_TRUE(watcher.active());
        Clock::time_point now = Clock::now();
        EXPECT_EQ(watcher.poll(now), Indices{});

        const std::string moved = std::string(c.renamed) + "2";
        fs::rename(dir.path(c.renamed), dir.path(moved));
        const std::string movedMap = dir.path(moved + std::string("late/a/b/map.txt").substr(std::strlen(c.renamed)));
        writeBytes(movedMap, "moved away");
        EXPECT_EQ(watcher.poll(now), Indices{}) << "the file that moved away is no longer followed";
        fs::create_directories(dir.path("late/a/b"));
        writeBytes(dir.path("late/a/b/map.txt"), "new");
        // Made before the watcher looked: found there, and reported once quiet.
        EXPECT_EQ(watcher.poll(now), Indices{});
        now += kLater;
        EXPECT_EQ(watcher.poll(now), Indices{0}) << "the file made again at the path";

        // Every later save at the path is seen at once; none in the moved copy.
        for (int save = 0; save < 2; ++save) {
            writeBytes(dir.path("late/a/b/map.txt"), "newer");
            EXPECT_EQ(watcher.poll(now), Indices{0}) << "save " << save;
        }
        writeBytes(movedMap, "moved away");
        EXPECT_EQ(watcher.poll(now + kLater), Indices{});
    }
}

// The number of descriptors the test process has open.
std::size_t openDescriptors()
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Read through a name, as the map loader and the image decoder do.
std::string readByName(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FileOpenedNowTest, ReadsTheFileItOpenedAndClosesItAfter)
{
    ScratchDir dir;
    dir.write("map.txt", "the saved map");
    ASSERT_EQ(mkfifo(dir.path("pipe").c_str(), 0600), 0);
    const std::size_t before = openDescriptors();
    {
        const FileOpenedNow file(dir.path("map.txt"));
        EXPECT_FALSE(file.isPipe());
        // Another file renamed over the path: the name still reads the one opened.
        dir.write("map.txt.new", "a later save");
        ASSERT_EQ(std::rename(dir.path("map.txt.new").c_str(), dir.path("map.txt").c_str()), 0);
        EXPECT_EQ(readByName(file.name()), "the saved map");
    }
    {
        const FileOpenedNow pipe(dir.path("pipe"));  // no writer: an open that waited would never return
        EXPECT_TRUE(pipe.isPipe());
        const FileOpenedNow missing(dir.path("none.txt"));
        EXPECT_FALSE(missing.isPipe());
        EXPECT_EQ(missing.name(), dir.path("none.txt"));
    }
    for (int i = 0; i < 3; ++i) {
        const FileOpenedNow again(dir.path("map.txt"));
        EXPECT_EQ(readByName(again.name()), "a later save");
    }
    EXPECT_EQ(openDescriptors(), before) << "descriptors left open";
}

TEST(FileWatcherTest, FollowsADirectoryAboveThatIsRenamedAwayAndBack)
{
    for (const char* renamed : {"late/a/b", "late/a", "late"}) {
        SCOPED_TRACE(renamed);
        ScratchDir dir;
        fs::create_directories(dir.path("late/a/b"));
        dir.write("late/a/b/map.txt", "old");
        FileWatcher watcher({dir.path("late/a/b/map.txt")});
        ASSERT_TRUE(watcher.active());
        // Never past the first retry: only what the watcher is told can make it look again.
        const Clock::time_point now = Clock::now();
        EXPECT_EQ(watcher.poll(now), Indices{});

        const std::string aside = std::string(renamed) + "2";
        fs::rename(dir.path(renamed), dir.path(aside));
        EXPECT_EQ(watcher.poll(now), Indices{});
        fs::rename(dir.path(aside), dir.path(renamed));
        EXPECT_EQ(watcher.poll(now), Indices{});
        writeBytes(dir.path("late/a/b/map.txt"), "saved after the way back");
        EXPECT_EQ(watcher.poll(now), Indices{0}) << "a save once the directory is back in place";
    }
}

TEST(FileWatcherTest, SaysOnceThatItCannotWatchADirectory)
{
    ScratchDir dir;
    // Links that lead to themselves: no directory can be watched there, and each
    // retry tries again.
    fs::create_symlink("loop1", dir.path("loop1"));
    fs::create_symlink("loop2", dir.path("loop2"));
    testing::internal::CaptureStderr();
    {
        FileWatcher watcher({dir.path("loop1/map.txt"), dir.path("loop2/map.txt")});
        Clock::time_point now = Clock::now();
        for (int retry = 0; retry < 4; ++retry, now += kLater)
            EXPECT_EQ(watcher.poll(now), Indices{});
    }
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string said = "sectorwalk: cannot watch " + dir.path("loop1") + " (";
    EXPECT_EQ(err.rfind(said, 0), 0u) << err;
    EXPECT_NE(err.find("the files below it are no longer followed\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("cannot watch", said.size()), std::string::npos) << "said more than once:\n" << err;
}

// A directory that is not there yet, or a file where the path wants one, is no
// refusal: nothing is said, and the file is followed once its directory is made.
TEST(FileWatcherTest, SaysNothingOfADirectoryThatIsMissingOrIsAFile)
{
    ScratchDir dir;
    dir.write("notes.txt", "a file, not a directory");
    testing::internal::CaptureStderr();
    {
        FileWatcher watcher({dir.path("levels/map.txt"), dir.path("notes.txt/map.txt")});
        ASSERT_TRUE(watcher.active());
        Clock::time_point now = Clock::now();
        for (int retry = 0; retry < 3; ++retry, now += kLater)
            EXPECT_EQ(watcher.poll(now), Indices{});

        ASSERT_EQ(::unlink(dir.path("notes.txt").c_str()), 0);
        fs::create_directories(dir.path("levels"));
        fs::create_directories(dir.path("notes.txt"));
        dir.write("levels/map.txt", "new");
        dir.write("notes.txt/map.txt", "new");
        now += kLater;
        EXPECT_EQ(watcher.poll(now), Indices{});
        now += kLater;
        EXPECT_EQ(watcher.poll(now), (Indices{0, 1}));
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");
}

}  // namespace
