// Following files on disk for the viewer's --watch: which of a few files has a new,
// whole version, asked once a frame without ever blocking.
//
// The watcher follows the directories that hold the files (Linux inotify), not the
// files themselves, so it sees a save that rewrites a file in place as well as one
// that writes a new file and renames it over the old, and it goes on following a
// file that is deleted and made again. A file counts as changed when:
//   - a writer closes it after writing to it, or another file is renamed onto its
//     name: at once;
//   - it appears or its attributes change with no writer at work (a link made to
//     it, `touch`): once it has been quiet for kSettleTime.
// While a writer has written to it and not closed it, the file is not reported, so
// a half-written file is never given out. A path that is a symbolic link is followed
// both where the link lies (the link replaced) and where it led at the start (the
// file it names written through it). Each directory above a followed one is watched
// too, up to the root (or the working directory, for a relative path), so that when
// one along the path is renamed, removed or made again, the path is followed to the
// directories that it names now; one that inotify refuses to watch (not readable, no
// watches left) is said once on standard error. Changes of other files in the same
// directories are ignored. Depends on the C++ standard library and Linux only.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

class FileWatcher {
public:
    using Clock = std::chrono::steady_clock;

    // Quiet time after an appearance or attribute change before it is reported.
    static constexpr std::chrono::milliseconds kSettleTime{100};
    // How often a directory that cannot be watched (missing, or gone) is tried again.
    static constexpr std::chrono::milliseconds kRetryInterval{250};

    // Follow the files at these paths (any form: relative, absolute, "../x").
    // Nothing is reported for the files as they are now. When inotify itself cannot
    // be set up, says why on standard error and reports nothing ever (active() false).
    explicit FileWatcher(const std::vector<std::string>& paths);
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    bool active() const { return fd_ >= 0; }

    // Read what happened since the last call, without waiting, and return the
    // indices (into the constructor's paths) of the files that changed, each once,
    // in increasing order. now is the current time of Clock (a parameter, so that
    // tests can step it). A directory that comes back (made again, or renamed into
    // place) reports those of its files that exist.
    std::vector<std::size_t> poll(Clock::time_point now);

private:
    // What is known of one file since it was last reported.
    enum class Pending {
        none,
        writing,  // written to and not yet closed: wait for the close
        settling, // appeared or touched: report once quiet
        ready,    // closed after writing, or renamed into place: report now
    };
    struct File {
        std::size_t path;       // index into the constructor's paths: what poll reports
        std::size_t directory;  // index into directories_
        std::string name;       // the file's name within it
        Pending pending = Pending::none;
        Clock::time_point lastChange{};
    };
    // A place watched: a directory that holds followed files, or one above such a
    // directory, with the name within it that leads down there.
    struct Directory {
        std::string path;  // lexically normal
        int wd = -1;       // inotify watch descriptor; -1 while it cannot be watched
        std::string child; // for a directory above: the name that leads down; else empty
    };

    void follow(std::size_t path, const std::string& location);
    std::size_t placeDirectory(const std::string& path, const std::string& child);
    void watchDirectory(Directory& directory);
    void watchAgainBelow(const std::string& path, Clock::time_point now);
    void handleEvent(int wd, unsigned mask, const char* name, Clock::time_point now);
    void handleFileEvent(std::size_t directory, unsigned mask, const char* name, Clock::time_point now);
    void reportExistingFiles(std::size_t directory, Clock::time_point now);

    int fd_ = -1;
    std::vector<Directory> directories_;
    std::vector<File> files_;
    Clock::time_point nextRetry_{};
    bool refusalSaid_ = false;  // a directory that inotify refused has been named
};

// One file opened for reading now, for a watching viewer that never waits on a file.
// A pipe (FIFO) is not opened: its open waits for a writer, and its reads for the
// writer's data, so it is a file that cannot be read now. Anything else is opened
// (without waiting), and name() is a name of the opened file itself, so that a
// reader by name (the map loader, the image decoder) reads it even if another file
// is renamed over the path meanwhile. Linux only (/proc/self/fd).
class FileOpenedNow {
public:
    explicit FileOpenedNow(const std::string& path);
    ~FileOpenedNow();
    FileOpenedNow(const FileOpenedNow&) = delete;
    FileOpenedNow& operator=(const FileOpenedNow&) = delete;

    // True for a pipe, which was not opened.
    bool isPipe() const { return pipe_; }
    // The name to read the file by: that of the opened file, or, when it could not
    // be opened (missing, not permitted), the path itself, so that the reader meets
    // the same failure and names the path in its report.
    const std::string& name() const { return name_; }

private:
    int fd_ = -1;
    bool pipe_ = false;
    std::string name_;
};

// What a watching viewer says of a pipe in place of a file it follows.
constexpr const char* kPipeCannotBeReadNow =
    "cannot read the file now: it is a pipe (FIFO), which the viewer does not wait on for a writer";
