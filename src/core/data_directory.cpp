// The viewer's default data directory.
#include "core/data_directory.h"

#include <filesystem>

// The web build has no installed tree: its data lies at the root of the page's files.
#ifndef SECTORWALK_INSTALLED_DATA_DIR
#define SECTORWALK_INSTALLED_DATA_DIR "."
#endif
#ifndef SECTORWALK_SOURCE_DATA_DIR
#define SECTORWALK_SOURCE_DATA_DIR "/"
#endif

namespace {

namespace fs = std::filesystem;

// A file every data directory holds, by which an installed one is recognised.
constexpr const char* kDataMarkerFile = "vertexshader.glsl";

}  // namespace

//
// default_data_directory
// The installed data beside the executable, else the source tree.
//
std::string default_data_directory()
{
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        const fs::path installed = (executable.parent_path() / SECTORWALK_INSTALLED_DATA_DIR).lexically_normal();
        if (fs::is_regular_file(installed / kDataMarkerFile, error))
            return installed.string();
    }
    return SECTORWALK_SOURCE_DATA_DIR;
}
