// The web page's render scale, following the frame time.
#include "core/render_scale.h"

#include <algorithm>
#include <cmath>

namespace {

// The share of each side that would draw a window of meanMs in paceMs, if the
// time goes with the pixels; at most one grain less, at least a 30 % cut.
double stepDownFactor(double meanMs, double paceMs)
{
    return std::clamp(std::sqrt(paceMs / meanMs), 0.7, 0.95);
}

}  // namespace

//
// fixedAt
// A scale the frame time never moves (the page's ?scale= and its still picture).
//
RenderScale RenderScale::fixedAt(int percent)
{
    RenderScale fixed;
    fixed.percent_ = std::clamp(percent, kMinRenderScalePercent, 100);
    fixed.fixed_ = true;
    return fixed;
}

double RenderScale::paceMs() const { return std::min(kDisplayPaceMs, fastestMs_); }

//
// frameStarted
// Add the interval since the last frame to the window; a full window decides.
//
bool RenderScale::frameStarted(double nowMs)
{
    const double last = lastFrameMs_;
    lastFrameMs_ = nowMs;
    if (last < 0.0 || fixed_)
        return false;
    const double interval = nowMs - last;
    if (interval > kScalePauseMs || interval < 0.0) {
        windowMs_ = 0.0;
        windowFrames_ = 0;
        return false;
    }
    windowMs_ += interval;
    ++windowFrames_;
    if (windowMs_ < kScaleWindowMs)
        return false;
    const double mean = windowMs_ / windowFrames_;
    const double length = windowMs_;
    windowMs_ = 0.0;
    windowFrames_ = 0;
    if (mean >= kFastestPaceMs)
        fastestMs_ = std::min(fastestMs_, mean);
    const bool changed = endWindow(mean);
    if (!changed && mean <= paceMs() * kScaleHoldRatio)
        heldMs_ += length;
    return changed;
}

//
// endWindow
// Step down after misses, take back a step up that missed, step up after holding.
//
bool RenderScale::endWindow(double meanMs)
{
    const double pace = paceMs();
    if (meanMs > pace * kScaleMissRatio) {
        heldMs_ = 0.0;
        if (percentBeforeRaise_ != 0) {
            percent_ = percentBeforeRaise_;
            percentBeforeRaise_ = 0;
            raiseDelayMs_ = std::min(raiseDelayMs_ * 2.0, kMaxRaiseDelayMs);
            misses_ = 0;
            return true;
        }
        if (++misses_ < kScaleMissesToStepDown || percent_ <= kMinRenderScalePercent)
            return false;
        misses_ = 0;
        const double target = percent_ * stepDownFactor(meanMs, pace);
        const int stepped = static_cast<int>(target / kRenderScaleGrainPercent) * kRenderScaleGrainPercent;
        percent_ = std::max(kMinRenderScalePercent, std::min(stepped, percent_ - kRenderScaleGrainPercent));
        return true;
    }
    misses_ = 0;
    percentBeforeRaise_ = 0;  // the step up held its first window
    if (meanMs > pace * kScaleHoldRatio) {
        heldMs_ = 0.0;
        return false;
    }
    if (percent_ >= 100 || heldMs_ < raiseDelayMs_)
        return false;
    percentBeforeRaise_ = percent_;
    percent_ = std::min(100, percent_ + kRenderScaleRaisePercent);
    heldMs_ = 0.0;
    return true;
}
