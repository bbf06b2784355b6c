// Following files on disk with inotify.
#include "desktop/watch.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// What a directory's watch is told: the saves that finish a file, those that start
// or touch one, and the directory itself going away.
constexpr std::uint32_t kDirectoryEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_MODIFY | IN_ATTRIB |
                                           IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF |
                                           IN_ONLYDIR;

// Room for many events at once: the header and the longest name, several times over.
constexpr std::size_t kEventBufferSize = 16 * (sizeof(inotify_event) + NAME_MAX + 1);

}  // namespace

//
// FileWatcher
// One inotify instance, one watch per directory that holds a followed file.
//
FileWatcher::FileWatcher(const std::vector<std::string>& paths)
{
    for (std::size_t i = 0; i < paths.size(); ++i) {
        follow(i, paths[i]);
        std::error_code error;
        if (fs::is_symlink(paths[i], error)) {
            const fs::path target = fs::canonical(paths[i], error);
            if (!error)
                follow(i, target.string());
        }
    }

    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        std::fprintf(stderr, "sectorwalk: cannot watch the files for changes: %s\n", std::strerror(errno));
        return;
    }
    for (Directory& directory : directories_)
        watchDirectory(directory);
    nextRetry_ = Clock::now() + kRetryInterval;
}

FileWatcher::~FileWatcher()
{
    if (fd_ >= 0)
        ::close(fd_);
}

//
// follow
// One more place to watch for the file of path index: a directory and a name, and
// each directory above it up to the root (or to the working directory) with the
// name that leads down, so that a rename anywhere along the path is seen.
//
void FileWatcher::follow(std::size_t path, const std::string& location)
{
    const fs::path file = fs::path(location).lexically_normal();
    const fs::path parent = file.parent_path();
    const std::string directory = parent.empty() ? "." : parent.string();
    files_.push_back({path, placeDirectory(directory, ""), file.filename().string()});

    fs::path below = directory;
    for (;;) {
        const std::string child = below.filename().string();
        if (child.empty() || child == "." || child == "..")
            break;  // the root, the working directory, or a name that leads up
        fs::path above = below.parent_path();
        if (above.empty())
            above = ".";
        placeDirectory(above.string(), child);
        if (above == below.root_path() || above == ".")
            break;
        below = above;
    }
}

//
// placeDirectory
// The index of the place for a directory and a name within it, made if new.
//
std::size_t FileWatcher::placeDirectory(const std::string& path, const std::string& child)
{
    for (std::size_t d = 0; d < directories_.size(); ++d)
        if (directories_[d].path == path && directories_[d].child == child)
            return d;
    directories_.push_back({path, -1, child});
    return directories_.size() - 1;
}

//
// watchDirectory
// Start watching a directory; a missing one stays unwatched until a later retry.
// One that inotify refuses otherwise (not readable, no watches left) is said once:
// what happens to it, or above it, then goes unseen.
//
void FileWatcher::watchDirectory(Directory& directory)
{
    directory.wd = inotify_add_watch(fd_, directory.path.c_str(), kDirectoryEvents);
    if (directory.wd >= 0 || errno == ENOENT || errno == ENOTDIR || refusalSaid_)
        return;
    std::fprintf(stderr,
                 "sectorwalk: cannot watch %s (%s): if it, or a directory above it, is renamed or made again, "
                 "the files below it are no longer followed\n",
                 directory.path.c_str(), std::strerror(errno));
    refusalSaid_ = true;
}

//
// watchAgainBelow
// What lies at and below a path may be other directories now: watch each place
// there by its path again. One that is another directory than before reports its
// files as new; watches left on directories that no place names any more are removed.
//
void FileWatcher::watchAgainBelow(const std::string& path, Clock::time_point now)
{
    std::vector<int> old;
    for (std::size_t d = 0; d < directories_.size(); ++d) {
        Directory& directory = directories_[d];
        const bool below = directory.path == path || (directory.path.size() > path.size() &&
                                                       directory.path.compare(0, path.size(), path) == 0 &&
                                                       (path.back() == '/' || directory.path[path.size()] == '/'));
        if (!below)
            continue;
        const int before = directory.wd;
        old.push_back(before);
        watchDirectory(directory);
        if (directory.wd >= 0 && directory.wd != before && directory.child.empty())
            reportExistingFiles(d, now);
    }
    for (const int wd : old) {
        if (wd < 0)
            continue;
        const bool named = std::any_of(directories_.begin(), directories_.end(),
                                       [wd](const Directory& directory) { return directory.wd == wd; });
        if (!named)
            inotify_rm_watch(fd_, wd);
    }
}

