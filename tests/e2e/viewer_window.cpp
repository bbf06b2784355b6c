/*
 * Drives the viewer's window from outside, as a user at the keyboard would, and reads its pixels
 * back. The X connection, the window id and the keys held down live in Connection. attach() comes
 * before the methods that act on the window, because it finds the id they use. X requests fail
 * asynchronously: a process-wide handler stores the error code in lastXError, so code that needs
 * to know clears it, sends its requests, synchronises and then reads it. WindowTest checks the
 * surroundings before a test and ends the viewer with Escape after it.
 */
#include "viewer_window.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

// Xlib last: its macros (None, Bool, Status, True) would clash with C++ headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

constexpr Milliseconds kPointerStepPause{15}; // between two pointer steps
constexpr Milliseconds kScrollClickPause{30}; // between two clicks of the wheel
// X reports the wheel as buttons: 4 for a click up, 5 for a click down.
constexpr unsigned kScrollUpButton = 4;
constexpr unsigned kScrollDownButton = 5;

void sleepFor(Milliseconds d) { std::this_thread::sleep_for(d); }

// The last X protocol error; Xlib's default handler would end the test process.
int lastXError = 0;

// Xlib calls this while it reads from the server, so a request's error is certain to be here only
// after an XSync. A later error overwrites an earlier one.
int recordXError(Display*, XErrorEvent* event)
{
    lastXError = event->error_code;
    return 0;
}

}  // namespace

struct ViewerWindow::Connection {
    Display* display = nullptr;
    // 0 until attach() finds the viewer's window. X gives no window the id 0, so the methods test
    // it to see whether one is attached.
    Window window = 0;
    std::string problem;  // why the display cannot be used
    // Lets the destructor release what a test left pressed.
    std::vector<KeySymbol> keysDown;

    // Clear the error record, so a following sync tells whether a request failed.
    void resetErrors()
    {
        // Waits for the errors of earlier requests to arrive before clearing. Otherwise one could
        // come in later and be blamed on the next request.
        XSync(display, False);
        lastXError = 0;
    }

    // Returns false when the window no longer exists, which makes it fit for polling while the
    // viewer may be ending.
    bool attributes(XWindowAttributes* a)
    {
        resetErrors();
        const Status ok = XGetWindowAttributes(display, window, a);
        XSync(display, False);
        return ok && lastXError == 0;
    }

    // Returns 0 when the property is missing or has another type, format or length.
    unsigned long pidOf(Window w, Atom pidAtom)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        unsigned long pid = 0;
        // Xlib delivers format 32 data as an array of long, even where long has 64 bits, so the
        // value is read as unsigned long and not as a 32-bit integer.
        if (XGetWindowProperty(display, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
                Success &&
            data && format == 32 && count == 1)
            pid = *reinterpret_cast<unsigned long*>(data);
        if (data)
            XFree(data);
        return pid;
    }

