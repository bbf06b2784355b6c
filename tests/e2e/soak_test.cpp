// The soak: the real viewer on the shipped level under random input for a while
// (keys held and released, pointer motion, scrolling, resizes down to 1 x 1 and
// back), from a fixed seed. It must stay alive all along, its resident memory must
// stay flat once warmed up, and Escape must still end it with status 0 within a
// second.
//
//   SECTORWALK_SOAK_SECONDS  how long the random input goes on (default 60)
//   SECTORWALK_SOAK_SEED     the seed of the input (default below; printed)
//
// The figures (memory after warm-up, its highest and last values, the number of
// events of each kind) are printed whether the test passes or not; ctest shows
// them with --output-on-failure when it fails, or with -V.
//
// The memory rule. Resident memory (VmRSS) is read about once a second. It moves
// with the window's size (the GL driver's buffers follow it) and with the
// allocator's own cycles, so single readings say little, and the highest reading
// over a stretch of time is compared instead:
//
//   - warm-up: the first 5 % of the run, at least 10 s, begins with resizes to one
//     pixel, to the whole screen and back, so the largest buffers have been made
//     once before anything is measured;
//   - the level: the highest reading in the part right after the warm-up;
//   - the last part: the highest reading at the end of the run;
//   both parts last 10 % of the run, at least 10 s, so the two highest readings
//   are taken over the same length of time, and both begin with the window at
//   the whole screen, so both include the state with the largest buffers.
//
// The last part may be higher than the level by at most kAllowedGrowthMb, and
// under AddressSanitizer by its quarantine's recycling batch more. Measured on
// the shipped level (llvmpipe): the plain viewer's highest readings over 10 s
// stay within 9 MB of each other over minutes; under AddressSanitizer, whose
// quarantine hands back freed memory a tenth of its 256 MB at a time, within
// 27 MB. A leak of 1 MB a second grows the last part over the level by at least
// the time between the two parts, 30 s in the default 60 s run, so the plain run
// catches it; the sanitizer run catches leaks from some 1.4 MB a second, and a
// longer soak anything that goes on growing.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "viewer_harness.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr double kDefaultSeconds = 60.0;
constexpr std::uint32_t kDefaultSeed = 20240601;
constexpr Milliseconds kSampleInterval{1000};  // between two readings of the resident memory

constexpr double kWarmUpShare = 0.05;       // of the run
constexpr double kLeastWarmUpSeconds = 10.0;
constexpr double kPartShare = 0.10;         // of the run, for the level and for the last part
constexpr double kLeastPartSeconds = 10.0;
constexpr long kAllowedGrowthMb = 16;       // of the last part's highest reading over the level's

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif
#else
constexpr bool kUnderAddressSanitizer = false;
#endif
// The viewer of a sanitizer build is built the same way as this test. Its
// quarantine (256 MB by default) recycles a tenth at a time, and resident memory
// saws up and down by that much.
constexpr long kAddressSanitizerSlackMb = kUnderAddressSanitizer ? 26 : 0;

constexpr int kScreenWidth = 1280;  // the X screen scripts/test starts, pixels
constexpr int kScreenHeight = 1024;
constexpr int kStartWidth = 1000;   // the viewer's window at start
constexpr int kStartHeight = 600;

// Keys the soak holds and releases; never Escape until the end. The same seed
// gives the same events (with the same standard library); how many of them fit
// in the run depends on the machine.
const KeySymbol kKeys[] = {XK_w, XK_a, XK_s, XK_d, XK_space, XK_h, XK_f};

double soakSeconds()
{
    const char* text = std::getenv("SECTORWALK_SOAK_SECONDS");
    if (!text || !*text)
        return kDefaultSeconds;
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    if (*end != '\0' || !(seconds > 0)) {
        ADD_FAILURE() << "SECTORWALK_SOAK_SECONDS is not a number of seconds: \"" << text << "\"";
        return kDefaultSeconds;
    }
    return seconds;
}

std::uint32_t soakSeed()
{
    const char* text = std::getenv("SECTORWALK_SOAK_SEED");
    if (!text || !*text)
        return kDefaultSeed;
    char* end = nullptr;
    const unsigned long seed = std::strtoul(text, &end, 10);
    if (*end != '\0') {
        ADD_FAILURE() << "SECTORWALK_SOAK_SEED is not a number: \"" << text << "\"";
        return kDefaultSeed;
    }
    return static_cast<std::uint32_t>(seed);
}

