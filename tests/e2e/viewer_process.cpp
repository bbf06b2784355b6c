/*
 * Turns a ViewerOptions into a running child process and reports how that process behaved. The
 * constructor settles the directory, the program and the preload list first and the environment
 * after them, because an unprivileged run replaces the paths with those of copies. It then hands
 * the result to a Process, which running(), outputSoFar(), waitForOutput() and waitForExit()
 * query. Trouble during preparation is recorded as a non-fatal test failure, since a constructor
 * has no result to return. windowTitleFor derives from the arguments the title by which
 * ViewerWindow::attach later finds the window.
 */
#include "viewer_process.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace fs = std::filesystem;

namespace e2e {

namespace {

// The viewer's environment: the test's own, without the display variables if asked,
// with preload (a space-separated list, may be empty) as LD_PRELOAD, and with the
// extra NAME=VALUE entries in place of the test's own values of those names.
std::vector<std::string> viewerEnvironment(DisplayMode display, const std::string& preload,
                                           const std::vector<std::string>& extra)
{
    // The comparison takes in the '=', so an extra PATH=/x (five characters compared) replaces the
    // test's PATH= entry but leaves PATHEXT= alone.
    const auto overridden = [&extra](const std::string& entry) {
        return std::any_of(extra.begin(), extra.end(), [&entry](const std::string& e) {
            const std::size_t name = e.find('=');
            return entry.compare(0, name + 1, e, 0, name + 1) == 0;
        });
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const bool isDisplay = entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0;
        // The inherited LD_PRELOAD is dropped in every case: preloadList has already merged its
        // entries into preload.
        if ((display == DisplayMode::none && isDisplay) || entry.rfind("LD_PRELOAD=", 0) == 0 || overridden(entry))
            continue;
        env.push_back(entry);
    }
    if (!preload.empty())
        env.push_back("LD_PRELOAD=" + preload);
    // The display filter above applies to inherited entries, so a DISPLAY given in extra reaches
    // the viewer even with DisplayMode::none.
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The libraries to preload: the options' own, then the test's LD_PRELOAD.
std::vector<std::string> preloadList(const ViewerOptions& options)
{
    std::vector<std::string> list = options.preload;
    if (const char* inherited = std::getenv("LD_PRELOAD")) {
        // The dynamic loader takes spaces and colons between the entries.
        std::string text = inherited;
        // With one separator left, the stream extraction below splits the list and skips empty
        // pieces: "a.so:b.so c.so" gives three entries.
        std::replace(text.begin(), text.end(), ':', ' ');
        std::istringstream entries(text);
        for (std::string entry; entries >> entry;)
            list.push_back(entry);
    }
    return list;
}

// Every directory of the layout traversable by everyone, every file that its owner
// may read readable by everyone.
void openToEveryone(const RunLayout& layout)
{
    std::error_code error;
    // The iterator yields what lies below the root but not the root itself, so the root is opened
    // separately.
    fs::permissions(layout.root(), fs::perms(0755), error);
    for (auto it = fs::recursive_directory_iterator(layout.root(), error); !error && it != fs::end(it);
         it.increment(error)) {
        // symlink_status does not follow links, so a link is neither a directory nor a regular
        // file here and its target keeps its mode. A file of mode 0600 becomes 0644, while one of
        // mode 0000 stays unreadable for the tests that need that.
        const fs::file_status status = it->symlink_status();
        if (fs::is_directory(status))
            fs::permissions(it->path(), fs::perms(0755), error);
        else if (fs::is_regular_file(status) && (status.permissions() & fs::perms::owner_read) != fs::perms::none)
            fs::permissions(it->path(), fs::perms::group_read | fs::perms::others_read, fs::perm_options::add, error);
        if (error)
            ADD_FAILURE() << "cannot open " << it->path() << " to everyone: " << error.message();
    }
}

// A copy of a program file in the layout's program/ directory, open to everyone.
std::string copyIntoLayout(const RunLayout& layout, const std::string& from)
{
    layout.makeDirectory("program");
    const std::string to = layout.path("program/" + fs::path(from).filename().string());
    std::error_code error;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (error)
        ADD_FAILURE() << "cannot copy " << from << " into the layout: " << error.message();
    // Set explicitly, so that the unprivileged user can read and execute the copy whatever mode
    // the source had.
    fs::permissions(to, fs::perms(0755), error);
    return to;
}


// A text with its control characters made visible, for failure messages.
std::string quoted(const std::string& text)
{
    std::string q = "\"";
    for (char c : text) {
        // The escape is followed by a real line break and an indent, so output of several lines
        // stays readable in the message.
        if (c == '\n')
            q += "\\n\n  ";
        else if (c == '"')
            q += "\\\"";
        else
            q += c;
    }
    return q + "\"";
}

}  // namespace

std::string viewerBinary() { return SECTORWALK_VIEWER; }

// Builds the options in place and delegates, so that one constructor holds the whole start-up
// sequence; the other options keep their defaults.
Viewer::Viewer(const RunLayout& layout, DisplayMode display, const std::string& binary)
    : Viewer(layout, [&] {
          ViewerOptions options;
          options.display = display;
          options.binary = binary;
          return options;
      }())
{
}

std::string windowTitleFor(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return "testing open gl";
    // The map is the one word that is neither an option nor an option's value.
    const std::vector<std::string> taking = {"--data", "--start", "--screenshot", "--frames"};
    std::string map = "map.txt";  // the shipped level, when no map is named
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        // Skips the option's value too. With --frames 3 maps/a.txt, the 3 is passed over and the
        // title starts with a.txt. An option that takes a value must be in the list above, or its
        // value is taken for the map. If several words qualify, the last one wins.
        if (std::find(taking.begin(), taking.end(), word) != taking.end())
            ++i;
        else if (word.rfind("-", 0) != 0)
            map = word;
    }
    return fs::path(map).filename().string() + " \u2014 sectorwalk";
}

Viewer::Viewer(const RunLayout& layout, const ViewerOptions& options)
    : windowTitle_(options.windowTitle.empty() ? windowTitleFor(options.arguments) : options.windowTitle)
{
    ProcessOptions process;
    process.directory = layout.runDir();
    if (!options.directory.empty())
        process.directory =
            fs::path(options.directory).is_absolute() ? options.directory : layout.path(options.directory);

    // Only root can switch to another user, so without root the request falls back to the tester.
    process.unprivileged = options.user == ViewerUser::unprivileged && ::geteuid() == 0;
    process.program = options.binary;
    std::vector<std::string> libraries = preloadList(options);
    // The copies come before openToEveryone, so that its walk covers program/ as well, and before
    // the environment is built, so that LD_PRELOAD names the copies.
    if (process.unprivileged) {
        process.program = copyIntoLayout(layout, process.program);
        for (std::string& library : libraries)
            library = copyIntoLayout(layout, library);
        openToEveryone(layout);
    }
    std::string preload;
    for (const std::string& library : libraries)
        preload += (preload.empty() ? "" : " ") + library;
    process.environment = viewerEnvironment(options.display, preload, options.environment);
    process.arguments = options.arguments;
    process.fileSizeLimit = options.fileSizeLimit;

    process_ = std::make_unique<Process>(process);
    if (!process_->problem().empty())
        ADD_FAILURE() << process_->problem();
}

Viewer::~Viewer() = default;

bool Viewer::running() { return process_->running(); }

bool Viewer::keepsRunningFor(Milliseconds duration)
{
    // waitUntil returns true when the process has ended within duration, hence the negation.
    return !waitUntil([this] { return !running(); }, duration);
}

std::string Viewer::outputSoFar() const { return process_->outputSoFar(); }

testing::AssertionResult Viewer::waitForOutput(const std::string& text, Milliseconds timeout,
                                               std::size_t from) const
{
    // One snapshot serves both checks. Requiring size() > from means that even an empty text needs
    // new output: find would otherwise report an empty string at the very end.
    const auto holds = [&] {
        const std::string out = outputSoFar();
        return out.size() > from && out.find(text, from) != std::string::npos;
    };
    if (waitUntil(holds, timeout, "the output"))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "no \"" << text << "\" in the viewer's output within "
                                       << timeout.count() << " ms; it wrote:\n" << outputSoFar().substr(from);
}

ExitResult Viewer::waitForExit(Milliseconds timeout) { return process_->waitForExit(timeout); }

ExitResult runViewer(const RunLayout& layout, const ViewerOptions& options, Milliseconds timeout)
{
    Viewer viewer(layout, options);
    return viewer.waitForExit(timeout);
}

ExitResult runViewer(const RunLayout& layout, DisplayMode display, Milliseconds timeout, const std::string& binary)
{
    Viewer viewer(layout, display, binary);
    return viewer.waitForExit(timeout);
}

std::string describe(const ExitResult& result)
{
    std::ostringstream s;
    // The order matters: a viewer killed for running out of time is reported as late, not as a
    // crash, and the status is looked at only when no signal ended the process.
    if (result.timedOut)
        s << "the viewer did not end in time and was killed";
    else if (result.signalled)
        s << "the viewer was killed by signal " << result.signal << " (" << strsignal(result.signal) << ")";
    else if (result.status == kCannotRunStatus)
        s << "the viewer binary could not be started";
    else if (result.status == kCannotEnterDirectoryStatus)
        s << "the viewer's directory could not be entered";
    else if (result.status == kCannotChangeUserStatus)
        s << "the viewer could not be started as user " << kUnprivilegedUser;
    else
        s << "the viewer exited with status " << result.status;
    s << " after " << result.elapsed.count() << " ms\n  stdout: " << quoted(result.out)
      << "\n  stderr: " << quoted(result.err);
    return s.str();
}

}  // namespace e2e
