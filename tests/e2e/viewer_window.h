// The viewer's window on the X server: found by the viewer's process and title on
// the display named by DISPLAY, given the keyboard focus, and sent keys, pointer
// motion, scrolling and resizes through XTest, and a window manager's close
// request; captured as an RGB Image. Escape's
// effect, and a fixture for the tests of the window.
//
// Xlib's headers stay inside the .cpp, so tests may include this next to anything.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "pictures.h"
#include "run_layout.h"
#include "time_limits.h"
#include "viewer_process.h"

namespace e2e {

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

    // Find the top-level window titled viewer.windowTitle() whose _NET_WM_PID is pid,
    // wait until it is mapped and shows something other than black, and give it the
    // input focus. viewer is watched so that a viewer that dies is reported at once.
    // On failure (no display, a viewer that did not start, ended or never drew) the
    // viewer is ended and the result says how it ended and what it wrote. So a
    // window test starts with
    //     Viewer viewer(layout, options);
    //     ViewerWindow window;
    //     ASSERT_TRUE(window.attach(viewer));
    // A title given names another one (an editing viewer's, say).
    testing::AssertionResult attach(Viewer& viewer, Milliseconds timeout = kStartTimeout,
                                    const std::string& title = "");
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
    // Put the pointer at (x, y) of the screen, the viewer's window or not.
    void movePointerOnScreenTo(int x, int y);
    // Press (down) or release a pointer button: 1 left, 2 middle, 3 right.
    void button(unsigned number, bool down);
    // Turn the scroll wheel: clicks > 0 up (button 4), < 0 down (button 5).
    void scroll(int clicks);

    // Ask the window to close as a window manager does for its close button: a
    // WM_DELETE_WINDOW message of the WM_PROTOCOLS the window takes part in. Fails
    // when the window does not take part in that protocol or the message is not sent.
    testing::AssertionResult closeAsWindowManager();

    // Ask the X server for a new window size and wait until the window has it.
    testing::AssertionResult resize(int width, int height, Milliseconds timeout = kPictureTimeout);
    // Open a window of the test's own over the whole of the viewer's, give it the
    // input focus, keep it for shown, and close it: the viewer's window loses the
    // pointer and the focus and gets the pointer back, as when another program's
    // window comes and goes. The focus stays where the X server puts it (focus()
    // gives it back to the viewer).
    testing::AssertionResult coverWithAnotherWindow(Milliseconds shown);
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
