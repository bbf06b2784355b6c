// End-to-end test machinery: runs the real viewer binary and drives its window.
//
// A RunLayout is a fresh temporary directory laid out like the repository: the
// viewer starts in its run/ subdirectory and finds its data ("../map.txt", the two
// shader sources, the two textures) in the parent, copied from the source tree
// unless a test writes or removes them. A Viewer is the running process, started
// there (or in another directory, with arguments, a preloaded library or as an
// unprivileged user: ViewerOptions) with its standard output and standard error
// captured. waitUntil polls any condition up to a deadline. A ViewerWindow finds
// the viewer's top-level window on the X server named by DISPLAY, gives it the
// keyboard focus and sends it keys, pointer motion, scrolling and resizes through
// XTest; it captures the window as an RGB Image. The image helpers measure what a
// picture shows (the clear colour, changes between pictures, coverage).
//
// Depends on Xlib, XTest, stb_image_write and GoogleTest (the operations that can
// fail return a testing::AssertionResult that says what went wrong). Xlib's headers
// stay inside the .cpp, so tests may include this next to anything.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace e2e {

using Milliseconds = std::chrono::milliseconds;

// ---------------------------------------------------------------------------
// Time limits. Generous where software rendering may be slow; the tests poll
// for the condition they need and stop waiting as soon as it holds.

constexpr Milliseconds kStartTimeout{20000};   // viewer start to first picture, or to its exit
constexpr Milliseconds kPictureTimeout{8000};  // an input's effect to show in the picture
constexpr Milliseconds kQuitLimit{1000};       // Escape to process end
constexpr Milliseconds kQuitTimeout{5000};     // how long to wait before calling a quit hung
constexpr Milliseconds kPollInterval{20};      // between two looks at a window, a process, a file

// Ask done() until it answers true or timeout has passed, pausing interval between
// two questions; done() is asked at least once, and once more at the deadline. On
// failure the result says what was awaited and for how long.
testing::AssertionResult waitUntil(const std::function<bool()>& done, Milliseconds timeout,
                                   const std::string& what = "the condition", Milliseconds interval = kPollInterval);

// ---------------------------------------------------------------------------
// Run layout

// The data files of a run, relative to the layout's root (the run directory's parent).
extern const char* const kMapFile;             // "map.txt"
extern const char* const kVertexShaderFile;    // "vertexshader.glsl"
extern const char* const kFragmentShaderFile;  // "fragmentshader.glsl"
extern const char* const kMapTextureFile;      // "sources/textures/brks_y.png"
extern const char* const kBallTextureFile;     // "sources/textures/w65b_2.png"

// Files that cannot be copied, written or removed are reported as test failures.
class RunLayout {
public:
    // A new temporary directory with run/ and every data file that the source
    // tree has, copied from it. What the source tree lacks is listed by missing().
    RunLayout();
    // Removes the whole directory tree.
    ~RunLayout();
    RunLayout(const RunLayout&) = delete;
    RunLayout& operator=(const RunLayout&) = delete;

    const std::string& root() const { return root_; }
    std::string runDir() const { return root_ + "/run"; }
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }

    // Data files that the source tree does not have, so the layout lacks them too.
    const std::vector<std::string>& missing() const { return missing_; }
    // Whether the layout has every data file; names the first it lacks.
    testing::AssertionResult complete() const;

    // Write (or replace) a file below the root, making its directories.
    void writeFile(const std::string& relative, const std::string& contents) const;
    void writeMap(const std::string& text) const { writeFile(kMapFile, text); }
    // Remove a file or a directory tree below the root; nothing if it is not there.
    void remove(const std::string& relative) const;
    // Make a directory (and its parents) below the root.
    void makeDirectory(const std::string& relative) const;

private:
    std::string root_;
    std::vector<std::string> missing_;
};

// ---------------------------------------------------------------------------
// The viewer process

enum class DisplayMode {
    inherit,  // the test's own environment, DISPLAY included
    none,     // the test's environment without DISPLAY and WAYLAND_DISPLAY
};

struct ExitResult {
    bool timedOut = false;   // still running at the deadline; it was then killed
    bool signalled = false;  // ended by a signal (signal below)
    int status = -1;         // exit status as a parent sees it, 0..255, when it exited
    int signal = 0;
    std::string out;         // everything the viewer wrote to standard output, exactly
    std::string err;         // and to standard error (the GL and window libraries may talk)
    Milliseconds elapsed{0}; // from the start of the wait to the end of the process
};

// For failure messages: how the process ended and what it wrote.
std::string describe(const ExitResult& result);

// The path of the viewer binary the tests were built with.
std::string viewerBinary();

// Who the viewer runs as.
enum class ViewerUser {
    tester,        // the user who runs the tests
    unprivileged,  // nobody (uid 65534, gid 65534) when the tests run as root, who
                   // reads a file of mode 0000 all the same; the tester otherwise
};

// The exit status of a viewer that could not become the unprivileged user; 126
// says its directory could not be entered, 127 that the binary could not be run.
constexpr int kCannotChangeUserStatus = 125;

