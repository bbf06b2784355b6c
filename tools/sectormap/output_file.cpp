// Writing a command's result: to standard output, or to a file as ordinary tools do.
#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "core/file_write.h"

namespace {

bool report(const std::string& path, int error, const std::string& left = "")
{
    std::fprintf(stderr, "sectormap: %s: cannot write: %s%s\n", path.c_str(), std::strerror(error), left.c_str());
    return false;
}

}  // namespace

bool write_output(const std::string& path, const std::string& bytes)
{
    if (path == kStdoutPath) {
        std::fflush(stdout);
        return write_all(STDOUT_FILENO, bytes) || report("standard output", errno);
    }
    FileLeft left;
    const int error = write_file(path, bytes, &left);
    return error == 0 || report(path, error, describe_left(path, left, bytes));
}