    std::string nameOf(Window w, Atom nameAtom, Atom utf8Atom)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::string name;
        // The length counts 32-bit units, so at most 1024 bytes of the title are read.
        if (XGetWindowProperty(display, w, nameAtom, 0, 256, False, utf8Atom, &type, &format, &count, &after, &data) ==
                Success &&
            data && format == 8)
            name.assign(reinterpret_cast<char*>(data), count);
        if (data)
            XFree(data);
        // Falls back to the older WM_NAME property for a window without a UTF-8 title.
        if (name.empty()) {
            char* fetched = nullptr;
            if (XFetchName(display, w, &fetched) && fetched) {
                name = fetched;
                XFree(fetched);
            }
        }
        return name;
    }

    // The top-level window of process pid with the title, searching the children
    // of the root (and their children, in case a window manager runs).
    Window find(pid_t pid, const std::string& title)
    {
        const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
        const Atom nameAtom = XInternAtom(display, "_NET_WM_NAME", False);
        const Atom utf8Atom = XInternAtom(display, "UTF8_STRING", False);
        resetErrors();
        std::vector<Window> level = {DefaultRootWindow(display)};
        // The first pass looks at the root's children, the second at their children: a window
        // manager may have put the viewer's window inside a frame of its own.
        for (int depth = 0; depth < 2; ++depth) {
            std::vector<Window> next;
            for (Window parent : level) {
                Window root = 0;
                Window up = 0;
                Window* children = nullptr;
                unsigned count = 0;
                // A window can vanish between being listed and being queried; it is then skipped.
                if (!XQueryTree(display, parent, &root, &up, &children, &count))
                    continue;
                for (unsigned i = 0; i < count; ++i) {
                    const Window w = children[i];
                    // Both must match: the process id keeps out another viewer with the same
                    // title, and the title keeps out other windows of the same process.
                    if (pidOf(w, pidAtom) == static_cast<unsigned long>(pid) &&
                        nameOf(w, nameAtom, utf8Atom) == title) {
                        XFree(children);
                        return w;
                    }
                    next.push_back(w);
                }
                if (children)
                    XFree(children);
            }
            level = std::move(next);
        }
        return 0;
    }
};

ViewerWindow::ViewerWindow() : x_(std::make_unique<Connection>())
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        // Kept for ok() and attach() to report, since a constructor cannot return a result.
        x_->problem = "DISPLAY is not set: the window tests need an X server (scripts/test starts Xvfb)";
        return;
    }
    // The handler holds for the whole process and stays in place after this object is gone.
    XSetErrorHandler(recordXError);
    // Tried for a while: a server busy with many clients at once now and then
    // refuses one connection that it takes a moment later.
    (void)waitUntil([&] { return (x_->display = XOpenDisplay(name)) != nullptr; }, kDisplayOpenTimeout,
                    "the X display", Milliseconds(200));
    if (!x_->display) {
        x_->problem = std::string("cannot open the X display ") + name;
        return;
    }
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(x_->display, &event, &error, &major, &minor))
        x_->problem = std::string("the X server on ") + name + " has no XTest extension";
}

ViewerWindow::~ViewerWindow()
{
    if (!x_->display)
        return;
    // Loops over a copy, because release() erases from keysDown.
    for (KeySymbol key : std::vector<KeySymbol>(x_->keysDown))
        release(key);
    XSync(x_->display, False);
    XCloseDisplay(x_->display);
}

testing::AssertionResult ViewerWindow::ok() const
{
    if (!x_->problem.empty())
        return testing::AssertionFailure() << x_->problem;
    return testing::AssertionSuccess();
}

