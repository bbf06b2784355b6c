// End-to-end test machinery: the run layout, the viewer process, pictures and the
// X11 driver of the viewer's window.
#include "viewer_harness.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <unordered_set>

#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

// Xlib last: its macros (None, Bool, Status, True) would clash with C++ headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// Runs the viewer as a child process inside a throwaway directory and drives its X11 window with
// synthetic input, so that tests can judge its exit, its output and its pictures. A RunLayout
// supplies the files, a Viewer forks the program and collects its two output streams on a reader
// thread, and a ViewerWindow finds the window by process id and title. The window must be attached
// before input is sent or pictures are taken. Waiting is done by polling through waitUntil, and X
// protocol errors land in one process-wide variable that is cleared before the requests it is
// meant to judge. WindowTest joins the parts and ends its viewer with Escape.
extern char** environ;

namespace fs = std::filesystem;

namespace e2e {

// These paths are relative and serve twice: RunLayout reads them below the source directory and
// writes them under the same names in the layout.
const char* const kMapFile = "map.txt";
const char* const kVertexShaderFile = "vertexshader.glsl";
const char* const kFragmentShaderFile = "fragmentshader.glsl";
const char* const kMapTextureFile = "sources/textures/brks_y.png";
const char* const kBallTextureFile = "sources/textures/w65b_2.png";

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kWindowTitle = "testing open gl";
// Pauses between synthetic events let the viewer handle them in separate rounds instead of finding
// them all queued at once.
constexpr Milliseconds kPointerStepPause{15}; // between two pointer steps
constexpr Milliseconds kScrollClickPause{30}; // between two clicks of the wheel
// X11 has no wheel event in the core protocol; a wheel click arrives as a press and release of
// button 4 or 5.
constexpr unsigned kScrollUpButton = 4;
constexpr unsigned kScrollDownButton = 5;

constexpr uid_t kUnprivilegedUser = 65534;   // nobody
constexpr gid_t kUnprivilegedGroup = 65534;  // nogroup

void sleepFor(Milliseconds d) { std::this_thread::sleep_for(d); }

}  // namespace

// Polls done until it holds or the time is up. The question is put at least once, so a timeout of
// 0 means a single check. With a timeout of 100 ms and an interval of 30 ms, and done itself
// quick, it is asked at about 0, 30, 60, 90 and 120 ms, and the answer at 120 still counts. The
// call can therefore last longer than the timeout by one interval and the time done takes.
testing::AssertionResult waitUntil(const std::function<bool()>& done, Milliseconds timeout, const std::string& what,
                                   Milliseconds interval)
{
    // A steady clock keeps the deadline right even if the system time is set during the wait.
    const auto deadline = Clock::now() + timeout;
    while (true) {
        // The deadline is read before the question, so a true answer given at the
        // deadline still counts.
        const bool late = Clock::now() >= deadline;
        if (done())
            return testing::AssertionSuccess();
        if (late)
            return testing::AssertionFailure() << "waited " << timeout.count() << " ms for " << what << " in vain";
        sleepFor(interval);
    }
}

// ---------------------------------------------------------------------------
// Run layout

RunLayout::RunLayout()
{
    std::string pattern = (fs::temp_directory_path() / "sectorwalk-e2e-XXXXXX").string();
    // mkdtemp replaces the X characters inside pattern itself, which is why the string has to be
    // writable and is stored as the root only afterwards. The new directory is open to its owner
    // alone; openToEveryone widens that when the viewer runs as another user.
    if (!mkdtemp(pattern.data())) {
        ADD_FAILURE() << "cannot make a temporary directory: " << std::strerror(errno);
        return;
    }
    root_ = pattern;
    fs::create_directories(runDir());
    for (const char* file : {kMapFile, kVertexShaderFile, kFragmentShaderFile, kMapTextureFile, kBallTextureFile}) {
        const fs::path from = fs::path(SECTORWALK_SOURCE_DIR) / file;
        if (!fs::is_regular_file(from)) {
            // A missing file is only noted here, because a constructor cannot return a failure;
            // complete() reports it to the test.
            missing_.push_back(file);
            continue;
        }
        const fs::path to = path(file);
        // Some of the names have directories in them, such as the textures, and copy_file does not
        // create the parents of its target.
        fs::create_directories(to.parent_path());
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    }
}

