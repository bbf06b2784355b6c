// Pictures of the window as PNG files.
#include "desktop/picture.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <vector>

#include <glad/gl.h>
#include <stb_image_write.h>

namespace {

constexpr int kChannels = 3;             // RGB; the window's alpha means nothing
constexpr int kMaxNameAttempts = 1000;   // -2 ... -999 after the time stamp

void appendToFile(void* context, void* data, int size)
{
    std::fwrite(data, 1, static_cast<std::size_t>(size), static_cast<std::FILE*>(context));
}

// The colour buffer's pixels, bottom row first as the GL gives them.
std::vector<unsigned char> readPixels(int width, int height)
{
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * kChannels);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glFinish();
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Encode into path, opened as file; closes it. False when writing or closing
// failed; errno then says why, and a half-written regular file is removed (a
// device or a pipe named as the picture stays).
bool writePngTo(std::FILE* file, const std::string& path, int width, int height)
{
    const std::vector<unsigned char> pixels = readPixels(width, height);
    stbi_flip_vertically_on_write(1);
    errno = 0;
    const bool encoded = stbi_write_png_to_func(appendToFile, file, width, height, kChannels, pixels.data(),
                                                width * kChannels) != 0;
    const bool written = !std::ferror(file);
    struct stat status {};
    const bool regular = fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
    const bool closed = std::fclose(file) == 0;
    if (encoded && written && closed)
        return true;
    const int reason = errno != 0 ? errno : EIO;
    if (regular)
        std::remove(path.c_str());
    errno = reason;
    return false;
}

}  // namespace

//
// writeFramebufferPng
// The picture being drawn, the right way up, into path.
//
bool writeFramebufferPng(const std::string& path, int width, int height)
{
    if (width <= 0 || height <= 0) {
        errno = EINVAL;
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    return writePngTo(file, path, width, height);
}

//
// saveFramePicture
// The picture under a fresh time-stamped name; the exclusive open makes sure no
// file, not even one made at the same moment, is overwritten.
//
std::string saveFramePicture(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);

    for (int attempt = 1; attempt < kMaxNameAttempts; ++attempt) {
        std::string name = std::string("sectorwalk-") + stamp;
        if (attempt > 1)
            name += "-" + std::to_string(attempt);
        name += ".png";
        std::FILE* file = std::fopen(name.c_str(), "wbx");
        if (!file) {
            if (errno == EEXIST)
                continue;
            return {};
        }
        if (!writePngTo(file, name, width, height))
            return {};
        return name;
    }
    return {};
}