// Goes through four stages: the window exists, is mapped, has the focus and shows something other
// than black. One deadline covers the stages that wait.
testing::AssertionResult ViewerWindow::attach(Viewer& viewer, Milliseconds timeout, const std::string& title)
{
    if (!viewer.started())
        return testing::AssertionFailure() << "the viewer was not started";
    // Every failure ends the viewer and says how it ended and what it wrote: late
    // if it still runs, ended if it does not.
    const auto failed = [&viewer](const std::string& late, const std::string& ended) {
        testing::AssertionResult problem = testing::AssertionFailure() << (viewer.running() ? late : ended);
        // A timeout of zero kills a viewer that still runs, so the message can carry its complete
        // output.
        return problem << "\n  " << describe(viewer.waitForExit(Milliseconds(0)));
    };
    if (!ok())
        return failed(x_->problem, x_->problem);

    // Ask ready() until it holds, the viewer ends or the time is up; whether it held.
    const auto deadline = Clock::now() + timeout;
    const auto awaitUnlessEnded = [&](const std::function<bool()>& ready) {
        // Kept apart from waitUntil's result, which is also true when the wait stopped because the
        // viewer ended.
        bool held = false;
        // Worked out anew for each stage. With a timeout of 5000 ms and a window found after 1200
        // ms, 3800 ms remain for mapping and drawing together.
        const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now());
        waitUntil([&] { return (held = ready()) || !viewer.running(); }, std::max(left, Milliseconds(0)));
        return held;
    };
    const std::string within = " within " + std::to_string(timeout.count()) + " ms";

    const std::string wanted = title.empty() ? viewer.windowTitle() : title;
    if (!awaitUnlessEnded([&] { return (x_->window = x_->find(viewer.pid(), wanted)) != 0; }))
        return failed("no window \"" + wanted + "\" of process " + std::to_string(viewer.pid()) +
                          " appeared" + within,
                      "the viewer ended before its window appeared");
    XWindowAttributes a{};
    // Must come before focus() and capture(): the X server refuses to focus or read a window that
    // is not viewable.
    if (!awaitUnlessEnded([&] { return x_->attributes(&a) && a.map_state == IsViewable; }))
        return failed("the viewer's window was not mapped" + within, "the viewer ended before its window was mapped");
    if (testing::AssertionResult focused = focus(); !focused)
        return failed(focused.message(), focused.message());
    Image picture;
    // picture keeps the last capture, so a failure can save what was on the screen.
    if (!awaitUnlessEnded([&] { return !(picture = capture()).empty() && !allBlack(picture); }))
        return failed("the viewer's window stayed black for " + std::to_string(timeout.count()) + " ms" +
                          savePicture(picture, "never_drawn"),
                      "the viewer ended before it drew a picture");
    return testing::AssertionSuccess();
}

testing::AssertionResult ViewerWindow::focus()
{
    if (!x_->window)
        return testing::AssertionFailure() << "no viewer window attached";
    x_->resetErrors();
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(x_->display, &focused, &revert);
    if (focused == x_->window)
        return testing::AssertionSuccess();
    // Asked only when needed: each change of focus makes the viewer let go of the
    // pointer and take it again, which can turn the view.
    XRaiseWindow(x_->display, x_->window);
    XSetInputFocus(x_->display, x_->window, RevertToPointerRoot, CurrentTime);
    XSync(x_->display, False);
    // XSetInputFocus sends no reply, so the focus is read back to learn whether the window really
    // got it.
    XGetInputFocus(x_->display, &focused, &revert);
    if (lastXError != 0 || focused != x_->window)
        return testing::AssertionFailure() << "the viewer's window did not take the input focus (X error "
                                           << lastXError << ")";
    return testing::AssertionSuccess();
}

void ViewerWindow::press(KeySymbol key)
{
    // A faked key names no window and goes to whichever has the focus, so the viewer must have it
    // first.
    EXPECT_TRUE(focus());
    XTestFakeKeyEvent(x_->display, XKeysymToKeycode(x_->display, key), True, CurrentTime);
    // Sends the buffered request at once. Without this it could wait in Xlib's buffer while hold()
    // sleeps.
    XFlush(x_->display);
    x_->keysDown.push_back(key);
}

// Does not ask for the focus, so it also works once the viewer has ended, as in quitWithEscape.
void ViewerWindow::release(KeySymbol key)
{
    XTestFakeKeyEvent(x_->display, XKeysymToKeycode(x_->display, key), False, CurrentTime);
    XFlush(x_->display);
    auto& down = x_->keysDown;
    // Removes each entry for the key, so one release is enough after repeated presses.
    down.erase(std::remove(down.begin(), down.end(), key), down.end());
}

void ViewerWindow::hold(KeySymbol key, Milliseconds duration)
{
    press(key);
    sleepFor(duration);
    release(key);
}

testing::AssertionResult ViewerWindow::holdUntil(KeySymbol key, const std::function<bool()>& done,
                                                 Milliseconds timeout, const std::string& what)
{
    press(key);
    const bool reached = waitUntil(done, timeout);
    // Released before the result is looked at, so the key does not stay down after a timeout.
    release(key);
    // what completes the sentence, as in "holding w for 500 ms did not move the walker".
    if (!reached)
        return testing::AssertionFailure() << "holding " << XKeysymToString(key) << " for " << timeout.count()
                                           << " ms did not " << what;
    return testing::AssertionSuccess();
}

