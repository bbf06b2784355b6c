// The image decoder for the web build. The desktop build links Debian's libstb;
// here its one header is compiled in, for the PNG files the page ships.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