// How to start the viewer. The defaults start it as the plain walker: no
// arguments, in the layout's run directory, the test's own environment.
struct ViewerOptions {
    std::vector<std::string> arguments;  // after the program's name
    // Where it starts: empty for layout.runDir(), a relative path for a directory
    // below the layout's root, or an absolute path.
    std::string directory;
    DisplayMode display = DisplayMode::inherit;
    // NAME=VALUE entries added to the test's environment, replacing its own values.
    std::vector<std::string> environment;
    // Libraries put in front of the test's own LD_PRELOAD, for this viewer only.
    std::vector<std::string> preload;
    ViewerUser user = ViewerUser::tester;
    std::string binary = viewerBinary();
};

class Viewer {
public:
    // Start the viewer binary (the build's own unless another is named) as the
    // options say. started() says whether fork succeeded; a failed exec or change of
    // directory or user shows in the exit status (127, 126, kCannotChangeUserStatus).
    //
    // As the unprivileged user (when the tests run as root), the viewer runs from
    // copies of its binary and preloaded libraries in the layout's program/
    // directory, since nobody may not reach the build tree; every directory of the
    // layout becomes traversable by everyone and every file its owner may read
    // becomes readable by everyone (a file of mode 0000 keeps its mode).
    Viewer(const RunLayout& layout, const ViewerOptions& options = {});
    Viewer(const RunLayout& layout, DisplayMode display, const std::string& binary = viewerBinary());
    // A viewer still running is killed and reaped.
    ~Viewer();
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // True while the process has not ended.
    bool running();
    // Watch the process for duration; false as soon as it ends.
    bool keepsRunningFor(Milliseconds duration);

    // What the viewer has written to standard output so far.
    std::string outputSoFar() const;
    // Wait until its standard output holds text after the first from bytes (an
    // earlier outputSoFar().size(), so that only what came later counts); on
    // failure the result quotes the output.
    testing::AssertionResult waitForOutput(const std::string& text, Milliseconds timeout,
                                           std::size_t from = 0) const;

    // Wait at most timeout for the process to end. If it is still running then,
    // it is killed and the result says timedOut. Standard output is complete in
    // the result, whatever way the process ended. May be called once.
    ExitResult waitForExit(Milliseconds timeout);

private:
    struct Capture;
    pid_t pid_ = -1;
    bool reaped_ = false;
    int waitStatus_ = 0;
    std::unique_ptr<Capture> capture_;
};

// Start the viewer and wait for it to end by itself (the start-up failures).
ExitResult runViewer(const RunLayout& layout, const ViewerOptions& options = {}, Milliseconds timeout = kStartTimeout);
ExitResult runViewer(const RunLayout& layout, DisplayMode display, Milliseconds timeout = kStartTimeout,
                     const std::string& binary = viewerBinary());

// ---------------------------------------------------------------------------
// Pictures

struct Rgb {
    std::uint8_t r, g, b;
};

// glClearColor(0.2, 0.3, 0.3) as 8-bit channels.
constexpr Rgb kClearColour{51, 76, 76};
// Channel difference within which two colours count as equal: covers the GL's
// rounding of 0.3 * 255 = 76.5 and nothing a texture or shading would produce.
constexpr int kColourTolerance = 3;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // three bytes a pixel, rows from the top

    bool empty() const { return width <= 0 || height <= 0; }
    Rgb at(int x, int y) const;
    // The part of the picture from (x, y), w wide and h high, clipped to the picture.
    Image crop(int x, int y, int w, int h) const;
};

bool near(Rgb a, Rgb b, int tolerance = kColourTolerance);
// Share (0..1) of the pixels within tolerance of colour; 0 for an empty picture.
double fractionNear(const Image& image, Rgb colour, int tolerance = kColourTolerance);
// Share of the pixels that differ by more than tolerance in some channel between
// two pictures of the same size; 1 when the sizes differ.
double fractionDiffering(const Image& a, const Image& b, int tolerance = kColourTolerance);
// For each column, the share of its pixels that are not within tolerance of colour.
std::vector<double> columnCoverage(const Image& image, Rgb colour, int tolerance = kColourTolerance);
// Number of different RGB values in the picture.
std::size_t distinctColours(const Image& image);
// Whether every pixel is black (nothing drawn yet).
bool allBlack(const Image& image);

// The unbroken horizontal and vertical runs of pixels near colour through (x, y):
// the row's run from left to right, the column's from top to bottom. False, with
// width and height 0, when (x, y) itself is not near colour.
struct Run {
    int left = 0, right = 0, top = 0, bottom = 0;  // inclusive pixel bounds
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};
bool runThrough(const Image& image, int x, int y, Rgb colour, Run* run, int tolerance = kColourTolerance);

// Write the picture as a PNG file; false when it cannot be written.
bool writePng(const Image& image, const std::string& path);
// Read a PNG file (the viewer's own pictures) as RGB, rows from the top, any alpha
// dropped; empty when the file cannot be read or is not a whole image.
Image readPng(const std::string& path);
// Write the picture into the test pictures directory, named after the running test
// and name, and return a line that says where it is (for failure messages).
std::string savePicture(const Image& image, const std::string& name);