RunLayout::~RunLayout()
{
    // The root stays empty when no directory could be made, and then there is nothing to delete.
    if (root_.empty())
        return;
    // The error code overload keeps remove_all from throwing out of a destructor; a leftover
    // temporary directory does not fail the test.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

// Names only the first missing file, in the order in which the constructor tried to copy them.
testing::AssertionResult RunLayout::complete() const
{
    if (missing_.empty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the source tree lacks " << missing_.front();
}

// Replaces the whole file if it exists and creates its parent directories if they do not. Binary
// mode keeps the bytes as given.
void RunLayout::writeFile(const std::string& relative, const std::string& contents) const
{
    const fs::path to = path(relative);
    fs::create_directories(to.parent_path());
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out)
        ADD_FAILURE() << "cannot write " << to;
}

void RunLayout::remove(const std::string& relative) const
{
    std::error_code error;
    // Works for files and for whole directory trees. A path that does not exist is no error for
    // remove_all, so removing twice is harmless.
    fs::remove_all(path(relative), error);
    if (error)
        ADD_FAILURE() << "cannot remove " << path(relative) << ": " << error.message();
}

void RunLayout::makeDirectory(const std::string& relative) const { fs::create_directories(path(relative)); }

// ---------------------------------------------------------------------------
// The viewer process

// The reader of the viewer's two output pipes, on its own thread, so that a
// viewer that writes much never blocks on a full pipe.
struct Viewer::Capture {
    int outFd = -1;
    int errFd = -1;
    // Guards out and err, which the reader appends to while the test thread may be copying them.
    std::mutex mutex;
    std::string out;
    std::string err;
    std::thread reader;

    void start()
    {
        // Both descriptors must be set before this, since run() copies them into its poll set once
        // at the start.
        reader = std::thread([this] { run(); });
    }

    // Reads both pipes until each has reached its end, then returns. The end comes only when no
    // process holds the write end any more, so the loop normally outlives the viewer by just the
    // time needed to drain what is left in the pipes.
    void run()
    {
        pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        std::string* sinks[2] = {&out, &err};
        int open = 2;
        while (open > 0) {
            // A timeout of -1 waits without limit: the thread has no stop flag and is ended by the
            // closing of the pipes.
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            for (int i = 0; i < 2; ++i) {
                // POLLHUP may be set while data is still in the pipe, so a hang-up also leads to a
                // read; only a read that returns 0 marks the end.
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                char buffer[4096];
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    // The lock covers only the append, not the read, so outputSoFar() never waits
                    // for a viewer that is silent.
                    std::lock_guard<std::mutex> lock(mutex);
                    sinks[i]->append(buffer, static_cast<std::size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    ::close(fds[i].fd);
                    // poll ignores entries with a negative descriptor, so the finished pipe drops
                    // out while the other is still watched.
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
    }

    // Waits for the reader to drain both pipes. The viewer has to be gone by then, or the join
    // would wait for it. Calling this twice is fine, as is calling it when the reader was never
    // started, because joinable() is then false.
    void finish()
    {
        if (reader.joinable())
            reader.join();
    }
};

namespace {

// The viewer's environment: the test's own, without the display variables if asked,
// with preload (a space-separated list, may be empty) as LD_PRELOAD, and with the
// extra NAME=VALUE entries in place of the test's own values of those names.
std::vector<std::string> viewerEnvironment(DisplayMode display, const std::string& preload,
                                           const std::vector<std::string>& extra)
{
    const auto overridden = [&extra](const std::string& entry) {
        return std::any_of(extra.begin(), extra.end(), [&entry](const std::string& e) {
            const std::size_t name = e.find('=');
            // The comparison includes the equals sign, so an extra entry FOO=1 has name 3 and
            // compares the four characters "FOO=". It replaces the test's own FOO=2 but leaves
            // FOOBAR=2 alone.
            return entry.compare(0, name + 1, e, 0, name + 1) == 0;
        });
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const bool isDisplay = entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0;
        // The inherited LD_PRELOAD is dropped in every case, because preloadList has already
        // merged its entries into preload; keeping it would put the name into the environment
        // twice.
        if ((display == DisplayMode::none && isDisplay) || entry.rfind("LD_PRELOAD=", 0) == 0 || overridden(entry))
            continue;
        env.push_back(entry);
    }
    if (!preload.empty())
        env.push_back("LD_PRELOAD=" + preload);
    // The extra entries come last and are not filtered, so a test can pass a DISPLAY of its own
    // even with DisplayMode::none.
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
        std::replace(text.begin(), text.end(), ':', ' ');
        std::istringstream entries(text);
        // Extraction skips runs of blanks, so doubled separators give no empty entries.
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
    // The iterator visits only what lies below the root, so the root itself needs its own call.
    fs::permissions(layout.root(), fs::perms(0755), error);
    for (auto it = fs::recursive_directory_iterator(layout.root(), error); !error && it != fs::end(it);
         it.increment(error)) {
        // The status of the link itself is used, not that of its target, so a symbolic link in the
        // layout cannot cause permissions to be changed somewhere else.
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
    // Sets the mode explicitly, so that the copy can be read and executed by any user whatever the
    // mode of the original.
    fs::permissions(to, fs::perms(0755), error);
    return to;
}

}  // namespace

std::string viewerBinary() { return SECTORWALK_VIEWER; }

// Packs the separate arguments into ViewerOptions and hands over to the other constructor, so
// there is one place that starts a process.
Viewer::Viewer(const RunLayout& layout, DisplayMode display, const std::string& binary)
    : Viewer(layout, [&] {
          ViewerOptions options;
          options.display = display;
          options.binary = binary;
          return options;
      }())
{
}

// Prepares everything that allocates memory before the fork, then starts the child with its output
// going to two pipes. On failure it records a test failure and leaves an object whose started()
// has to be asked, since no exception is thrown.
Viewer::Viewer(const RunLayout& layout, const ViewerOptions& options) : capture_(std::make_unique<Capture>())
{
    // An empty directory option means the layout's run directory, a relative one is taken within
    // the layout and an absolute one is used as it is.
    std::string directory = layout.runDir();
    if (!options.directory.empty())
        directory = fs::path(options.directory).is_absolute() ? options.directory : layout.path(options.directory);

    // Only root can change its user. A test that does not run as root is already unprivileged, so
    // the viewer is then started as the same user and nothing is copied.
    const bool dropRoot = options.user == ViewerUser::unprivileged && ::geteuid() == 0;
    std::string binary = options.binary;
    std::vector<std::string> libraries = preloadList(options);
    if (dropRoot) {
        binary = copyIntoLayout(layout, binary);
        for (std::string& library : libraries)
            library = copyIntoLayout(layout, library);
        // Comes after the copies, so that the program directory they create is opened as well.
        openToEveryone(layout);
    }
    std::string preload;
    // Joins with single spaces, a separator the loader accepts; with no libraries the string stays
    // empty and LD_PRELOAD is not set at all.
    for (const std::string& library : libraries)
        preload += (preload.empty() ? "" : " ") + library;

    std::vector<std::string> env = viewerEnvironment(options.display, preload, options.environment);
    // execve takes arrays of char pointers ended by a null pointer. The pointers lead into the
    // strings of env, so env must not be changed or destroyed before the child has called execve;
    // the same holds for args and argv below.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {binary};
    args.insert(args.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int outPipe[2];
    int errPipe[2];
    // Close-on-exec keeps the pipe ends out of any program started from the test. Without it
    // another child could hold a write end open and the reader would never see the end of the
    // output. The copies that dup2 makes for stdout and stderr do not carry the flag, so the
    // viewer keeps those two.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return;
    }
    // The child gets only a copy of the calling thread, so locks held by other threads at this
    // moment stay locked in it forever. That is why the strings and arrays are built beforehand.
    pid_ = ::fork();
    if (pid_ == 0) {
        // The child: only async-signal-safe calls until exec. Root is given up for
        // good, groups first, so nothing of it is left to the viewer.
        if (dropRoot && (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedGroup) != 0 ||
                         ::setuid(kUnprivilegedUser) != 0 || ::geteuid() != kUnprivilegedUser))
            ::_exit(kCannotChangeUserStatus);
        // Entered after the change of user, so the directory must be reachable for the user the
        // viewer runs as. The exit statuses 126 and 127 are turned back into words by describe().
        if (::chdir(directory.c_str()) != 0)
            ::_exit(126);
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        ::execve(binary.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // The parent has closed its write ends just above, in the failure case too. If it kept them,
    // the reader would never reach the end of the pipes, even after the viewer's death.
    if (pid_ < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return;
    }
    // From here on the reader owns both read ends and closes them itself.
    capture_->outFd = outPipe[0];
    capture_->errFd = errPipe[0];
    capture_->start();
}

// Kills a viewer that still runs, so that no test leaves a process behind. The kill must come
// before finish(), which waits for the pipes to close.
Viewer::~Viewer()
{
    if (started() && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &waitStatus_, 0);
        reaped_ = true;
    }
    capture_->finish();
}

// Asks without blocking whether the child has ended and collects its status if so. The first call
// after the end stores the status for waitForExit.
bool Viewer::running()
{
    // Once the child has been collected its process id may be given to another process, so neither
    // waitpid nor kill may use it again; reaped_ guards that.
    if (!started() || reaped_)
        return false;
    const pid_t r = ::waitpid(pid_, &waitStatus_, WNOHANG);
    // ECHILD means there is no such child left to wait for, which also counts as ended.
    if (r == pid_ || (r < 0 && errno == ECHILD))
        reaped_ = true;
    return !reaped_;
}

// Succeeds when the wait for the viewer's end fails. It therefore takes the whole duration on
// success and returns early only if the viewer ends.
bool Viewer::keepsRunningFor(Milliseconds duration)
{
    return !waitUntil([this] { return !running(); }, duration);
}

// Returns a copy taken under the lock, since the reader may append at any moment. Holds only
// standard output, not standard error.
std::string Viewer::outputSoFar() const
{
    std::lock_guard<std::mutex> lock(capture_->mutex);
    return capture_->out;
}

// Searches standard output from the offset from onwards, so a test can note the size of the
// output, act, and then wait for text that was written later. A match has to begin at or after
// that offset.
testing::AssertionResult Viewer::waitForOutput(const std::string& text, Milliseconds timeout,
                                               std::size_t from) const
{
    const auto holds = [&] {
        const std::string out = outputSoFar();
        return out.size() > from && out.find(text, from) != std::string::npos;
    };
    if (waitUntil(holds, timeout, "the output"))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "no \"" << text << "\" in the viewer's output within "
                                       << timeout.count() << " ms; it wrote:\n" << outputSoFar().substr(from);
}

// Waits for the viewer's end and kills it when the time is up, so after this call it is gone in
// either case. A timeout of 0 gives the state at once: how it ended if it has, or timedOut after
// the kill.
ExitResult Viewer::waitForExit(Milliseconds timeout)
{
    ExitResult result;
    const auto start = Clock::now();
    // The short interval keeps the measured time close to the real end of the process, off by a
    // few milliseconds at most on an idle machine.
    if (!waitUntil([this] { return !running(); }, timeout, "the viewer to end", Milliseconds(2))) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &waitStatus_, 0);
        reaped_ = true;
        result.timedOut = true;
    }
    // Taken before finish(), so the time to drain the pipes is not counted as running time.
    result.elapsed = std::chrono::duration_cast<Milliseconds>(Clock::now() - start);
    // Joining the reader first makes out and err complete; read earlier, they could lack the last
    // lines.
    capture_->finish();
    {
        std::lock_guard<std::mutex> lock(capture_->mutex);
        result.out = capture_->out;
        result.err = capture_->err;
    }
    if (!started())
        return result;
    // After a timeout the wait status describes the kill sent here, not the viewer's own
    // behaviour, so status and signal are left at their defaults.
    if (!result.timedOut && WIFEXITED(waitStatus_))
        result.status = WEXITSTATUS(waitStatus_);
    if (!result.timedOut && WIFSIGNALED(waitStatus_)) {
        result.signalled = true;
        result.signal = WTERMSIG(waitStatus_);
    }
    return result;
}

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

namespace {

// A text with its control characters made visible, for failure messages.
std::string quoted(const std::string& text)
{
    std::string q = "\"";
    for (char c : text) {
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

std::string describe(const ExitResult& result)
{
    std::ostringstream s;
    // The timeout comes first because the other fields say nothing useful then, and a signal comes
    // before the status because a killed process has none.
    if (result.timedOut)
        s << "the viewer did not end in time and was killed";
    else if (result.signalled)
        s << "the viewer was killed by signal " << result.signal << " (" << strsignal(result.signal) << ")";
    else if (result.status == 127)
        s << "the viewer binary could not be started";
    else if (result.status == 126)
        s << "the viewer's directory could not be entered";
    else if (result.status == kCannotChangeUserStatus)
        s << "the viewer could not be started as user " << kUnprivilegedUser;
    else
        s << "the viewer exited with status " << result.status;
    s << " after " << result.elapsed.count() << " ms\n  stdout: " << quoted(result.out)
      << "\n  stderr: " << quoted(result.err);
    return s.str();
}

// ---------------------------------------------------------------------------
// Pictures

Rgb Image::at(int x, int y) const
{
    // Pixels lie row by row, three bytes each, without padding. In an image 4 wide, pixel (1, 2)
    // starts at (2 * 4 + 1) * 3 = 27. The coordinates are not checked, so the caller must keep
    // them inside the image.
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

// Cuts out the part of the rectangle that lies inside the image. With a width of 100, x = -10 and
// w = 30 give columns 0 to 19, so the result is 20 wide and not shifted to 30. A rectangle wholly
// outside gives a picture without pixels.
Image Image::crop(int x, int y, int w, int h) const
{
    const int x0 = std::clamp(x, 0, width);
    const int y0 = std::clamp(y, 0, height);
    // The lower bound is x0, not 0, so the width cannot turn negative even if w is.
    const int x1 = std::clamp(x + w, x0, width);
    const int y1 = std::clamp(y + h, y0, height);
    Image part;
    part.width = x1 - x0;
    part.height = y1 - y0;
    part.rgb.reserve(static_cast<std::size_t>(part.width) * static_cast<std::size_t>(part.height) * 3);
    for (int row = y0; row < y1; ++row) {
        const auto begin = rgb.begin() + (static_cast<std::ptrdiff_t>(row) * width + x0) * 3;
        part.rgb.insert(part.rgb.end(), begin, begin + static_cast<std::ptrdiff_t>(part.width) * 3);
    }
    return part;
}

// The tolerance applies to each channel by itself, so a colour may be off by that much in all
// three at once.
bool near(Rgb a, Rgb b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

double fractionNear(const Image& image, Rgb colour, int tolerance)
{
    if (image.empty())
        return 0.0;
    std::size_t count = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            count += near(image.at(x, y), colour, tolerance);
    return static_cast<double>(count) / (static_cast<double>(image.width) * image.height);
}

double fractionDiffering(const Image& a, const Image& b, int tolerance)
{
    // Pictures of different sizes count as wholly different, so a window that is just being
    // resized is never taken for unchanged.
    if (a.width != b.width || a.height != b.height)
        return 1.0;
    if (a.empty())
        return 0.0;
    std::size_t count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            count += !near(a.at(x, y), b.at(x, y), tolerance);
    return static_cast<double>(count) / (static_cast<double>(a.width) * a.height);
}

// Gives for each column the share of pixels that are not near colour, so colour is the background
// and the result shows where something stands before it. In a picture 100 high, a column with 25
// other pixels gives 0.25.
std::vector<double> columnCoverage(const Image& image, Rgb colour, int tolerance)
{
    std::vector<double> coverage(static_cast<std::size_t>(std::max(image.width, 0)), 0.0);
    for (int x = 0; x < image.width; ++x) {
        int covered = 0;
        for (int y = 0; y < image.height; ++y)
            covered += !near(image.at(x, y), colour, tolerance);
        coverage[static_cast<std::size_t>(x)] = static_cast<double>(covered) / image.height;
    }
    return coverage;
}

std::size_t distinctColours(const Image& image)
{
    std::unordered_set<std::uint32_t> colours;
    // Packs the three channels into one number, one byte each, so that a plain integer set can
    // hold the colours.
    for (std::size_t i = 0; i + 2 < image.rgb.size(); i += 3)
        colours.insert(static_cast<std::uint32_t>(image.rgb[i]) << 16 | static_cast<std::uint32_t>(image.rgb[i + 1]) << 8 |
                       image.rgb[i + 2]);
    return colours.size();
}

bool allBlack(const Image& image)
{
    // Holds for an empty image too, since there is no pixel to contradict it; callers that care
    // ask empty() first.
    return std::all_of(image.rgb.begin(), image.rgb.end(), [](std::uint8_t c) { return c == 0; });
}

// Measures a cross, not an area: it walks left and right along row y and up and down along column
// x until the colour stops. If columns 3 to 7 of the row have the colour and x is 5, left is 3 and
// right is 7, both ends included. A gap ends the walk even if the colour returns behind it.
bool runThrough(const Image& image, int x, int y, Rgb colour, Run* run, int tolerance)
{
    *run = Run{};
    if (x < 0 || y < 0 || x >= image.width || y >= image.height || !near(image.at(x, y), colour, tolerance)) {
        run->right = -1;  // width() and height() 0
        run->bottom = -1;
        return false;
    }
    run->left = run->right = x;
    run->top = run->bottom = y;
    while (run->left > 0 && near(image.at(run->left - 1, y), colour, tolerance))
        --run->left;
    while (run->right + 1 < image.width && near(image.at(run->right + 1, y), colour, tolerance))
        ++run->right;
    while (run->top > 0 && near(image.at(x, run->top - 1), colour, tolerance))
        --run->top;
    while (run->bottom + 1 < image.height && near(image.at(x, run->bottom + 1), colour, tolerance))
        ++run->bottom;
    return true;
}

bool writePng(const Image& image, const std::string& path)
{
    if (image.empty())
        return false;
    return stbi_write_png(path.c_str(), image.width, image.height, 3, image.rgb.data(), image.width * 3) != 0;
}

Image readPng(const std::string& path)
{
    Image image;
    int channels = 0;
    // The last argument asks for three channels whatever the file holds, so the buffer always fits
    // the layout of Image; channels only receives what the file had.
    stbi_uc* pixels = stbi_load(path.c_str(), &image.width, &image.height, &channels, 3);
    if (!pixels)
        return Image{};
    image.rgb.assign(pixels, pixels + static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3);
    stbi_image_free(pixels);
    return image;
}

// Returns text to be appended to a failure message, whether or not a picture could be saved, so
// callers need no case for failure.
std::string savePicture(const Image& image, const std::string& name)
{
    std::string stem = name;
    if (const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info())
        stem = std::string(test->test_suite_name()) + "." + test->name() + "." + name;
    // Parameterised tests have slashes in their names, which would be taken for directories.
    // "Walk.Turns/0.end" becomes "Walk.Turns_0.end".
    for (char& c : stem)
        if (c == '/')
            c = '_';
    std::error_code ignored;
    fs::create_directories(SECTORWALK_E2E_PICTURES, ignored);
    const std::string path = std::string(SECTORWALK_E2E_PICTURES) + "/" + stem + ".png";
    if (image.empty())
        return "\n  (no picture: the window could not be read)";
    if (!writePng(image, path))
        return "\n  (the picture could not be written to " + path + ")";
    return "\n  picture (" + std::to_string(image.width) + " x " + std::to_string(image.height) + "): " + path;
}

// ---------------------------------------------------------------------------
// The viewer's window on the X server

namespace {

// The last X protocol error; Xlib's default handler would end the test process.
int lastXError = 0;

int recordXError(Display*, XErrorEvent* event)
{
    lastXError = event->error_code;
    return 0;
}

}  // namespace

struct ViewerWindow::Connection {
    Display* display = nullptr;
    Window window = 0;
    std::string problem;  // why the display cannot be used
    // Keys pressed but not yet released. The server keeps a synthetic key down until it is told
    // otherwise, so the destructor needs this list.
    std::vector<KeySymbol> keysDown;

    // Clear the error record, so a following sync tells whether a request failed.
    void resetErrors()
    {
        // X reports errors late, when the replies are read. The sync brings in those of earlier
        // requests first, so that they are wiped here and not blamed on the next one.
        XSync(display, False);
        lastXError = 0;
    }

    // False also when the window no longer exists: the request then fails with an error that the
    // handler records instead of ending the test.
    bool attributes(XWindowAttributes* a)
    {
        resetErrors();
        const Status ok = XGetWindowAttributes(display, window, a);
        XSync(display, False);
        return ok && lastXError == 0;
    }

    // Process id that the window claims in the given property, or 0 if it has none of the expected
    // form.
    unsigned long pidOf(Window w, Atom pidAtom)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        unsigned long pid = 0;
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
        // The length counts units of four bytes, so up to 1024 bytes of the title are read.
        if (XGetWindowProperty(display, w, nameAtom, 0, 256, False, utf8Atom, &type, &format, &count, &after, &data) ==
                Success &&
            data && format == 8)
            name.assign(reinterpret_cast<char*>(data), count);
        if (data)
            XFree(data);
        // Falls back to the older WM_NAME property if the UTF-8 one is missing or empty.
        if (name.empty()) {
            char* fetched = nullptr;
            if (XFetchName(display, w, &fetched) && fetched) {
                name = fetched;
                XFree(fetched);
            }
        }
        return name;
    }

    // The top-level window of process pid with the viewer's title, searching the
    // children of the root (and their children, in case a window manager runs).
    Window find(pid_t pid, const std::string& title)
    {
        const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
        const Atom nameAtom = XInternAtom(display, "_NET_WM_NAME", False);
        const Atom utf8Atom = XInternAtom(display, "UTF8_STRING", False);
        resetErrors();
        std::vector<Window> level = {DefaultRootWindow(display)};
        // The first round looks at the children of the root, the second at their children, where a
        // window manager's frame would hold the viewer's window.
        for (int depth = 0; depth < 2; ++depth) {
            std::vector<Window> next;
            for (Window parent : level) {
                Window root = 0;
                Window up = 0;
                Window* children = nullptr;
                unsigned count = 0;
                // A window may vanish between being listed and being asked; it is then skipped,
                // and the recorded error is harmless.
                if (!XQueryTree(display, parent, &root, &up, &children, &count))
                    continue;
                for (unsigned i = 0; i < count; ++i) {
                    const Window w = children[i];
                    // Both must match, so neither another window of this process nor a viewer of
                    // another test is picked.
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

// Opens the display but does not fail on its own: the reason is kept in problem, and ok() reports
// it.
ViewerWindow::ViewerWindow() : x_(std::make_unique<Connection>())
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        x_->problem = "DISPLAY is not set: the window tests need an X server (scripts/test starts Xvfb)";
        return;
    }
    // Installed before the first request, since the default handler would end the test process on
    // any protocol error.
    XSetErrorHandler(recordXError);
    x_->display = XOpenDisplay(name);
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
    // Iterates over a copy because release() erases from keysDown. Keys left down would stay down
    // on the server and disturb the next test.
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

// Takes the viewer through four stages: its window exists, is mapped, has the focus and shows
// something other than black. The timed stages share one deadline. Input sent earlier could get
// lost, so tests should attach before acting.
testing::AssertionResult ViewerWindow::attach(Viewer& viewer, Milliseconds timeout, const std::string& title)
{
    if (!viewer.started())
        return testing::AssertionFailure() << "the viewer was not started";
    // Every failure ends the viewer and says how it ended and what it wrote: late
    // if it still runs, ended if it does not.
    const auto failed = [&viewer](const std::string& late, const std::string& ended) {
        testing::AssertionResult problem = testing::AssertionFailure() << (viewer.running() ? late : ended);
        return problem << "\n  " << describe(viewer.waitForExit(Milliseconds(0)));
    };
    if (!ok())
        return failed(x_->problem, x_->problem);

    // Ask ready() until it holds, the viewer ends or the time is up; whether it held.
    const auto deadline = Clock::now() + timeout;
    const auto awaitUnlessEnded = [&](const std::function<bool()>& ready) {
        // The condition is asked before the viewer's state, so a stage that holds counts even if
        // the viewer ends just then. With no time left the wait is cut to 0, which still allows
        // one question.
        bool held = false;
        const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now());
        waitUntil([&] { return (held = ready()) || !viewer.running(); }, std::max(left, Milliseconds(0)));
        return held;
    };
    const std::string within = " within " + std::to_string(timeout.count()) + " ms";

    // Stores the window id as a side effect of the question; 0 means not found yet.
    if (!awaitUnlessEnded([&] { return (x_->window = x_->find(viewer.pid(), title)) != 0; }))
        return failed("no window \"" + title + "\" of process " + std::to_string(viewer.pid()) +
                          " appeared" + within,
                      "the viewer ended before its window appeared");
    XWindowAttributes a{};
    if (!awaitUnlessEnded([&] { return x_->attributes(&a) && a.map_state == IsViewable; }))
        return failed("the viewer's window was not mapped" + within, "the viewer ended before its window was mapped");
    if (testing::AssertionResult focused = focus(); !focused)
        return failed(focused.message(), focused.message());
    Image picture;
    // An empty picture is tested apart because allBlack() holds for it as well.
    if (!awaitUnlessEnded([&] { return !(picture = capture()).empty() && !allBlack(picture); }))
        return failed("the viewer's window stayed black for " + std::to_string(timeout.count()) + " ms" +
                          savePicture(picture, "never_drawn"),
                      "the viewer ended before it drew a picture");
    return testing::AssertionSuccess();
}

std::string ViewerWindow::title()
{
    if (!x_->display || !x_->window)
        return "";
    return x_->nameOf(x_->window, XInternAtom(x_->display, "_NET_WM_NAME", False),
                      XInternAtom(x_->display, "UTF8_STRING", False));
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
    // Setting the focus fails with an X error unless the window is viewable, so attach() and map()
    // wait for that state before calling this.
    XSetInputFocus(x_->display, x_->window, RevertToPointerRoot, CurrentTime);
    XSync(x_->display, False);
    // Asked again because the request itself returns nothing useful; a window manager may also
    // have decided otherwise.
    XGetInputFocus(x_->display, &focused, &revert);
    if (lastXError != 0 || focused != x_->window)
        return testing::AssertionFailure() << "the viewer's window did not take the input focus (X error "
                                           << lastXError << ")";
    return testing::AssertionSuccess();
}

// XTest keys go to whichever window has the focus, hence the check first. The key stays down until
// release() or the destructor.
void ViewerWindow::press(KeySymbol key)
{
    EXPECT_TRUE(focus());
    XTestFakeKeyEvent(x_->display, XKeysymToKeycode(x_->display, key), True, CurrentTime);
    XFlush(x_->display);
    x_->keysDown.push_back(key);
}

void ViewerWindow::release(KeySymbol key)
{
    XTestFakeKeyEvent(x_->display, XKeysymToKeycode(x_->display, key), False, CurrentTime);
    XFlush(x_->display);
    auto& down = x_->keysDown;
    // Removes every entry of this key, since one release lifts it however often it was pressed.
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
    // The key is released before the result is looked at, so it is up again on failure too.
    release(key);
    if (!reached)
        return testing::AssertionFailure() << "holding " << XKeysymToString(key) << " for " << timeout.count()
                                           << " ms did not " << what;
    return testing::AssertionSuccess();
}

// Moves relative to the current position in pieces of at most step per axis. With (25, -10) and a
// step of 10 the moves are (10, -10), (10, 0) and (5, 0).
void ViewerWindow::movePointer(int dx, int dy, int step)
{
    EXPECT_TRUE(focus());
    // A step below 1 would make no progress, and the loop would never end.
    step = std::max(step, 1);
    while (dx != 0 || dy != 0) {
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
    // XTest wants positions on the root window, so the window's own coordinates are converted
    // first; the window may lie anywhere on the screen.
    XTranslateCoordinates(x_->display, x_->window, DefaultRootWindow(x_->display), x, y, &rootX, &rootY, &child);
    // Screen -1 stands for the screen the pointer is on.
    XTestFakeMotionEvent(x_->display, -1, rootX, rootY, CurrentTime);
    XFlush(x_->display);
    sleepFor(kPointerStepPause);
}

void ViewerWindow::button(unsigned number, bool down)
{
    EXPECT_TRUE(focus());
    XTestFakeButtonEvent(x_->display, number, down ? True : False, CurrentTime);
    XFlush(x_->display);
    sleepFor(kPointerStepPause);
}

// Positive counts scroll up, negative ones down, and 0 sends nothing. Each click is a full press
// and release.
void ViewerWindow::scroll(int clicks)
{
    EXPECT_TRUE(focus());
    const unsigned button = clicks > 0 ? kScrollUpButton : kScrollDownButton;
    for (int i = 0; i < std::abs(clicks); ++i) {
        XTestFakeButtonEvent(x_->display, button, True, CurrentTime);
        XTestFakeButtonEvent(x_->display, button, False, CurrentTime);
        XFlush(x_->display);
        sleepFor(kScrollClickPause);
    }
}

testing::AssertionResult ViewerWindow::resize(int width, int height, Milliseconds timeout)
{
    x_->resetErrors();
    XResizeWindow(x_->display, x_->window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(x_->display, False);
    XWindowAttributes a{};
    // The request is only a wish until it is carried out, so the real size is polled. On failure
    // the message shows the last size read.
    if (!waitUntil([&] { return x_->attributes(&a) && a.width == width && a.height == height; }, timeout))
        return testing::AssertionFailure() << "the window did not become " << width << " x " << height << " within "
                                           << timeout.count() << " ms (it is " << a.width << " x " << a.height << ")";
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
    // The server takes the focus away from a window that is unmapped, so it has to be given back
    // before input works again.
    return focus();
}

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

// Reads the window's contents as 8-bit RGB. Returns an empty image if the window is not attached,
// not viewable or cannot be read, which callers treat as "not yet" and ask again.
Image ViewerWindow::capture()
{
    Image picture;
    XWindowAttributes a{};
    // XGetImage fails with an error on a window that is not viewable, so the state is asked first.
    if (!x_->window || !x_->attributes(&a) || a.map_state != IsViewable)
        return picture;
    XImage* shot = XGetImage(x_->display, x_->window, 0, 0, static_cast<unsigned>(a.width),
                             static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    XSync(x_->display, False);
    if (!shot)
        return picture;
    picture.width = shot->width;
    picture.height = shot->height;
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 3);

    // Position of a mask's lowest bit and its width, to scale any channel to 8 bits.
    auto shiftOf = [](unsigned long mask) {
        int s = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++s;
        }
        return s;
    };
    auto channel = [](unsigned long pixel, unsigned long mask, int shift) {
        // Shifted down, the mask is the channel's largest value, which scales to 255. For a red
        // mask of 0xf800 the shift is 11 and the top 31, so a value of 16 becomes 16 * 255 / 31 =
        // 131. An empty mask gives 0 and avoids a division by zero.
        const unsigned long top = mask >> shift;
        return static_cast<std::uint8_t>(top ? ((pixel & mask) >> shift) * 255 / top : 0);
    };
    const int rs = shiftOf(shot->red_mask);
    const int gs = shiftOf(shot->green_mask);
    const int bs = shiftOf(shot->blue_mask);
    // The common pixel format, whose bytes lie in memory as blue, green, red and one unused. It is
    // read directly because a call of XGetPixel for each pixel is far slower, and pictures are
    // taken in polling loops.
    const bool plain32 = shot->bits_per_pixel == 32 && shot->byte_order == LSBFirst && shot->red_mask == 0xff0000 &&
                         shot->green_mask == 0xff00 && shot->blue_mask == 0xff;
    std::uint8_t* out = picture.rgb.data();
    for (int y = 0; y < picture.height; ++y) {
        // Rows may be padded, so each start is computed from bytes_per_line and not from the
        // width.
        const auto* row = reinterpret_cast<const std::uint8_t*>(shot->data) +
                          static_cast<std::ptrdiff_t>(y) * shot->bytes_per_line;
        for (int x = 0; x < picture.width; ++x, out += 3) {
            if (plain32) {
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
    XDestroyImage(shot);
    return picture;
}

testing::AssertionResult ViewerWindow::waitForPicture(const std::function<bool(const Image&)>& accept,
                                                      Milliseconds timeout, Image* last, const std::string& what)
{
    // Writes every picture to last, which must not be null. After a failure it holds the final
    // attempt, ready to be saved; accept is never given an empty picture.
    if (!waitUntil([&] { return !(*last = capture()).empty() && accept(*last); }, timeout))
        return testing::AssertionFailure() << "the picture did not " << what << " within " << timeout.count() << " ms";
    return testing::AssertionSuccess();
}

testing::AssertionResult ViewerWindow::waitForSteadyPicture(Milliseconds timeout, Image* last, double maxChange,
                                                            Milliseconds interval)
{
    // Each question compares a new picture with the one taken interval earlier.
    Image before = capture();
    double change = 1.0;
    const auto steady = [&] {
        *last = capture();
        change = fractionDiffering(before, *last);
        // The comparison is always with the picture just before, not with the first one, so
        // earlier movement does not count once the picture has settled.
        before = *last;
        // Two empty pictures differ by 0, so without the first test an unreadable window would
        // pass as steady.
        return !last->empty() && change <= maxChange;
    };
    // Gives the first comparison the same distance in time as the later ones; two pictures taken
    // at once would nearly always be equal.
    sleepFor(interval);
    if (!waitUntil(steady, timeout, "a steady picture", interval))
        return testing::AssertionFailure() << "the picture kept changing for " << timeout.count()
                                           << " ms (last change: " << change * 100 << " % of the pixels in "
                                           << interval.count() << " ms)";
    return testing::AssertionSuccess();
}

ExitResult quitWithEscape(ViewerWindow& window, Viewer& viewer, Milliseconds timeout)
{
    // Started before the press, so the time includes sending the key. It replaces the elapsed time
    // of waitForExit, which starts counting only afterwards.
    const auto pressed = Clock::now();
    window.press(XK_Escape);
    ExitResult result = viewer.waitForExit(timeout);
    result.elapsed = std::chrono::duration_cast<Milliseconds>(Clock::now() - pressed);
    // The viewer is gone by now, but the server still holds the key down, so it must be released
    // for whoever comes next.
    window.release(XK_Escape);
    return result;
}

testing::AssertionResult endsOnEscape(ViewerWindow& window, Viewer& viewer, ExitResult* result)
{
    ExitResult own;
    // Lets a caller that does not need the details pass null.
    ExitResult& r = result ? *result : own;
    // A viewer that ended on its own must not pass for one that obeyed Escape, even if its status
    // is 0.
    if (!viewer.running()) {
        r = viewer.waitForExit(Milliseconds(0));
        return testing::AssertionFailure() << "the viewer ended before Escape: " << describe(r);
    }
    r = quitWithEscape(window, viewer);
    if (r.timedOut)
        return testing::AssertionFailure() << "Escape did not end the viewer: " << describe(r);
    if (r.signalled || r.status != 0)
        return testing::AssertionFailure() << "Escape did not end the viewer with status 0: " << describe(r);
    if (r.elapsed > kQuitLimit)
        return testing::AssertionFailure() << "the viewer took more than " << kQuitLimit.count()
                                           << " ms to end after Escape: " << describe(r);
    return testing::AssertionSuccess();
}

// Each ASSERT ends the set-up at once, so the test body does not run without a display, a usable X
// connection and a full set of files.
void WindowTest::SetUp()
{
    ASSERT_TRUE(displayAvailable());
    ASSERT_TRUE(window_.ok());
    ASSERT_TRUE(layout_.complete());
}

void WindowTest::TearDown()
{
    // GoogleTest calls this even after a failed set-up or a test that started no viewer. Otherwise
    // the viewer has to be running still, since endsOnEscape() reports an earlier end as a
    // failure.
    if (!viewer_)
        return;
    ExitResult r;
    EXPECT_TRUE(endsOnEscape(window_, *viewer_, &r));
    // Called after the viewer's end, so r holds its complete output.
    checkOutput(r);
}

void WindowTest::checkOutput(const ExitResult&) {}

// Looks only at the variable, not at whether a server answers; opening the display is left to
// ViewerWindow, whose ok() tells the outcome.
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
