// Reading a surface texture's image: one open without waiting, fstat, decode from memory.
#include "core/texture_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include <stb/stb_image.h>

void DecodedPixelsFree::operator()(unsigned char* pixels) const { stbi_image_free(pixels); }

namespace {

// What a file of this mode is, when it is no regular file: "a folder", "a pipe (FIFO)".
std::string not_a_file(const std::string& path, mode_t mode)
{
    if (S_ISDIR(mode))
        return path + " is a folder, not an image file";
    if (S_ISFIFO(mode))
        return path + " is a pipe (FIFO), not an image file";
    return path + " is not a regular file";
}

std::string too_long(const std::string& path)
{
    return path + " is more than " + std::to_string(kMaxTextureFileBytes) +
           " bytes, longer than any image of at most 8192 x 8192 texels";
}

// The whole of an open regular file of size bytes (as fstat gave it) into bytes;
// "" when read, else why not. A file that grows past the cap while read is refused.
std::string read_all(int fd, const std::string& path, std::vector<unsigned char>& bytes, std::size_t size)
{
    try {
        bytes.resize(size + 1);  // one more, to see a file that grew
    } catch (const std::bad_alloc&) {
        return "there is not enough memory to read " + path;
    }
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return "cannot read " + path + ": " + std::strerror(errno);
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
        if (got == bytes.size() && bytes.size() <= kMaxTextureFileBytes)
            bytes.resize(std::min(bytes.size() * 2, kMaxTextureFileBytes + 1));
    }
    if (got > kMaxTextureFileBytes)
        return too_long(path);
    bytes.resize(got);
    if (bytes.empty())
        return path + " is empty";
    return {};
}

}  // namespace

//
// read_texture_image
// Opened once, checked on the descriptor, read whole, its size known from the
// header before the pixels are decoded.
//
std::string read_texture_image(const std::string& path, int channels, bool bottom_first, TextureImage& image)
{
    image = TextureImage{};
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return path + " cannot be opened: " + std::strerror(errno);
    struct stat status {};
    std::string problem;
    std::vector<unsigned char> bytes;
    if (::fstat(fd, &status) != 0)
        problem = "cannot read " + path + ": " + std::strerror(errno);
    else if (!S_ISREG(status.st_mode))
        problem = not_a_file(path, status.st_mode);
    else if (status.st_size == 0)
        problem = path + " is empty";
    else if (static_cast<unsigned long long>(status.st_size) > kMaxTextureFileBytes)
        problem = too_long(path);
    else
        problem = read_all(fd, path, bytes, static_cast<std::size_t>(status.st_size));
    ::close(fd);
    if (!problem.empty())
        return problem;

    const int length = static_cast<int>(bytes.size());  // at most kMaxTextureFileBytes, within an int
    int width = 0, height = 0, own_channels = 0;
    if (!stbi_info_from_memory(bytes.data(), length, &width, &height, &own_channels) || width <= 0 || height <= 0)
        return path + " is not an image that can be decoded (a PNG file, whole)";
    if (static_cast<long long>(width) * height > kMaxSurfaceTexels)
        return path + " is " + std::to_string(width) + " x " + std::to_string(height) +
               " texels, more than the 8192 x 8192 a texture may have";
    stbi_set_flip_vertically_on_load(bottom_first ? 1 : 0);
    int decoded_channels = 0;
    unsigned char* pixels =
        stbi_load_from_memory(bytes.data(), length, &width, &height, &decoded_channels, channels);
    if (!pixels)
        return path + " is cut short or damaged: its pixels do not decode";
    image.width = width;
    image.height = height;
    image.channels = channels != 0 ? channels : decoded_channels;
    image.pixels.reset(pixels);
    return {};
}

std::string texture_image_problem(const std::string& path)
{
    TextureImage image;
    return read_texture_image(path, 0, false, image);
}

std::string texture_entry_problem(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode))
        return {};
    return not_a_file(path, status.st_mode);
}