void ViewerWindow::movePointer(int dx, int dy, int step)
{
    EXPECT_TRUE(focus());
    // A step of 0 would never reduce dx and dy, and the loop would not end.
    step = std::max(step, 1);
    while (dx != 0 || dy != 0) {
        // Each axis advances by at most step until it is used up: dx 25, dy -10 and step 10 give
        // (10, -10), (10, 0) and (5, 0).
        const int sx = std::clamp(dx, -step, step);
        const int sy = std::clamp(dy, -step, step);
        XTestFakeRelativeMotionEvent(x_->display, sx, sy, CurrentTime);
        XFlush(x_->display);
        dx -= sx;
        dy -= sy;
        sleepFor(kPointerStepPause);
    }
}

void ViewerWindow::movePointerTo(int x, int y)
{
    EXPECT_TRUE(focus());
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    // The position is given within the window, but XTest wants screen coordinates. Asking each
    // time allows for a window that has moved.
    XTranslateCoordinates(x_->display, x_->window, DefaultRootWindow(x_->display), x, y, &rootX, &rootY, &child);
    // Screen -1 means the one the pointer is on.
    XTestFakeMotionEvent(x_->display, -1, rootX, rootY, CurrentTime);
    XFlush(x_->display);
    sleepFor(kPointerStepPause);
}

// Sends one half of a click. Buttons are not noted in keysDown, so the caller has to release what
// it pressed.
void ViewerWindow::button(unsigned number, bool down)
{
    EXPECT_TRUE(focus());
    XTestFakeButtonEvent(x_->display, number, down ? True : False, CurrentTime);
    XFlush(x_->display);
    sleepFor(kPointerStepPause);
}

// Asks the server on each call, so it shows a title the viewer has changed since attach().
std::string ViewerWindow::title()
{
    if (!x_->display || !x_->window)
        return "";
    return x_->nameOf(x_->window, XInternAtom(x_->display, "_NET_WM_NAME", False),
                      XInternAtom(x_->display, "UTF8_STRING", False));
}

// Takes screen coordinates and leaves the focus alone, so the pointer can be put outside the
// viewer's window.
void ViewerWindow::movePointerOnScreenTo(int x, int y)
{
    XTestFakeMotionEvent(x_->display, DefaultScreen(x_->display), x, y, CurrentTime);
    XSync(x_->display, False);
    sleepFor(kPointerStepPause);
}

void ViewerWindow::scroll(int clicks)
{
    EXPECT_TRUE(focus());
    // scroll(-3) sends three clicks of button 5; scroll(0) sends none, as the loop does not run.
    const unsigned button = clicks > 0 ? kScrollUpButton : kScrollDownButton;
    for (int i = 0; i < std::abs(clicks); ++i) {
        XTestFakeButtonEvent(x_->display, button, True, CurrentTime);
        XTestFakeButtonEvent(x_->display, button, False, CurrentTime);
        XFlush(x_->display);
        sleepFor(kScrollClickPause);
    }
}

