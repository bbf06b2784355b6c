// Writing a file as ordinary tools do: into devices and pipes, in place for
// hard-linked files, and otherwise whole, through a temporary file and a rename.
#include "core/file_write.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Links followed at most, as the kernel does (its SYMLOOP_MAX); a longer chain is
// left to stat, which then reports it.
constexpr int kMostLinks = 40;

// The characters a temporary name adds to the target's: a leading "." and ".XXXXXX".
constexpr std::size_t kTempNameExtra = 8;

// The directory part of path with its slash ("maps/" of "maps/a.svg"), or "".
std::string directory_of(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

//
// link_target
// The path that the chain of symbolic links starting at path ends in: path itself
// when it is no link, and the name a dangling link points to when the chain ends
// in nothing. A relative link is read from its own directory.
//
std::string link_target(std::string path)
{
    for (int hop = 0; hop < kMostLinks; ++hop) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<std::size_t>(n) >= link.size())
            return path;
        link.resize(static_cast<std::size_t>(n));
        path = link[0] == '/' ? link : directory_of(path) + link;
    }
    return path;
}

//
// write_into
// Write the bytes into the device or pipe target, opened with O_TRUNC as any
// writer opens it. Returns 0, or the errno of the failure.
//
int write_into(const std::string& target, const std::string& bytes)
{
    const int fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = write_all(fd, bytes) ? 0 : errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

// Write size bytes from data at offset of fd, going on after an interrupted or
// short write; *done counts the bytes written. Returns false with errno set.
bool write_at(int fd, const char* data, std::size_t size, off_t offset, std::size_t* done)
{
    *done = 0;
    while (*done < size) {
        const ssize_t n = pwrite(fd, data + *done, size - *done, offset + static_cast<off_t>(*done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = EIO;  // a write that makes no progress would loop for ever
            return false;
        }
        *done += static_cast<std::size_t>(n);
    }
    return true;
}

// The whole content of fd, read from its start. Returns false with errno set.
bool read_whole(int fd, std::string& bytes)
{
    bytes.clear();
    char piece[64 * 1024];
    for (;;) {
        const ssize_t n = pread(fd, piece, sizeof piece, static_cast<off_t>(bytes.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes.append(piece, static_cast<std::size_t>(n));
    }
}

//
// write_in_place
// Overwrite the regular file target with bytes, keeping its inode: its tail past
// the old end first (which makes sure the new length fits), then the old length's
// worth from the start, then cut to the new length and through to the disk. On a
// failure the old bytes go back in and the old length is restored; *left says what
// the file holds afterwards. Returns 0, or the errno of the failure.
//
int write_in_place(const std::string& target, const std::string& bytes, FileLeft& left)
{
    const int fd = open(target.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return errno;
    std::string old;
    if (!read_whole(fd, old)) {
        const int error = errno;
        close(fd);
        return error;
    }
    const std::size_t head = std::min(old.size(), bytes.size());
    // How many of the old bytes, from the start, may no longer be in the file.
    std::size_t overwritten = 0;
    std::size_t done = 0;
    int error = 0;
    if (bytes.size() > old.size() &&
        !write_at(fd, bytes.data() + old.size(), bytes.size() - old.size(), static_cast<off_t>(old.size()), &done))
        error = errno;
    if (error == 0 && !write_at(fd, bytes.data(), head, 0, &overwritten))
        error = errno;
    if (error == 0 && bytes.size() < old.size()) {
        overwritten = old.size();
        if (ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
            error = errno;
    }
    if (error == 0 && fsync(fd) != 0) {
        error = errno;
        overwritten = old.size();  // what reached the disk is not known
    }
    if (error != 0) {
        const bool restored = write_at(fd, old.data(), overwritten, 0, &done) &&
                              ftruncate(fd, static_cast<off_t>(old.size())) == 0 && fsync(fd) == 0;
        std::string now;
        if (!restored && !read_whole(fd, now))
            left.state = FileLeft::unknown;
        else if (!restored && now != old)
            left = FileLeft{FileLeft::holds, std::move(now)};
    }
    if (close(fd) != 0 && error == 0) {
        error = errno;
        left = FileLeft{FileLeft::holds, bytes};  // synced before the close failed
    }
    return error;
}

// The template of a temporary name beside target: ".NAME.XXXXXX", with NAME cut
// short where the whole would pass the directory's longest name.
std::string temp_template(const std::string& target)
{
    const std::string dir = directory_of(target);
    const std::string base = target.substr(dir.size());
    const long most = pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
    const std::size_t longest = most > 0 ? static_cast<std::size_t>(most) : NAME_MAX;
    const std::size_t keep = longest > kTempNameExtra ? longest - kTempNameExtra : 0;
    return dir + "." + base.substr(0, keep) + ".XXXXXX";
}

// The outcome of replace when the file cannot be replaced: no new file may be made
// beside it, or the new one could not be given the old one's owner.
constexpr int kCannotReplace = -1;

//
// replace
// Put the bytes in target through a temporary file beside it and a rename, which
// stays within one file system and is atomic. existing is the regular file there
// now, whose mode and owner the new file keeps, or null for a new file. Returns 0,
// the errno of the failure, or, for an existing file, kCannotReplace (with nothing
// changed).
//
int replace(const std::string& target, const struct stat* existing, const std::string& bytes)
{
    std::string temp = temp_template(target);
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        return existing && errno == EACCES ? kCannotReplace : errno;

    mode_t mode;
    if (existing) {
        mode = existing->st_mode & 07777;
    } else {
        // mkstemp makes the file private; give it the mode a new file would get.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    struct stat made;
    if (existing && fstat(fd, &made) == 0 && (made.st_uid != existing->st_uid || made.st_gid != existing->st_gid) &&
        fchown(fd, existing->st_uid, existing->st_gid) != 0) {
        close(fd);
        unlink(temp.c_str());
        return kCannotReplace;
    }
    // After the change of owner, which clears the set-user-ID and set-group-ID bits.
    int error = 0;
    if (fchmod(fd, mode) != 0 || !write_all(fd, bytes) || fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && rename(temp.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0)
        unlink(temp.c_str());
    return error;
}

}  // namespace

bool write_all(int fd, const std::string& bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

int write_file(const std::string& path, const std::string& bytes, FileLeft* left)
{
    FileLeft ignored;
    FileLeft& outcome = left ? *left : ignored;
    outcome = FileLeft{};
    const std::string target = link_target(path);
    struct stat st;
    if (stat(target.c_str(), &st) != 0)
        return errno == ENOENT ? replace(target, nullptr, bytes) : errno;
    if (!S_ISREG(st.st_mode))
        return write_into(target, bytes);
    if (access(target.c_str(), W_OK) != 0)
        return errno;
    if (st.st_nlink > 1)
        return write_in_place(target, bytes, outcome);
    const int error = replace(target, &st, bytes);
    return error == kCannotReplace ? write_in_place(target, bytes, outcome) : error;
}

std::string describe_left(const std::string& path, const FileLeft& left, const std::string& bytes)
{
    switch (left.state) {
    case FileLeft::as_it_was:
        return "";
    case FileLeft::unknown:
        return "; what " + path + " holds now is not known";
    case FileLeft::holds:
        break;
    }
    const std::string size = std::to_string(left.bytes.size());
    if (left.bytes.empty())
        return "; " + path + " is now empty";
    if (left.bytes == bytes)
        return "; " + path + " now holds the new bytes, which may not have reached the disk";
    if (left.bytes.size() < bytes.size() && bytes.compare(0, left.bytes.size(), left.bytes) == 0)
        return "; " + path + " now holds only the first " + size + " of the " + std::to_string(bytes.size()) +
               " new bytes";
    return "; " + path + " now holds " + size + " bytes, neither its old content nor the new";
}
