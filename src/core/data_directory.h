// Where the viewer's data lies when no --data names it: the shaders, the textures
// and the shipped level, laid out as in the repository.
//
// The viewer reads its shaders and textures there, and sectormap looks there for
// the textures a map names, so that both find the same images. Plain C++; no GL.
#pragma once

#include <string>

// An installed program's data beside it (SECTORWALK_INSTALLED_DATA_DIR from the
// executable's directory, share/sectorwalk of its prefix) when that holds the
// shaders; else, for a program run from its build tree, the source tree it was
// built from. The installed copy comes first so that it never reads a source tree
// edited since it was installed.
std::string default_data_directory();
