// The run layout: a fresh temporary directory laid out like the repository. The
// viewer starts in its run/ subdirectory and finds its data ("../map.txt", the two
// shader sources, the two textures) in the parent, copied from the source tree
// unless a test writes or removes them.
//
// Needs SECTORWALK_SOURCE_DIR, the source tree, in the harness's build; files that
// cannot be copied, written or removed are reported as test failures.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace e2e {

// The data files of a run, relative to the layout's root (the run directory's parent).
extern const char* const kMapFile;             // "map.txt"
extern const char* const kVertexShaderFile;    // "vertexshader.glsl"
extern const char* const kFragmentShaderFile;  // "fragmentshader.glsl"
extern const char* const kMapTextureFile;      // "sources/textures/brks_y.png"
extern const char* const kBallTextureFile;     // "sources/textures/w65b_2.png"

class RunLayout {
public:
    // A new temporary directory with run/ and every data file that the source
    // tree has, copied from it. What the source tree lacks is listed by missing().
    RunLayout();
    // Removes the whole directory tree.
    ~RunLayout();
    RunLayout(const RunLayout&) = delete;
    RunLayout& operator=(const RunLayout&) = delete;

    const std::string& root() const { return root_; }
    std::string runDir() const { return root_ + "/run"; }
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }

    // Data files that the source tree does not have, so the layout lacks them too.
    const std::vector<std::string>& missing() const { return missing_; }
    // Whether the layout has every data file; names the first it lacks.
    testing::AssertionResult complete() const;

    // Write (or replace) a file below the root, making its directories.
    void writeFile(const std::string& relative, const std::string& contents) const;
    void writeMap(const std::string& text) const { writeFile(kMapFile, text); }
    // Remove a file or a directory tree below the root; nothing if it is not there.
    void remove(const std::string& relative) const;
    // Make a directory (and its parents) below the root.
    void makeDirectory(const std::string& relative) const;

private:
    std::string root_;
    std::vector<std::string> missing_;
};

}  // namespace e2e
