/*
 * Builds a temporary copy of the viewer's data files and deletes it again. The constructor makes
 * the directory first and sets root_ only once that has worked; the other methods resolve their
 * relative paths against root_, and the destructor removes the tree below it.
 */
#include "run_layout.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace e2e {

// The extern declarations in the header give these constants external linkage; a const pointer is
// otherwise private to its source file.
const char* const kMapFile = "map.txt";
const char* const kVertexShaderFile = "vertexshader.glsl";
const char* const kFragmentShaderFile = "fragmentshader.glsl";
const char* const kMapTextureFile = "sources/textures/brks_y.png";
const char* const kBallTextureFile = "sources/textures/w65b_2.png";

RunLayout::RunLayout()
{
    std::string pattern = (fs::temp_directory_path() / "sectorwalk-e2e-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, hence the writable string. On failure root_ stays
    // empty, which tells the destructor that there is nothing to delete.
    if (!mkdtemp(pattern.data())) {
        ADD_FAILURE() << "cannot make a temporary directory: " << std::strerror(errno);
        return;
    }
    root_ = pattern;
    fs::create_directories(runDir());
    for (const char* file : {kMapFile, kVertexShaderFile, kFragmentShaderFile, kMapTextureFile, kBallTextureFile}) {
        const fs::path from = fs::path(SECTORWALK_SOURCE_DIR) / file;
        if (!fs::is_regular_file(from)) {
            // Only recorded, not reported as a failure: a test that needs every file asks
            // complete().
            missing_.push_back(file);
            continue;
        }
        const fs::path to = path(file);
        fs::create_directories(to.parent_path());
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    }
}

RunLayout::~RunLayout()
{
    if (root_.empty())
        return;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

testing::AssertionResult RunLayout::complete() const
{
    if (missing_.empty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the source tree lacks " << missing_.front();
}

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
    // A path that does not exist is no error for remove_all.
    fs::remove_all(path(relative), error);
    if (error)
        ADD_FAILURE() << "cannot remove " << path(relative) << ": " << error.message();
}

void RunLayout::makeDirectory(const std::string& relative) const { fs::create_directories(path(relative)); }

}  // namespace e2e
