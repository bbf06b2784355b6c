// The viewer process: the real viewer binary (or another program, such as the
// installer or a script), started in a run layout (or another directory, with
// arguments, a preloaded library or as an unprivileged user: ViewerOptions) with
// its standard output and standard error captured, through support/process.h.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_layout.h"
#include "support/process.h"
#include "time_limits.h"

namespace e2e {

enum class DisplayMode {
    inherit,  // the test's own environment, DISPLAY included
    none,     // the test's environment without DISPLAY and WAYLAND_DISPLAY
};

// How the viewer ended and what it wrote (the GL and window libraries may talk on
// standard error).
using ::ExitResult;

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
using ::kCannotChangeUserStatus;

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
    // A file-size limit in bytes, SIGXFSZ left at its default (ProcessOptions).
    std::optional<rlim_t> fileSizeLimit;
    std::string binary = viewerBinary();
    // The title its window is found by (ViewerWindow::attach). Empty: the viewer's
    // own, worked out from the arguments by windowTitleFor.
    std::string windowTitle;
};

// The title of the viewer's window for these arguments: "testing open gl" with
// none; else the file name of the map (the one word that is neither an option nor
// an option's value; map.txt when there is none) followed by " — sectorwalk".
std::string windowTitleFor(const std::vector<std::string>& arguments);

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

    bool started() const { return process_ && process_->started(); }
    // The title its window is found by.
    const std::string& windowTitle() const { return windowTitle_; }
    pid_t pid() const { return process_ ? process_->pid() : -1; }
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
    std::unique_ptr<Process> process_;
    std::string windowTitle_;
};

// Start the viewer and wait for it to end by itself (the start-up failures).
ExitResult runViewer(const RunLayout& layout, const ViewerOptions& options = {}, Milliseconds timeout = kStartTimeout);
ExitResult runViewer(const RunLayout& layout, DisplayMode display, Milliseconds timeout = kStartTimeout,
                     const std::string& binary = viewerBinary());

}  // namespace e2e