// ---------------------------------------------------------------------------
// The viewer's window on the X server

using KeySymbol = unsigned long;  // an X KeySym, such as XK_Escape from <X11/keysym.h>

class ViewerWindow {
public:
    // Opens the display named by DISPLAY; check ok() before anything else.
    ViewerWindow();
    // Releases every key still held, and closes the display.
    ~ViewerWindow();
    ViewerWindow(const ViewerWindow&) = delete;
    ViewerWindow& operator=(const ViewerWindow&) = delete;

    // Whether the display is open and has XTest; says why not.
    testing::AssertionResult ok() const;

    // Find the top-level window titled "testing open gl" whose _NET_WM_PID is pid,
    // wait until it is mapped and shows something other than black, and give it the
    // input focus. viewer is watched so that a viewer that dies is reported at once.
    // On failure (no display, a viewer that did not start, ended or never drew) the
    // viewer is ended and the result says how it ended and what it wrote. So a
    // window test starts with
    //     Viewer viewer(layout, options);
    //     ViewerWindow window;
    //     ASSERT_TRUE(window.attach(viewer));
    // An editing viewer's window has another title, which title names.
    testing::AssertionResult attach(Viewer& viewer, Milliseconds timeout = kStartTimeout,
                                    const std::string& title = "testing open gl");
    // The attached window's title as it is now.
    std::string title();

    // Give the window the input focus (there is no window manager to do it).
    testing::AssertionResult focus();

    // Keys, by keysym. Every press (and pointer motion, and scroll) first makes
    // sure the window has the focus, so input goes to the viewer even if another
    // window took it; failing that is a test failure.
    void press(KeySymbol key);
    void release(KeySymbol key);
    // Press, keep down for duration, release.
    void hold(KeySymbol key, Milliseconds duration);
    // Press, poll done() until it returns true or timeout passes, release.
    testing::AssertionResult holdUntil(KeySymbol key, const std::function<bool()>& done,
                                       Milliseconds timeout, const std::string& what);

    // Move the pointer by (dx, dy) screen pixels, in steps of at most step pixels
    // with a pause between them, so the viewer sees every step.
    void movePointer(int dx, int dy, int step = 10);
    // Put the pointer at (x, y) of the window, in one move.
    void movePointerTo(int x, int y);
    // Press (down) or release a pointer button: 1 left, 2 middle, 3 right.
    void button(unsigned number, bool down);
    // Turn the scroll wheel: clicks > 0 up (button 4), < 0 down (button 5).
    void scroll(int clicks);

    // Ask the X server for a new window size and wait until the window has it.
    testing::AssertionResult resize(int width, int height, Milliseconds timeout = kPictureTimeout);
    // Unmap the window (a minimised window, without a window manager) and map it again.
    testing::AssertionResult unmap();
    testing::AssertionResult map(Milliseconds timeout = kPictureTimeout);

    int width();
    int height();

    // The window's picture now; empty when it cannot be read (unmapped, gone).
    Image capture();
    // Capture until accept(picture) holds or timeout passes; *last gets the last
    // picture either way. what says what was awaited, for the failure message.
    testing::AssertionResult waitForPicture(const std::function<bool(const Image&)>& accept,
                                            Milliseconds timeout, Image* last, const std::string& what);
    // Capture until two pictures interval apart differ in at most maxChange of their
    // pixels (whatever moves by itself, the eye settling onto the floor, has stopped).
    testing::AssertionResult waitForSteadyPicture(Milliseconds timeout, Image* last,
                                                  double maxChange = 0.005,
                                                  Milliseconds interval = Milliseconds(200));

private:
    struct Connection;
    std::unique_ptr<Connection> x_;
};

// Press Escape and hold it until the viewer ends (or timeout passes), then release
// it. The result's elapsed time runs from the press.
ExitResult quitWithEscape(ViewerWindow& window, Viewer& viewer, Milliseconds timeout = kQuitTimeout);

// What Escape must do to a viewer that runs: end it with status 0 within
// kQuitLimit. Fails, saying how the viewer ended, if it had ended before, if Escape
// did not end it in kQuitTimeout (it is then killed), or if it ended otherwise or
// late. *result, if given, gets how it ended and what it wrote, for its output.
testing::AssertionResult endsOnEscape(ViewerWindow& window, Viewer& viewer, ExitResult* result = nullptr);

// ---------------------------------------------------------------------------
// A fixture for tests of the viewer's window

// Before each test: a display, the X connection and a complete layout. A viewer
// that the test starts in viewer_ (and attaches with window_.attach) must end on
// Escape after it (endsOnEscape); what it wrote then goes to checkOutput.
class WindowTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Checks the ended viewer's output; any output passes unless a test says more.
    virtual void checkOutput(const ExitResult& result);

    RunLayout layout_;
    ViewerWindow window_;
    std::unique_ptr<Viewer> viewer_;
};

// Fails with a clear message when DISPLAY is not set: every test that opens the
// viewer's window needs an X server, and none is skipped for want of one.
testing::AssertionResult displayAvailable();

}  // namespace e2e
