// Writing a file as ordinary tools do: into devices and pipes, in place for
// hard-linked files, and otherwise whole, through a temporary file and a rename.
#include "core/file_write.h"

#include <cerrno>
#include <climits>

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
// write_in_place
// Truncate the existing file target and write the bytes into it, through to the
// disk when it is a regular file; for a device or a pipe, just write them. Returns
// 0, or the errno of the failure.
//
int write_in_place(const std::string& target, bool regular, const std::string& bytes)
{
    const int fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = write_all(fd, bytes) && (!regular || fsync(fd) == 0) ? 0 : errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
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

int write_file(const std::string& path, const std::string& bytes)
{
    const std::string target = link_target(path);
    struct stat st;
    if (stat(target.c_str(), &st) != 0)
        return errno == ENOENT ? replace(target, nullptr, bytes) : errno;
    if (!S_ISREG(st.st_mode))
        return write_in_place(target, false, bytes);
    if (access(target.c_str(), W_OK) != 0)
        return errno;
    if (st.st_nlink > 1)
        return write_in_place(target, true, bytes);
    const int error = replace(target, &st, bytes);
    return error == kCannotReplace ? write_in_place(target, true, bytes) : error;
}
