// Loading a map file, or standard input, with the viewer's loader and checking it.
#include "map_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "core/data_directory.h"
#include "core/map.h"
#include "core/map_mesh.h"
#include "core/reachability.h"
#include "core/surface_mesh.h"

namespace {

// A copy of standard input in a temporary file, removed when this goes out of scope.
class StdinCopy {
public:
    //
    // StdinCopy
    // Read standard input to its end into a fresh temporary file, but never more
    // than one byte past the loader's cap, which that byte then refuses: an input
    // without end costs bounded time and disk. On failure path() is empty and the
    // reason has been printed.
    //
    StdinCopy()
    {
        // A closed standard input would hand its descriptor to the temporary file.
        if (fcntl(STDIN_FILENO, F_GETFD) < 0) {
            std::fprintf(stderr, "sectormap: %s: cannot read the file: %s\n", kStdinName, std::strerror(errno));
            return;
        }
        std::error_code ec;
        std::string name = (std::filesystem::temp_directory_path(ec) / "sectormap-stdin.XXXXXX").string();
        if (ec)
            name = "/tmp/sectormap-stdin.XXXXXX";
        const int fd = mkstemp(name.data());
        if (fd < 0) {
            std::fprintf(stderr, "sectormap: %s: cannot make a temporary copy: %s\n", kStdinName,
                         std::strerror(errno));
            return;
        }
        path_ = name;
        char buffer[65536];
        for (std::size_t copied = 0; copied <= MAX_MAP_FILE_BYTES;) {
            const std::size_t want = std::min(sizeof buffer, MAX_MAP_FILE_BYTES + 1 - copied);
            const ssize_t n = read(STDIN_FILENO, buffer, want);
            if (n == 0)
                break;
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                std::fprintf(stderr, "sectormap: %s: cannot read the file: %s\n", kStdinName, std::strerror(errno));
                fail(fd);
                return;
            }
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = write(fd, buffer + done, static_cast<std::size_t>(n - done));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w < 0) {
                    std::fprintf(stderr, "sectormap: %s: cannot make a temporary copy: %s\n", kStdinName,
                                 std::strerror(errno));
                    fail(fd);
                    return;
                }
                done += w;
            }
            copied += static_cast<std::size_t>(n);
        }
        if (close(fd) != 0) {
            std::fprintf(stderr, "sectormap: %s: cannot make a temporary copy: %s\n", kStdinName,
                         std::strerror(errno));
            unlink(path_.c_str());
            path_.clear();
        }
    }
    ~StdinCopy()
    {
        if (!path_.empty())
            unlink(path_.c_str());
    }
    StdinCopy(const StdinCopy&) = delete;
    StdinCopy& operator=(const StdinCopy&) = delete;

    const std::string& path() const { return path_; }

private:
    void fail(int fd)
    {
        close(fd);
        unlink(path_.c_str());
        path_.clear();
    }

    std::string path_;
};

const MapDiagnostic kUnreadable{0, Severity::error, "cannot open the file"};

//
// load_and_check
// Load path with the viewer's loader and check it; name is what messages call it,
// map_path where its textures are looked for from ("" for standard input: the
// working directory).
//
MapSource load_and_check(const std::string& path, const std::string& name, const std::string& map_path, bool player)
{
    // The quiet loader: load_sectors would report a missing file on standard
    // output, which is where check's diagnostics go.
    MapSourceLines lines{};
    errno = 0;
    MapSurfaceReader fields;
    const int result = load_sectors_into(state, path.c_str(), &lines, &fields);
    const int read_errno = errno;
    if (result == MAP_OPEN_FAILED) {
        std::fprintf(stderr, "sectormap: %s: cannot open: %s\n", name.c_str(), std::strerror(read_errno));
        return {name, {kUnreadable}, {}};
    }
    std::vector<MapDiagnostic> diagnostics = check_map(result, lines);
    if (player && result == MAP_LOADED) {
        for (MapDiagnostic& d : check_player(lines))
            diagnostics.push_back(std::move(d));
        std::stable_sort(diagnostics.begin(), diagnostics.end(),
                         [](const MapDiagnostic& a, const MapDiagnostic& b) { return a.line < b.line; });
    }
    for (const MapDiagnostic& d : diagnostics) {
        if (d.line != 0)
            continue;
        if (result == MAP_READ_FAILED && read_errno != 0)
            std::fprintf(stderr, "sectormap: %s: %s: %s\n", name.c_str(), d.text.c_str(), std::strerror(read_errno));
        else
            std::fprintf(stderr, "sectormap: %s: %s\n", name.c_str(), d.text.c_str());
    }
    MapSource source{name, std::move(diagnostics), {}};
    if (result == MAP_LOADED) {
        source.surfaces = fields.take(state);
        // The images are read in the order of the layers the viewer draws, for its budget.
        std::vector<std::string> layers;
        if (source.surfaces.any_field) {
            build_map_mesh(state);
            layers = surface_layer_names(source.surfaces);
        }
        find_map_textures(source.surfaces, map_path, lines, default_data_directory(), layers);
        merge_diagnostics(source.diagnostics, source.surfaces.diagnostics);
    }
    return source;
}

}  // namespace

MapSource load_map_source(const std::string& path, bool player)
{
    if (path != kStdinPath)
        return load_and_check(path, path, path, player);
    const StdinCopy copy;
    if (copy.path().empty())
        return {kStdinName, {kUnreadable}, {}};
    return load_and_check(copy.path(), kStdinName, "", player);
}

bool has_error(const std::vector<MapDiagnostic>& diagnostics, bool warnings_fail)
{
    for (const MapDiagnostic& d : diagnostics)
        if (d.severity == Severity::error || warnings_fail)
            return true;
    return false;
}

void print_diagnostics(std::FILE* stream, const MapSource& source)
{
    for (const MapDiagnostic& d : source.diagnostics)
        if (d.line != 0)
            std::fprintf(stream, "%s\n", format_diagnostic(source.name, d).c_str());
}