//
// reportExistingFiles
// A directory that came back: each of its files that is there now is new.
//
void FileWatcher::reportExistingFiles(std::size_t directory, Clock::time_point now)
{
    for (File& file : files_) {
        if (file.directory != directory || file.pending == Pending::writing)
            continue;
        std::error_code error;
        if (fs::exists(fs::path(directories_[directory].path) / file.name, error)) {
            file.pending = Pending::settling;
            file.lastChange = now;
        }
    }
}

//
// handleEvent
// One inotify event into the pending state of the file it names.
//
void FileWatcher::handleEvent(int wd, unsigned mask, const char* name, Clock::time_point now)
{
    if (mask & IN_Q_OVERFLOW) {
        // Events were lost: look at every file again once things are quiet.
        for (File& file : files_) {
            file.pending = Pending::settling;
            file.lastChange = now;
        }
        return;
    }
    // One directory may be several places: one that holds followed files, and one
    // above others.
    for (std::size_t d = 0; d < directories_.size(); ++d) {
        if (directories_[d].wd != wd)
            continue;
        Directory& directory = directories_[d];
        if (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
            // The directory went (or moved away): follow its path again, now if it
            // is already back (renamed into place), else at the next retry.
            if (!(mask & IN_IGNORED))
                inotify_rm_watch(fd_, wd);
            directory.wd = -1;
            watchDirectory(directory);
            if (directory.wd >= 0 && directory.child.empty())
                reportExistingFiles(d, now);
            continue;
        }
        if (!directory.child.empty()) {
            // A directory above: the way down renamed, made or removed.
            if (directory.child == name && (mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)))
                watchAgainBelow((fs::path(directory.path) / directory.child).lexically_normal().string(), now);
            continue;
        }
        handleFileEvent(d, mask, name, now);
    }
}

//
// handleFileEvent
// An event in a directory that holds followed files, for the file it names.
//
void FileWatcher::handleFileEvent(std::size_t d, unsigned mask, const char* name, Clock::time_point now)
{
    for (File& file : files_) {
        if (file.directory != d || file.name != name)
            continue;
        if (mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) {
            file.pending = Pending::ready;
        } else if (mask & IN_MODIFY) {
            file.pending = Pending::writing;
        } else if (mask & (IN_CREATE | IN_ATTRIB)) {
            if (file.pending != Pending::writing && file.pending != Pending::ready)
                file.pending = Pending::settling;
        } else if (mask & (IN_DELETE | IN_MOVED_FROM)) {
            // Gone: nothing to load until it comes back.
            file.pending = Pending::none;
        }
        file.lastChange = now;
    }
}

//
// poll
// Drain the events without blocking, then give out what is ready or settled.
//
std::vector<std::size_t> FileWatcher::poll(Clock::time_point now)
{
    std::vector<std::size_t> changed;
    if (fd_ < 0)
        return changed;

    alignas(inotify_event) char buffer[kEventBufferSize];
    for (;;) {
        const ssize_t length = ::read(fd_, buffer, sizeof buffer);
        if (length <= 0)
            break;  // EAGAIN: nothing more now (EINTR: the next frame reads it)
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            handleEvent(event->wd, event->mask, event->len > 0 ? event->name : "", now);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }

    if (now >= nextRetry_) {
        for (std::size_t d = 0; d < directories_.size(); ++d) {
            if (directories_[d].wd >= 0)
                continue;
            watchDirectory(directories_[d]);
            if (directories_[d].wd >= 0 && directories_[d].child.empty())
                reportExistingFiles(d, now);
        }
        nextRetry_ = now + kRetryInterval;
    }

    for (File& file : files_) {
        const bool settled = file.pending == Pending::settling && now - file.lastChange >= kSettleTime;
        if (file.pending == Pending::ready || settled) {
            file.pending = Pending::none;
            changed.push_back(file.path);
        }
    }
    // A link and its target are two places of one path: one report.
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    return changed;
}

//
// FileOpenedNow
// Opened without waiting; a pipe is closed again at once, before anything waits on it.
//
FileOpenedNow::FileOpenedNow(const std::string& path) : name_(path)
{
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return;
    struct stat status {};
    if (::fstat(fd_, &status) == 0 && S_ISFIFO(status.st_mode)) {
        pipe_ = true;
        ::close(fd_);
        fd_ = -1;
        return;
    }
    name_ = "/proc/self/fd/" + std::to_string(fd_);
}

FileOpenedNow::~FileOpenedNow()
{
    if (fd_ >= 0)
        ::close(fd_);
}