// The process's resident memory in kB (VmRSS), or -1 once it is gone.
long residentKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

std::string megabytes(long kb)
{
    std::ostringstream s;
    s << std::fixed << std::setprecision(1) << static_cast<double>(kb) / 1024.0 << " MB";
    return s.str();
}

struct Sample {
    double at;  // seconds since the viewer's window appeared
    long kb;
};

struct Counts {
    long keyPresses = 0;
    long keyReleases = 0;
    long pointerMoves = 0;
    long pointerPixels = 0;  // the sum of |dx| + |dy|
    long scrolls = 0;
    long scrollClicks = 0;
    long resizes = 0;
    long onePixelResizes = 0;
    long pauses = 0;
};

// Random input to the viewer's window from one seed, counted by kind.
class Soak {
public:
    Soak(ViewerWindow& window, std::uint32_t seed) : window_(window), random_(seed) {}

    // One random event. Returns false when the window did not take a size.
    bool step()
    {
        const int pick = uniform(0, 99);
        if (pick < 35)
            toggleKey(kKeys[uniform(0, static_cast<int>(std::size(kKeys)) - 1)]);
        else if (pick < 60)
            movePointer();
        else if (pick < 72)
            scroll();
        else if (pick < 82)
            return resize();
        else
            pause();
        return true;
    }

    bool resizeTo(int width, int height)
    {
        ++counts_.resizes;
        counts_.onePixelResizes += width == 1 && height == 1;
        testing::AssertionResult resized = window_.resize(width, height);
        EXPECT_TRUE(resized);
        return resized;
    }

    void releaseAll()
    {
        for (KeySymbol key : held_) {
            window_.release(key);
            ++counts_.keyReleases;
        }
        held_.clear();
    }

    const Counts& counts() const { return counts_; }

private:
    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    void toggleKey(KeySymbol key)
    {
        const auto at = std::find(held_.begin(), held_.end(), key);
        if (at != held_.end()) {
            window_.release(key);
            held_.erase(at);
            ++counts_.keyReleases;
        } else {
            window_.press(key);
            held_.push_back(key);
            ++counts_.keyPresses;
        }
    }

    void movePointer()
    {
        const int dx = uniform(-300, 300);
        const int dy = uniform(-200, 200);
        window_.movePointer(dx, dy, uniform(10, 40));
        ++counts_.pointerMoves;
        counts_.pointerPixels += std::abs(dx) + std::abs(dy);
    }

    void scroll()
    {
        const int clicks = uniform(1, 6);
        window_.scroll(uniform(0, 1) ? clicks : -clicks);
        ++counts_.scrolls;
        counts_.scrollClicks += clicks;
    }

    // A quarter of the resizes go down to one pixel, a quarter back to the start's
    // size, the rest anywhere on the screen.
    bool resize()
    {
        switch (uniform(0, 3)) {
        case 0:
            return resizeTo(1, 1);
        case 1:
            return resizeTo(kStartWidth, kStartHeight);
        default:
            return resizeTo(uniform(1, kScreenWidth), uniform(1, kScreenHeight));
        }
    }

    void pause()
    {
        std::this_thread::sleep_for(Milliseconds(uniform(20, 250)));
        ++counts_.pauses;
    }

    ViewerWindow& window_;
    std::mt19937 random_;
    std::vector<KeySymbol> held_;
    Counts counts_;
};

