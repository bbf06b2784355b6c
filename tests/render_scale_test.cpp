// The web page's render scale against a simulated browser: a display at 60 frames
// a second whose frames start on its vsync, and a frame whose time is a fixed part
// plus a fill part that goes with the pixels (the square of the scale).
#include "core/render_scale.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr double kVsyncMs = 1000.0 / 60.0;

struct Browser {
    double nowMs = 0.0;
    double fixedMs = 2.0;    // simulation and draw calls, any scale
    double fillMs = 10.0;    // rasterising at scale 1
    std::vector<double> changesAtMs;  // when the scale changed

    // Run for ms of simulated time: each frame starts at the first vsync after the
    // previous one's work is done.
    void run(RenderScale& scale, double ms)
    {
        const double end = nowMs + ms;
        while (nowMs < end) {
            if (scale.frameStarted(nowMs))
                changesAtMs.push_back(nowMs);
            const double s = scale.scale();
            const double work = fixedMs + fillMs * s * s;
            nowMs += std::ceil(work / kVsyncMs - 1e-9) * kVsyncMs;
        }
    }
};

TEST(RenderScaleTest, APageThatHoldsThePaceStaysAtFullScale)
{
    RenderScale scale;
    Browser browser;
    browser.run(scale, 60000.0);
    EXPECT_EQ(scale.percent(), 100);
    EXPECT_TRUE(browser.changesAtMs.empty());
}

// Fill of 28 ms at full scale: 2 + 28 s^2 <= 16.7 holds for s <= 0.72, so at
// 0.70 (15.7 ms) and not at 0.75 (17.75 ms). Full scale takes two vsyncs.
TEST(RenderScaleTest, SettlesAtTheHighestScaleThatHoldsThePace)
{
    RenderScale scale;
    Browser browser;
    browser.fillMs = 28.0;
    browser.run(scale, 3000.0);
    EXPECT_EQ(scale.percent(), 70);

    // Two minutes more: it tries to go up now and then, is taken back, and waits
    // longer each time; it never drops below what holds, and never flickers.
    const std::size_t settledChanges = browser.changesAtMs.size();
    double lowest = 1.0;
    for (int second = 0; second < 120; ++second) {
        browser.run(scale, 1000.0);
        lowest = std::min(lowest, static_cast<double>(scale.scale()));
        EXPECT_LE(scale.percent(), 80);
    }
    EXPECT_FLOAT_EQ(lowest, 0.70f);
    EXPECT_EQ(scale.percent(), 70);
    const std::vector<double> later(browser.changesAtMs.begin() + settledChanges, browser.changesAtMs.end());
    EXPECT_LE(later.size(), 12u) << "changes in two minutes";
    // A step up and its taking back are a window apart; tries of a step up wait
    // longer each time: 2 s of holding, then 4, 8, ...
    for (std::size_t i = 1; i < later.size(); ++i)
        EXPECT_GE(later[i] - later[i - 1], kScaleWindowMs - kVsyncMs) << "changes at " << later[i - 1] << " and " << later[i];
    for (std::size_t i = 2; i + 2 < later.size(); i += 2)
        EXPECT_GT(later[i + 2] - later[i], later[i] - later[i - 2] - kScaleWindowMs) << "tries of a step up at " << later[i];
    ASSERT_GE(later.size(), 4u);
    EXPECT_GE(later.back() - later[later.size() - 3], kMaxRaiseDelayMs) << "the longest wait between tries";
}

TEST(RenderScaleTest, NeverGoesBelowHalfOfEachSide)
{
    RenderScale scale;
    Browser browser;
    browser.fillMs = 400.0;
    browser.run(scale, 30000.0);
    EXPECT_EQ(scale.percent(), kMinRenderScalePercent);
    EXPECT_FLOAT_EQ(scale.scale(), 0.5f);
}

TEST(RenderScaleTest, ComesBackUpWhenTheWorkStops)
{
    RenderScale scale;
    Browser browser;
    browser.fixedMs = 40.0;  // work of the frame's own, at any scale
    browser.run(scale, 4000.0);
    EXPECT_EQ(scale.percent(), kMinRenderScalePercent);
    browser.fixedMs = 2.0;
    browser.run(scale, 20000.0);
    EXPECT_EQ(scale.percent(), 100);
}

TEST(RenderScaleTest, OneSlowWindowIsNotEnoughToStepDown)
{
    RenderScale scale;
    Browser browser;
    browser.run(scale, 2000.0);
    browser.fillMs = 30.0;
    browser.run(scale, 600.0);  // one window, and a bit
    browser.fillMs = 10.0;
    browser.run(scale, 5000.0);
    EXPECT_EQ(scale.percent(), 100);
    EXPECT_TRUE(browser.changesAtMs.empty());
}

TEST(RenderScaleTest, JitterOfSingleIntervalsIsNotAFasterDisplay)
{
    // 60 frames a second, delivered 6 ms, 27.3 ms, 6 ms, ...: held on average.
    RenderScale scale;
    double now = 0.0;
    for (int frame = 0; frame < 600; ++frame) {
        scale.frameStarted(now);
        now += frame % 2 ? 2 * kVsyncMs - 6.0 : 6.0;
    }
    EXPECT_NEAR(scale.paceMs(), kVsyncMs, 0.5);
    EXPECT_EQ(scale.percent(), 100);
}

TEST(RenderScaleTest, APauseIsNotAFrameTime)
{
    RenderScale scale;
    double now = 0.0;
    for (int round = 0; round < 20; ++round) {
        for (int frame = 0; frame < 10; ++frame, now += kVsyncMs)
            EXPECT_FALSE(scale.frameStarted(now));
        now += 1000.0;  // the page was in the background
    }
    EXPECT_EQ(scale.percent(), 100);
}

TEST(RenderScaleTest, AFixedScaleNeverChanges)
{
    for (const int percent : {50, 70, 100}) {
        SCOPED_TRACE(percent);
        RenderScale scale = RenderScale::fixedAt(percent);
        Browser browser;
        browser.fillMs = 400.0;
        browser.run(scale, 10000.0);
        EXPECT_EQ(scale.percent(), percent);
        EXPECT_TRUE(scale.fixed());
        EXPECT_TRUE(browser.changesAtMs.empty());
    }
}

TEST(RenderScaleTest, AFasterDisplayIsThePace)
{
    // 120 frames a second held, then a fill that holds 60 but not 120.
    RenderScale scale;
    double now = 0.0;
    for (int frame = 0; frame < 240; ++frame, now += 1000.0 / 120.0)
        scale.frameStarted(now);
    EXPECT_NEAR(scale.paceMs(), 1000.0 / 120.0, 1e-9);
    for (int frame = 0; frame < 120; ++frame, now += kVsyncMs)
        scale.frameStarted(now);
    EXPECT_LT(scale.percent(), 100);
}

}  // namespace
