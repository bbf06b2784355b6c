// Writing a command's result whole, through a temporary file and a rename.
#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

bool report(const std::string& path, int error)
{
    std::fprintf(stderr, "sectormap: %s: cannot write: %s\n", path.c_str(), std::strerror(error));
    return false;
}

}  // namespace

bool write_output(const std::string& path, const std::string& bytes)
{
    if (path == kStdoutPath) {
        std::fflush(stdout);
        if (!write_all(STDOUT_FILENO, bytes))
            return report("standard output", errno);
        return true;
    }

    // The temporary file lies beside the target, so the rename stays within one
    // file system and is atomic.
    const std::size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = dir + "." + base + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        return report(path, errno);

    // mkstemp makes the file private; give it the mode a new file would get.
    const mode_t mask = umask(0);
    umask(mask);
    bool ok = fchmod(fd, 0666 & ~mask) == 0 && write_all(fd, bytes) && fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        return report(path, error);
    }
    return true;
}