TEST(Soak, StaysAliveAndFlatUnderRandomInputAndQuitsOnEscape)
{
    ASSERT_TRUE(displayAvailable());
    const double seconds = soakSeconds();
    const std::uint32_t seed = soakSeed();
    const double warmUp = std::max(kLeastWarmUpSeconds, kWarmUpShare * seconds);
    const double part = std::max(kLeastPartSeconds, kPartShare * seconds);
    std::cout << "soak: " << seconds << " s of random input, seed " << seed
              << " (SECTORWALK_SOAK_SECONDS, SECTORWALK_SOAK_SEED); warm-up " << warmUp << " s, parts of " << part
              << " s" << (kUnderAddressSanitizer ? "; AddressSanitizer build" : "") << std::endl;

    RunLayout layout;
    ASSERT_TRUE(layout.complete());
    Viewer viewer(layout);
    ViewerWindow window;
    ASSERT_TRUE(window.attach(viewer));
    auto alive = [&viewer] {
        testing::AssertionResult running = testing::AssertionResult(viewer.running());
        if (!running)
            running << "the viewer ended under the soak: " << describe(viewer.waitForExit(Milliseconds(0)));
        return running;
    };

    Soak soak(window, seed);
    std::vector<Sample> samples;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(Seconds(seconds));
    auto nextSample = start;
    auto sample = [&] {
        samples.push_back({Seconds(Clock::now() - start).count(), residentKb(viewer.pid())});
        nextSample = Clock::now() + kSampleInterval;
    };

    // The extremes first, so the largest buffers exist before anything is measured.
    for (const auto& [width, height] : {std::pair{1, 1}, {kScreenWidth, kScreenHeight}, {1, 1}, {kStartWidth, kStartHeight}}) {
        ASSERT_TRUE(soak.resizeTo(width, height));
        ASSERT_TRUE(viewer.keepsRunningFor(Milliseconds(300))) << describe(viewer.waitForExit(Milliseconds(0)));
    }
    // Each measured part begins at the largest size, so both highest readings
    // include the state with the largest buffers.
    struct Visit {
        Clock::time_point at;
        bool done;
    } visits[] = {{start + std::chrono::duration_cast<Clock::duration>(Seconds(warmUp)), false},
                  {end - std::chrono::duration_cast<Clock::duration>(Seconds(part)), false}};
    while (Clock::now() < end) {
        ASSERT_TRUE(alive());
        for (Visit& visit : visits) {
            if (visit.done || Clock::now() < visit.at)
                continue;
            ASSERT_TRUE(soak.resizeTo(kScreenWidth, kScreenHeight));
            ASSERT_TRUE(viewer.keepsRunningFor(Milliseconds(500))) << describe(viewer.waitForExit(Milliseconds(0)));
            sample();
            visit.done = true;
        }
        if (Clock::now() >= nextSample)
            sample();
        ASSERT_TRUE(soak.step());
    }
    soak.releaseAll();
    ASSERT_TRUE(alive());
    sample();

    const Counts& n = soak.counts();
    std::cout << "events: " << n.keyPresses << " key presses, " << n.keyReleases << " key releases, "
              << n.pointerMoves << " pointer motions (" << n.pointerPixels << " pixels), " << n.scrolls
              << " scrolls (" << n.scrollClicks << " clicks), " << n.resizes << " resizes (" << n.onePixelResizes
              << " to 1 x 1), " << n.pauses << " pauses" << std::endl;

    // The highest reading of each tenth of the run, for the record.
    const double total = samples.back().at;
    std::cout << "rss, highest of each tenth of the run:";
    for (int tenth = 0; tenth < 10; ++tenth) {
        long highest = -1;
        for (const Sample& s : samples)
            if (s.at >= total * tenth / 10 && s.at < total * (tenth + 1) / 10)
                highest = std::max(highest, s.kb);
        std::cout << " " << (highest < 0 ? std::string("-") : megabytes(highest));
    }
    std::cout << std::endl;

    auto highestIn = [&samples](double from, double to) {
        long highest = -1;
        for (const Sample& s : samples)
            if (s.at >= from && s.at <= to)
                highest = std::max(highest, s.kb);
        return highest;
    };
    if (total < warmUp + 2 * part) {
        std::cout << "rss: final " << megabytes(samples.back().kb) << "; the run is too short for the memory rule (it needs "
                  << warmUp + 2 * part << " s)" << std::endl;
    } else {
        const long level = highestIn(warmUp, warmUp + part);
        const long last = highestIn(total - part, total);
        const long allowedKb = (kAllowedGrowthMb + kAddressSanitizerSlackMb) * 1024;
        std::cout << "rss: level after warm-up " << megabytes(level) << ", highest after warm-up "
                  << megabytes(highestIn(warmUp, total)) << ", highest of the last part " << megabytes(last)
                  << ", final " << megabytes(samples.back().kb) << "; growth " << megabytes(last - level) << " of "
                  << megabytes(allowedKb) << " allowed" << std::endl;
        EXPECT_LE(last - level, allowedKb) << "resident memory grew from " << megabytes(level) << " after warm-up to "
                                           << megabytes(last) << " at the end of the run";
    }

    ExitResult r;
    EXPECT_TRUE(endsOnEscape(window, viewer, &r));
    std::cout << "escape: the viewer ended " << r.elapsed.count() << " ms after Escape" << std::endl;
    EXPECT_EQ(r.out, "") << describe(r);
}

}  // namespace
}  // namespace e2e
