// The generator of the shipped textures, run as a developer runs it: it writes the
// bytes under sources/textures, and a write it cannot finish (past a file-size
// limit, SIGXFSZ at its default) is a message and exit status 1, with no file
// left half-written and no temporary file beside it.
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/process.h"
#include "support/scratch_dir.h"

namespace {

ExitResult run_generator(const std::string& dir, std::optional<rlim_t> file_size_limit = std::nullopt)
{
    ProcessOptions options;
    options.program = MAKE_TEXTURES_BIN;
    options.arguments = {dir};
    options.fileSizeLimit = file_size_limit;
    return Process(options).waitForExit();
}

TEST(MakeTextures, WritesTheShippedImages)
{
    ScratchDir dir;
    const ExitResult run = run_generator(dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::set<std::string> names = files_in(dir.path());
    EXPECT_EQ(names.size(), 12u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(read_file(dir.path(name)) == read_file(SECTORWALK_SOURCE_DIR "/sources/textures/" + name));
    }
}

TEST(MakeTextures, AnImagePastAFileSizeLimitIsAFailedWrite)
{
    constexpr rlim_t kLimit = 4096;  // bytes: below the brick image's size
    ScratchDir dir;
    const std::string older = "an older image";
    dir.write("brks_y.png", older);
    const ExitResult run = run_generator(dir.path(), kLimit);
    EXPECT_FALSE(run.signalled) << "ended by signal " << run.signal;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "make_textures: cannot write " + dir.path("brks_y.png") + ": File too large\n");
    EXPECT_EQ(read_file(dir.path("brks_y.png")), older);
    EXPECT_EQ(files_in(dir.path()), std::set<std::string>{"brks_y.png"});
}

}  // namespace
