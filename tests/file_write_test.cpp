// The writer of whole files, where it has to write in place (a file of several
// hard links, or one whose directory it may not write): a write that fails part-way
// (past a file-size limit, on a full file system) leaves the old bytes and the old
// length, under every name of the file, and no temporary file beside it.
#include "core/file_write.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scratch_dir.h"

namespace {

// A text of size bytes in lines of letter, so that an old and a new text differ
// in every byte but the line ends.
std::string text_of(std::size_t size, char letter)
{
    std::string text;
    while (text.size() < size)
        text += text.size() % 64 == 63 ? '\n' : letter;
    return text;
}

struct stat stat_of(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path << ": " << std::strerror(errno);
    return st;
}

constexpr rlim_t kLimit = 10240;  // bytes: the file-size limit of the tests

// A write under kLimit: old and new sizes, and whether the new bytes fit.
struct LimitCase {
    const char* name;
    std::size_t old_size, new_size;
    int error;  // what write_file returns
};
const LimitCase kLimitCases[] = {
    {"grown, the old file already past the limit", 20479, 20481, EFBIG},
    {"grown across the limit", 8000, 12000, EFBIG},
    // The first kLimit bytes are overwritten before the write fails: they go back.
    {"shrunk, still past the limit", 20000, 16000, EFBIG},
    {"grown within the limit", 4000, 6000, 0},
    {"shrunk within the limit", 6000, 4000, 0},
};

TEST(FileWrite, AFileOfSeveralLinksPastAFileSizeLimitKeepsItsOldBytesUnderEveryName)
{
    for (const LimitCase& c : kLimitCases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string old_text = text_of(c.old_size, 'o'), new_text = text_of(c.new_size, 'n');
        const std::string path = dir.write("m.txt", old_text);
        const std::string other = dir.path("other.txt");
        ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
        const ino_t inode = stat_of(path).st_ino;

        FileLeft left;
        left.state = FileLeft::unknown;
        int error = 0;
        {
            FileSizeLimit limit(kLimit);
            error = write_file(path, new_text, &left);
        }
        EXPECT_EQ(error, c.error) << std::strerror(error);
        EXPECT_EQ(left.state, FileLeft::as_it_was);
        const std::string expected = c.error == 0 ? new_text : old_text;
        EXPECT_EQ(read_file(path).size(), expected.size());
        EXPECT_TRUE(read_file(path) == expected) << "the file holds neither the old text nor the new";
        EXPECT_TRUE(read_file(other) == expected) << "the other link differs";
        EXPECT_EQ(stat_of(path).st_ino, inode);
        EXPECT_EQ(stat_of(path).st_nlink, 2u);
        EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{"m.txt", "other.txt"}));
        EXPECT_EQ(describe_left(path, left, new_text), "");
    }
}

// As the unprivileged user when the tests run as root (who may write anywhere), in
// a directory of root's that the user may enter and not write; as the tester, in a
// directory of mode 0555. The file itself may be written.
TEST(FileWrite, AFileInADirectoryThatCannotBeWrittenIsWrittenInPlaceAndPutBackOnFailure)
{
    for (const LimitCase& c : kLimitCases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        const std::string dir = scratch.path("locked");
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        const std::string path = dir + "/m.txt";
        const std::string old_text = text_of(c.old_size, 'o'), new_text = text_of(c.new_size, 'n');
        {
            std::FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(old_text.data(), 1, old_text.size(), f);
            std::fclose(f);
        }
        const bool root = geteuid() == 0;
        if (root) {
            ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
            ASSERT_EQ(chown(path.c_str(), kUnprivilegedUser, kUnprivilegedGroup), 0);
        } else {
            ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
        }
        const ino_t inode = stat_of(path).st_ino;

        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (root && (setgid(kUnprivilegedGroup) != 0 || setuid(kUnprivilegedUser) != 0))
                _exit(kCannotChangeUserStatus);
            FileLeft left;
            FileSizeLimit limit(kLimit);
            const int error = write_file(path, new_text, &left);
            _exit(left.state == FileLeft::as_it_was ? error : 255);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        chmod(dir.c_str(), 0755);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        ASSERT_NE(WEXITSTATUS(status), kCannotChangeUserStatus) << "could not become the unprivileged user";
        EXPECT_EQ(WEXITSTATUS(status), c.error) << "255: the file was left other than it was";
        const std::string expected = c.error == 0 ? new_text : old_text;
        EXPECT_EQ(read_file(path).size(), expected.size());
        EXPECT_TRUE(read_file(path) == expected) << "the file holds neither the old text nor the new";
        EXPECT_EQ(stat_of(path).st_ino, inode) << "replaced, though its directory may not be written";
        EXPECT_EQ(files_in(dir), std::set<std::string>{"m.txt"});
    }
}

