// Reading a surface texture's image: a usable one decodes at its size in the row
// order asked for; each kind of file that cannot be used says why, and a pipe at
// the path is never waited on.
#include "core/texture_image.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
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

}  // namespace
