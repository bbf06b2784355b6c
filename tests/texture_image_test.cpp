// Reading a surface texture's image: a usable one decodes at its size in the row
// order asked for; each kind of file that cannot be used says why, and a pipe at
// the path is never waited on.
#include "core/texture_image.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/image.h"
#include "support/scratch_dir.h"
#include "support/unusable_images.h"
#include "support/waiting.h"

namespace {

constexpr Milliseconds kReadEnds{5000};  // a read of a few bytes, on a busy machine

TEST(TextureImage, AUsableImageDecodesAtItsSizeTopOrBottomRowFirst)
{
    ScratchDir dir;
    // 2 x 3: a red top row, then two blue ones.
    Image picture = Image::solid(2, 3, Rgb{0, 0, 255});
    picture.rgb[0] = picture.rgb[3] = 255;
    picture.rgb[2] = picture.rgb[5] = 0;
    ASSERT_TRUE(writePng(picture, dir.path("x.png")));
    for (const bool bottom_first : {false, true}) {
        SCOPED_TRACE(bottom_first ? "bottom row first" : "top row first");
        TextureImage image;
        ASSERT_EQ(read_texture_image(dir.path("x.png"), 4, bottom_first, image), "");
        ASSERT_EQ(image.width, 2);
        ASSERT_EQ(image.height, 3);
        ASSERT_EQ(image.channels, 4);
        const unsigned char* first = image.pixels.get();
        const unsigned char* last = first + 2 * 2 * 4;
        EXPECT_EQ((bottom_first ? last : first)[0], 255);  // red
        EXPECT_EQ((bottom_first ? first : last)[2], 255);  // blue
        EXPECT_EQ(first[3], 255);                          // opaque
    }
    TextureImage own;
    ASSERT_EQ(read_texture_image(dir.path("x.png"), 0, false, own), "");
    EXPECT_EQ(own.channels, 3);
}

// Read on a thread of its own, so that a read that waited would fail the test at
// the deadline rather than hang it: then a writer is opened to set it free.
TEST(TextureImage, EveryKindThatCannotBeUsedSaysWhyWithoutWaiting)
{
    for (const UnusableImage& kind : unusableImages()) {
        SCOPED_TRACE(kind.kind);
        ScratchDir dir;
        const std::string path = dir.path("x.png");
        ASSERT_TRUE(kind.make(path, dir.path("scratch.png")));
        std::atomic<bool> done{false};
        std::string problem;
        TextureImage image;
        std::thread reader([&] {
            problem = read_texture_image(path, 4, true, image);
            done = true;
        });
        const bool ended = waitUntil([&] { return done.load(); }, kReadEnds, "the read to end");
        if (!ended) {
            const int writer = ::open(path.c_str(), O_WRONLY);  // a waiting open of a pipe ends here
            if (writer >= 0)
                ::close(writer);
        }
        reader.join();
        ASSERT_TRUE(ended);
        EXPECT_EQ(problem, path + " " + kind.reason);
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(texture_image_problem(path), problem);
    }
}

TEST(TextureImage, AFileThatIsNotThereCannotBeOpened)
{
    ScratchDir dir;
    TextureImage image;
    EXPECT_EQ(read_texture_image(dir.path("gone.png"), 4, true, image),
              dir.path("gone.png") + " cannot be opened: No such file or directory");
    EXPECT_EQ(texture_entry_problem(dir.path("gone.png")), "");
}

// The size is asked about before any pixel is decoded: a file that is a header
// alone is refused with the admission's reason, not as cut short, and what the
// header said is known either way.
TEST(TextureImage, AnAdmissionRefusesAnImageFromItsHeaderBeforeItsPixels)
{
    ScratchDir dir;
    const std::string path = dir.write("x.png", pngHeaderClaiming(300, 200));
    TextureImage image;
    TextureFileFacts facts;
    int askedWidth = 0, askedHeight = 0;
    const auto refuse = [&](int width, int height) {
        askedWidth = width;
        askedHeight = height;
        return path + " is not wanted";
    };
    EXPECT_EQ(read_texture_image(path, 4, true, image, refuse, &facts), path + " is not wanted");
    EXPECT_EQ(askedWidth, 300);
    EXPECT_EQ(askedHeight, 200);
    EXPECT_EQ(facts.width, 300);
    EXPECT_EQ(facts.height, 200);
    EXPECT_EQ(image.pixels, nullptr);

    const auto admit = [](int, int) { return std::string(); };
    EXPECT_EQ(read_texture_image(path, 4, true, image, admit, &facts),
              path + " is cut short or damaged: its pixels do not decode");
    EXPECT_EQ(facts.width, 300);
}

// A read names the file it read as fstat saw it, which a look at the path gives
// again while the file is the same, and not once it is written anew.
TEST(TextureImage, AReadKnowsWhichFileItReadAndALookSeesAnotherOne)
{
    ScratchDir dir;
    const std::string path = dir.path("x.png");
    ASSERT_TRUE(writePng(Image::solid(2, 2, Rgb{1, 2, 3}), path));
    TextureImage image;
    TextureFileFacts facts;
    ASSERT_EQ(read_texture_image(path, 4, true, image, nullptr, &facts), "");
    EXPECT_EQ(facts.width, 2);
    EXPECT_NE(facts.identity, TextureFileIdentity{});
    EXPECT_EQ(texture_file_identity(path), facts.identity);

    // The same bytes written again at another time: another identity.
    const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_NE(texture_file_identity(path), facts.identity);
    EXPECT_EQ(texture_file_identity(dir.path("gone.png")), TextureFileIdentity{});
}

// What is left of a budget lets in an image that fills it exactly and not one a
// byte more; the refusal names the file and the budget in the largest whole unit.
TEST(TextureBudget, AnImageFitsUpToTheLastByteAndOneThatDoesNotIsNamed)
{
    // A 4 x 4 texture with mipmaps: 64 bytes and a third more, 85.
    ASSERT_EQ(surface_texture_bytes(4, 4), 85u);
    ASSERT_EQ(surface_texture_bytes(8192, 8192), 357913941u);
    struct Case {
        std::size_t limit, used;
        const char* refusal;
    } cases[] = {
        {170, 85, ""},
        {170, 86, "t/x.png does not fit the level's 170 bytes of textures"},
        {kSurfaceTextureBudget, kSurfaceTextureBudget - 85, ""},
        {kSurfaceTextureBudget, kSurfaceTextureBudget - 84, "t/x.png does not fit the level's 512 MiB of textures"},
        {48 * 1024, 48 * 1024, "t/x.png does not fit the level's 48 KiB of textures"},
        {0, 0, "t/x.png does not fit the level's 0 bytes of textures"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + " less " + std::to_string(c.used));
        TextureBudget budget{c.limit, c.used};
        EXPECT_EQ(budget.refusal("t/x.png", 4, 4), c.refusal);
    }
    TextureBudget budget{170};
    budget.take(4, 4);
    budget.take(4, 4);
    EXPECT_EQ(budget.used, 170u);
    EXPECT_EQ(budget.refusal("t/x.png", 1, 1), "t/x.png does not fit the level's 170 bytes of textures");
}

// The test's budget is taken only as a whole decimal number of bytes.
TEST(TextureBudget, TheTestsBudgetIsADecimalNumberOfBytesOrNothing)
{
    struct Case {
        const char* value;  // nullptr: unset
        std::size_t budget;
    } cases[] = {
        {nullptr, kSurfaceTextureBudget}, {"1000", 1000}, {"0", 0},
        {"", kSurfaceTextureBudget},      {"12k", kSurfaceTextureBudget}, {"-5", kSurfaceTextureBudget},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value)
            ::setenv(kTestTextureBudgetVariable, c.value, 1);
        else
            ::unsetenv(kTestTextureBudgetVariable);
        EXPECT_EQ(surface_texture_budget(), c.budget);
    }
    ::unsetenv(kTestTextureBudgetVariable);
}

}  // namespace