// The exit status of the child below when it cannot have a file system of its own.
constexpr int kNoMountStatus = 77;

// A file system that is full: a 64 KiB tmpfs, mounted in a mount namespace of a
// child's own (root only), holding the map, a second link to it and a file that
// takes every block left. The map grows by two bytes, past the last block it has.
TEST(FileWrite, AFileOfSeveralLinksOnAFullFileSystemKeepsItsOldBytes)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to mount a small file system";
    ScratchDir scratch;
    const std::string mount_point = scratch.path("full");
    ASSERT_EQ(mkdir(mount_point.c_str(), 0755), 0);
    const std::string old_text = text_of(20479, 'o'), new_text = text_of(20481, 'n');
    const std::string path = mount_point + "/m.txt";

    // The child reports what it saw in its exit status: 0 all as it should be; 1 the
    // write did not fail with ENOSPC; 2 the map or its other name changed.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0)
            _exit(kNoMountStatus);
        std::FILE* map = std::fopen(path.c_str(), "wb");
        if (!map || std::fwrite(old_text.data(), 1, old_text.size(), map) != old_text.size() || std::fclose(map) != 0)
            _exit(3);
        if (link(path.c_str(), (mount_point + "/other.txt").c_str()) != 0)
            _exit(3);
        std::FILE* filler = std::fopen((mount_point + "/filler").c_str(), "wb");
        const std::string block(4096, 'f');
        while (filler && std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0)
            ;
        if (filler)
            std::fclose(filler);
        FileLeft left;
        const int error = write_file(path, new_text, &left);
        if (error != ENOSPC)
            _exit(1);
        const bool kept = read_file(path) == old_text && read_file(mount_point + "/other.txt") == old_text &&
                          left.state == FileLeft::as_it_was &&
                          files_in(mount_point) == std::set<std::string>{"m.txt", "other.txt", "filler"};
        _exit(kept ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kNoMountStatus)
        GTEST_SKIP() << "cannot mount a file system of the test's own";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write did not fail with ENOSPC; 2: the map was changed; "
                                         "3: the file system could not be filled";
}

// What a failed write may have left, as the message after the reason says it.
TEST(FileWrite, TheWordsAfterAFailureSayWhatTheFileHoldsNow)
{
    const std::string new_bytes = "0123456789";
    const struct {
        FileLeft left;
        const char* words;
    } cases[] = {
        {{FileLeft::as_it_was, ""}, ""},
        {{FileLeft::unknown, ""}, "; what m.txt holds now is not known"},
        {{FileLeft::holds, "0123"}, "; m.txt now holds only the first 4 of the 10 new bytes"},
        {{FileLeft::holds, "0123456789"}, "; m.txt now holds the new bytes, which may not have reached the disk"},
        {{FileLeft::holds, "0123xx"}, "; m.txt now holds 6 bytes, neither its old content nor the new"},
        {{FileLeft::holds, ""}, "; m.txt is now empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(describe_left("m.txt", c.left, new_bytes), c.words);
    }
}

}  // namespace