// Follows the usual agreement between X clients and window managers: a window that lists
// WM_DELETE_WINDOW in WM_PROTOCOLS is asked to close by a message instead of being destroyed.
testing::AssertionResult ViewerWindow::closeAsWindowManager()
{
    if (!x_->window)
        return testing::AssertionFailure() << "no viewer window attached";
    const Atom protocols = XInternAtom(x_->display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(x_->display, "WM_DELETE_WINDOW", False);
    x_->resetErrors();
    Atom* taken = nullptr;
    int count = 0;
    bool takesDelete = false;
    if (XGetWMProtocols(x_->display, x_->window, &taken, &count)) {
        for (int i = 0; i < count; ++i)
            takesDelete = takesDelete || taken[i] == deleteWindow;
        XFree(taken);
    }
    if (!takesDelete)
        return testing::AssertionFailure() << "the window does not take WM_DELETE_WINDOW in its WM_PROTOCOLS";
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = x_->window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, here the viewer.
    const Status sent = XSendEvent(x_->display, x_->window, False, NoEventMask, &event);
    XSync(x_->display, False);
    // Success means that the request went out, not that the viewer has acted on it; the caller
    // still has to wait for its end.
    if (!sent || lastXError != 0)
        return testing::AssertionFailure() << "the close message was not sent (X error " << lastXError << ")";
    return testing::AssertionSuccess();
}

testing::AssertionResult ViewerWindow::resize(int width, int height, Milliseconds timeout)
{
    x_->resetErrors();
    XResizeWindow(x_->display, x_->window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(x_->display, False);
    XWindowAttributes a{};
    // The resize is only a request, which a window manager may change or delay, so the real size
    // is polled. The viewer may not yet have drawn at the new size when this returns.
    if (!waitUntil([&] { return x_->attributes(&a) && a.width == width && a.height == height; }, timeout))
        return testing::AssertionFailure() << "the window did not become " << width << " x " << height << " within "
                                           << timeout.count() << " ms (it is " << a.width << " x " << a.height << ")";
    return testing::AssertionSuccess();
}

testing::AssertionResult ViewerWindow::coverWithAnotherWindow(Milliseconds shown)
{
    XWindowAttributes viewer{};
    if (!x_->window || !x_->attributes(&viewer))
        return testing::AssertionFailure() << "no viewer window attached";
    const Window root = DefaultRootWindow(x_->display);
    Window child = 0;
    int x = 0;  // the viewer's window on the screen
    int y = 0;
    // Translates the window's corner to the screen, since the x and y among its attributes are
    // relative to its parent, which may be a window manager's frame.
    XTranslateCoordinates(x_->display, x_->window, root, 0, 0, &x, &y, &child);
    x_->resetErrors();
    // Has no border, so it matches the viewer's window exactly.
    const Window cover = XCreateSimpleWindow(x_->display, root, x, y, static_cast<unsigned>(viewer.width),
                                             static_cast<unsigned>(viewer.height), 0, 0, 0);
    XMapRaised(x_->display, cover);
    XSync(x_->display, False);
    XWindowAttributes a{};
    const auto coverShown = [&] {
        return XGetWindowAttributes(x_->display, cover, &a) && a.map_state == IsViewable;
    };
    const bool mapped = waitUntil(coverShown, kPictureTimeout);
    if (mapped) {
        // Done only once the cover is viewable, as X rejects the focus request before that. The
        // viewer thus loses the focus as well as being hidden.
        XSetInputFocus(x_->display, cover, RevertToPointerRoot, CurrentTime);
        XSync(x_->display, False);
        sleepFor(shown);
    }
    // Removed whether or not it was shown, so it cannot hide the viewer from later captures.
    XDestroyWindow(x_->display, cover);
    XSync(x_->display, False);
    if (!mapped || lastXError != 0)
        return testing::AssertionFailure() << "the covering window was not shown (X error " << lastXError << ")";
    return testing::AssertionSuccess();
}

testing::AssertionResult ViewerWindow::unmap()
{
    XUnmapWindow(x_->display, x_->window);
    XSync(x_->display, False);
    XWindowAttributes a{};
    if (!waitUntil([&] { return x_->attributes(&a) && a.map_state == IsUnmapped; }, kPictureTimeout))
        return testing::AssertionFailure() << "the window was not unmapped";
    return testing::AssertionSuccess();
}

testing::AssertionResult ViewerWindow::map(Milliseconds timeout)
{
    XMapWindow(x_->display, x_->window);
    XSync(x_->display, False);
    XWindowAttributes a{};
    if (!waitUntil([&] { return x_->attributes(&a) && a.map_state == IsViewable; }, timeout))
        return testing::AssertionFailure() << "the window was not mapped again within " << timeout.count() << " ms";
    // An unmapped window loses the focus, so it is given back here.
    return focus();
}

// Asks the server each time, so it follows resizes; 0 means the window could not be queried.
int ViewerWindow::width()
{
    XWindowAttributes a{};
    return x_->attributes(&a) ? a.width : 0;
}

int ViewerWindow::height()
{
    XWindowAttributes a{};
    return x_->attributes(&a) ? a.height : 0;
}

// Returns an empty Image when there is nothing to read, which the waiting methods take as "not
// yet".
Image ViewerWindow::capture()
{
    Image picture;
    XWindowAttributes a{};
    if (!x_->window || !x_->attributes(&a) || a.map_state != IsViewable)
        return picture;
    XImage* shot = XGetImage(x_->display, x_->window, 0, 0, static_cast<unsigned>(a.width),
                             static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    XSync(x_->display, False);
    // The window can disappear or change after its attributes were read; the failed request then
    // gives no image and a recorded error.
    if (!shot)
        return picture;
    picture.width = shot->width;
    picture.height = shot->height;
    // Three bytes per pixel without padding. The casts make the multiplication use size_t rather
    // than int.
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 3);

    // Position of a mask's lowest bit and its width, to scale any channel to 8 bits.
    auto shiftOf = [](unsigned long mask) {
        int s = 0;
        // The test for zero ends the loop for an empty mask. For 0xff00 it shifts eight times.
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++s;
        }
        return s;
    };
    auto channel = [](unsigned long pixel, unsigned long mask, int shift) {
        // top is the channel's largest value. With a 6-bit green mask of 0x7e0 the shift is 5 and
        // top is 63, so a field of 63 becomes 255 and one of 31 becomes 125.
        const unsigned long top = mask >> shift;
        return static_cast<std::uint8_t>(top ? ((pixel & mask) >> shift) * 255 / top : 0);
    };
    const int rs = shiftOf(shot->red_mask);
    const int gs = shiftOf(shot->green_mask);
    const int bs = shiftOf(shot->blue_mask);
    // The common layout is copied byte by byte, which avoids an XGetPixel call for each pixel;
    // other layouts go through the masks.
    const bool plain32 = shot->bits_per_pixel == 32 && shot->byte_order == LSBFirst && shot->red_mask == 0xff0000 &&
                         shot->green_mask == 0xff00 && shot->blue_mask == 0xff;
    std::uint8_t* out = picture.rgb.data();
    for (int y = 0; y < picture.height; ++y) {
        // Rows are found through bytes_per_line, since a row may be padded beyond its pixels.
        const auto* row = reinterpret_cast<const std::uint8_t*>(shot->data) +
                          static_cast<std::ptrdiff_t>(y) * shot->bytes_per_line;
        for (int x = 0; x < picture.width; ++x, out += 3) {
            if (plain32) {
                // With the lowest byte first, 0xRRGGBB lies in memory as blue, green, red and an
                // unused byte.
                out[0] = row[x * 4 + 2];
                out[1] = row[x * 4 + 1];
                out[2] = row[x * 4];
            } else {
                const unsigned long pixel = XGetPixel(shot, x, y);
                out[0] = channel(pixel, shot->red_mask, rs);
                out[1] = channel(pixel, shot->green_mask, gs);
                out[2] = channel(pixel, shot->blue_mask, bs);
            }
        }
    }
    // Frees the pixel data together with the structure; picture holds its own copy.
    XDestroyImage(shot);
    return picture;
}

testing::AssertionResult ViewerWindow::waitForPicture(const std::function<bool(const Image&)>& accept,
                                                      Milliseconds timeout, Image* last, const std::string& what)
{
    // accept never sees an empty picture. last must not be null: each try overwrites it, so after
    // a timeout it holds the final capture.
    if (!waitUntil([&] { return !(*last = capture()).empty() && accept(*last); }, timeout))
        return testing::AssertionFailure() << "the picture did not " << what << " within " << timeout.count() << " ms";
    return testing::AssertionSuccess();
}

testing::AssertionResult ViewerWindow::waitForSteadyPicture(Milliseconds timeout, Image* last, double maxChange,
                                                            Milliseconds interval)
{
    // Each question compares a new picture with the one taken interval earlier.
    Image before = capture();
    // Stands for a change of 100 % until a first comparison is made.
    double change = 1.0;
    const auto steady = [&] {
        *last = capture();
        // A fraction of the pixels: with 800 x 600 pixels and a maxChange of 0.001, up to 480 may
        // differ.
        change = fractionDiffering(before, *last);
        before = *last;
        return !last->empty() && change <= maxChange;
    };
    // Puts the first comparison a full interval after the first capture; waitUntil then uses the
    // same interval between its questions.
    sleepFor(interval);
    if (!waitUntil(steady, timeout, "a steady picture", interval))
        return testing::AssertionFailure() << "the picture kept changing for " << timeout.count()
                                           << " ms (last change: " << change * 100 << " % of the pixels in "
                                           << interval.count() << " ms)";
    return testing::AssertionSuccess();
}

ExitResult quitWithEscape(ViewerWindow& window, Viewer& viewer, Milliseconds timeout)
{
    // Taken before press(), so the time spent on getting the focus counts too.
    const auto pressed = Clock::now();
    window.press(XK_Escape);
    ExitResult result = viewer.waitForExit(timeout);
    // Replaces the measured time with the time since the key press, which endsOnEscape compares
    // with kQuitLimit.
    result.elapsed = std::chrono::duration_cast<Milliseconds>(Clock::now() - pressed);
    window.release(XK_Escape);
    return result;
}

testing::AssertionResult endsOnEscape(ViewerWindow& window, Viewer& viewer, ExitResult* result)
{
    ExitResult own;
    ExitResult& r = result ? *result : own;
    // Checked first, so that a viewer that ended by itself does not pass as one that obeyed
    // Escape.
    if (!viewer.running()) {
        r = viewer.waitForExit(Milliseconds(0));
        return testing::AssertionFailure() << "the viewer ended before Escape: " << describe(r);
    }
    r = quitWithEscape(window, viewer);
    if (r.timedOut)
        return testing::AssertionFailure() << "Escape did not end the viewer: " << describe(r);
    if (r.signalled || r.status != 0)
        return testing::AssertionFailure() << "Escape did not end the viewer with status 0: " << describe(r);
    // Checked last, so a slow end is reported only for a viewer that otherwise ended properly.
    if (r.elapsed > kQuitLimit)
        return testing::AssertionFailure() << "the viewer took more than " << kQuitLimit.count()
                                           << " ms to end after Escape: " << describe(r);
    return testing::AssertionSuccess();
}

void WindowTest::SetUp()
{
    // Each assertion stops the set-up at the first failure. The display comes first because its
    // message tells how to get one.
    ASSERT_TRUE(displayAvailable());
    ASSERT_TRUE(window_.ok());
    ASSERT_TRUE(layout_.complete());
}

void WindowTest::TearDown()
{
    // A test that started no viewer has nothing to end.
    if (!viewer_)
        return;
    ExitResult r;
    EXPECT_TRUE(endsOnEscape(window_, *viewer_, &r));
    // Runs after the viewer has ended, when its standard output is complete, and also when the
    // check above failed.
    checkOutput(r);
}

// Accepts whatever the viewer wrote.
void WindowTest::checkOutput(const ExitResult&) {}

// Looks at the variable without connecting; a display that is named but cannot be opened shows in
// ViewerWindow::ok().
testing::AssertionResult displayAvailable()
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return testing::AssertionFailure()
               << "DISPLAY is not set: this test opens the viewer's window and needs an X server "
                  "(scripts/test starts Xvfb; or run Xvfb yourself and export DISPLAY)";
    return testing::AssertionSuccess();
}

}  // namespace e2e
