// The image decoder for the web build. The desktop build links Debian's libstb;
// here the headers are compiled in, for the PNG files the page ships and the
// surfaces' textures it fetches, each uploaded at its own size (no image is resized).
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>
