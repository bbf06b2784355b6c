// The GL header of the shared drawing code in the web build. The desktop build
// reaches GL 3.3 core through the loader glad generates; in the browser the same
// calls are WebGL 2, which emscripten links directly as GL ES 3.0 (no loader,
// nothing to resolve at run time). Code shared by both builds includes
// <glad/gl.h>; the web build puts this directory first on its include path.
#pragma once

#include <GLES3/gl3.h>
