// The render scale of the web page: the share of each side of the canvas that the
// drawing buffer has, so that a browser with a slow rasteriser (software WebGL, no
// graphics card) keeps its display's pace with fewer pixels; the browser stretches
// the picture to the canvas, and the page's text, which is not in the canvas,
// stays sharp.
//
// It follows the frame time. Frames are measured in windows of kScaleWindowMs;
// a window whose mean frame interval is more than kScaleMissRatio of the display's
// pace misses. Two windows missed in a row step the scale down, by as much as the
// pixels need to fit the time (fill time goes with the pixels, the square of the
// scale), never below kMinRenderScale. Once the pace has been held for a raise
// delay, the scale tries one step up; a step up that misses at once is taken back
// and doubles the delay before the next try (up to kMaxRaiseDelayMs). So a change
// takes at least a second, and a scale that cannot hold is not tried again and
// again: the hysteresis that keeps it from oscillating frame to frame.
//
// The pace is the display's: 60 frames a second, or faster where a whole window
// of frames has come faster (a window, not one interval: single intervals jitter). An interval over kScalePauseMs (a second) is a pause (a page in the background), not
// a frame time: the window starts again. Window-free, no clock of its own: the
// caller gives each frame's start time.
#pragma once

constexpr int kMinRenderScalePercent = 50;    // of each side: a quarter of the pixels
constexpr float kMinRenderScale = kMinRenderScalePercent / 100.0f;
constexpr int kRenderScaleGrainPercent = 5;   // scales are whole multiples of this
constexpr int kRenderScaleRaisePercent = 10;  // one step up
constexpr double kDisplayPaceMs = 1000.0 / 60.0;  // the usual display's frame interval
constexpr double kFastestPaceMs = 4.0;        // a window faster than this is no display's pace
constexpr double kScaleWindowMs = 500.0;      // frames measured together
constexpr double kScaleMissRatio = 1.1;       // a window's mean interval over pace * this misses
constexpr double kScaleHoldRatio = 1.05;      // under pace * this holds
constexpr int kScaleMissesToStepDown = 2;     // windows missed in a row
constexpr double kFirstRaiseDelayMs = 2000.0; // pace held this long before a step up
constexpr double kMaxRaiseDelayMs = 32000.0;
constexpr double kScalePauseMs = 1000.0;      // a longer interval is a pause

class RenderScale {
public:
    // Following the frame time from a scale of 1.
    RenderScale() = default;

    // Fixed at percent (kMinRenderScalePercent to 100): never changes.
    static RenderScale fixedAt(int percent);

    // A frame starts at nowMs (milliseconds on any steady clock). True when the
    // scale changed with it: the drawing buffer is to be resized before drawing.
    bool frameStarted(double nowMs);

    // The share of each side to draw, kMinRenderScale to 1.
    float scale() const { return static_cast<float>(percent_) / 100.0f; }
    int percent() const { return percent_; }
    bool fixed() const { return fixed_; }

    // The display's frame interval as seen so far, milliseconds.
    double paceMs() const;

private:
    bool endWindow(double meanMs);

    int percent_ = 100;
    bool fixed_ = false;
    double lastFrameMs_ = -1.0;  // none yet
    double fastestMs_ = kDisplayPaceMs;
    double windowMs_ = 0.0;      // time and frames of the window so far
    int windowFrames_ = 0;
    int misses_ = 0;             // windows missed in a row
    double heldMs_ = 0.0;        // time the pace has been held at this scale
    double raiseDelayMs_ = kFirstRaiseDelayMs;
    int percentBeforeRaise_ = 0; // the scale before a step up still on trial; 0: none
};
