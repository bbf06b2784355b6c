// gridlevel ROOMS [-o FILE]: write a generated level of ROOMS rooms in a grid
// (grid_level.h) to FILE, or to standard output.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gridlevel/grid_level.h"

// Checks the command line, builds the whole level text in memory and only then opens the output,
// so a rejected argument leaves an existing file untouched. It returns 2 for a bad command line
// and 1 when the output cannot be opened or written.
int main(int argc, char** argv)
{
    const char* usage = "usage: gridlevel ROOMS [-o FILE]\n";
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "-o") == 0)) {
        std::fputs(usage, stderr);
        return 2;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long rooms = std::strtoull(argv[1], &end, 10);
    // Catches overflow through errno, cleared beforehand, then no digits at all, and trailing
    // characters as in "12x".
    if (errno != 0 || end == argv[1] || *end != '\0' || rooms == 0) {
        std::fprintf(stderr, "gridlevel: ROOMS must be a whole number from 1 up, not \"%s\"\n%s", argv[1], usage);
        return 2;
    }
    const std::string text = grid_level_text(make_grid_level(static_cast<std::size_t>(rooms)));
    std::FILE* out = argc == 4 ? std::fopen(argv[3], "wb") : stdout;
    if (out == nullptr) {
        std::fprintf(stderr, "gridlevel: cannot write %s: %s\n", argv[3], std::strerror(errno));
        return 1;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // Buffered bytes may fail only at the close or flush, so that result counts too. It comes
    // first so that the file is closed even after a short write.
    if ((out != stdout ? std::fclose(out) : std::fflush(out)) != 0 || !written) {
        std::fprintf(stderr, "gridlevel: cannot write %s: %s\n", argc == 4 ? argv[3] : "standard output",
                     std::strerror(errno));
        return 1;
    }
    return 0;
}
