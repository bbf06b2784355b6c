// Reading a surface texture's image: one open without waiting, fstat, decode from memory.
#include "core/texture_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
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

// Bytes read of a file before its header is looked at: enough for any PNG's (its
// size is in the first 33), and for most other formats'.
constexpr std::size_t kHeaderBytes = 64 * 1024;

// More of an open file into bytes, after what they hold, until they hold want bytes
// or the file ends; "" when read, else why not.
std::string read_more(int fd, const std::string& path, std::vector<unsigned char>& bytes, std::size_t want)
{
    std::size_t got = bytes.size();
    try {
        bytes.resize(want);
    } catch (const std::bad_alloc&) {
        return "there is not enough memory to read " + path;
    }
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            bytes.resize(got);
            return "cannot read " + path + ": " + std::strerror(errno);
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return {};
}

// The rest of an open regular file of size bytes (as fstat gave it) into bytes,
// which may hold its first bytes already; "" when read, else why not. A file that
// grows past the cap while read is refused.
std::string read_all(int fd, const std::string& path, std::vector<unsigned char>& bytes, std::size_t size)
{
    std::size_t want = std::max(size + 1, bytes.size() + 1);  // one more, to see a file that grew
    std::string problem = read_more(fd, path, bytes, want);
    while (problem.empty() && bytes.size() == want && want <= kMaxTextureFileBytes) {
        want = std::min(want * 2, kMaxTextureFileBytes + 1);
        problem = read_more(fd, path, bytes, want);
    }
    if (!problem.empty())
        return problem;
    if (bytes.size() > kMaxTextureFileBytes)
        return too_long(path);
    if (bytes.empty())
        return path + " is empty";
    return {};
}

// The size an image's header gives, from bytes (the first of the file, or all of it).
bool header_size(const std::vector<unsigned char>& bytes, int& width, int& height)
{
    int channels = 0;
    return stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels) &&
           width > 0 && height > 0;
}

// A budget in words: "512 MiB", "48 KiB", "1000 bytes".
std::string budget_words(std::size_t bytes)
{
    constexpr std::size_t kKiB = 1024, kMiB = 1024 * 1024;
    if (bytes != 0 && bytes % kMiB == 0)
        return std::to_string(bytes / kMiB) + " MiB";
    if (bytes != 0 && bytes % kKiB == 0)
        return std::to_string(bytes / kKiB) + " KiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

bool TextureFileIdentity::operator==(const TextureFileIdentity& other) const
{
    return device == other.device && inode == other.inode && bytes == other.bytes &&
           modified_ns == other.modified_ns;
}

namespace {

TextureFileIdentity identity_of(const struct stat& status)
{
    TextureFileIdentity identity;
    identity.device = static_cast<unsigned long long>(status.st_dev);
    identity.inode = static_cast<unsigned long long>(status.st_ino);
    identity.bytes = static_cast<unsigned long long>(status.st_size);
    identity.modified_ns = static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec;
    return identity;
}

// Up to and including the decoding, with the descriptor open until the bytes are in.
std::string read_open_image(int fd, const std::string& path, int channels, bool bottom_first, TextureImage& image,
                            const TextureAdmission& admit, TextureFileFacts& facts)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return "cannot read " + path + ": " + std::strerror(errno);
    facts.identity = identity_of(status);
    if (!S_ISREG(status.st_mode))
        return not_a_file(path, status.st_mode);
    if (status.st_size == 0)
        return path + " is empty";
    if (static_cast<unsigned long long>(status.st_size) > kMaxTextureFileBytes)
        return too_long(path);
    const std::size_t size = static_cast<std::size_t>(status.st_size);

    // The header first, from the file's first bytes (all of it, for a header that
    // lies further in); only an image that is let in is read whole.
    std::vector<unsigned char> bytes;
    std::string problem = read_more(fd, path, bytes, std::min(size + 1, kHeaderBytes));
    if (!problem.empty())
        return problem;
    if (bytes.empty())
        return path + " is empty";
    int width = 0, height = 0;
    bool known = header_size(bytes, width, height);
    if (!known && bytes.size() == kHeaderBytes) {
        problem = read_all(fd, path, bytes, size);
        if (!problem.empty())
            return problem;
        known = header_size(bytes, width, height);
    }
    if (!known)
        return path + " is not an image that can be decoded (a PNG file, whole)";
    facts.width = width;
    facts.height = height;
    if (static_cast<long long>(width) * height > kMaxSurfaceTexels)
        return path + " is " + std::to_string(width) + " x " + std::to_string(height) +
               " texels, more than the 8192 x 8192 a texture may have";
    if (admit) {
        problem = admit(width, height);
        if (!problem.empty())
            return problem;
    }
    problem = read_all(fd, path, bytes, size);
    if (!problem.empty())
        return problem;

    stbi_set_flip_vertically_on_load(bottom_first ? 1 : 0);
    const int length = static_cast<int>(bytes.size());  // at most kMaxTextureFileBytes, within an int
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

}  // namespace

//
// read_texture_image
// Opened once, checked on the descriptor, its size known from the header before
// the file is read whole and its pixels decoded.
//
std::string read_texture_image(const std::string& path, int channels, bool bottom_first, TextureImage& image)
{
    return read_texture_image(path, channels, bottom_first, image, nullptr, nullptr);
}

std::string read_texture_image(const std::string& path, int channels, bool bottom_first, TextureImage& image,
                               const TextureAdmission& admit, TextureFileFacts* facts)
{
    image = TextureImage{};
    TextureFileFacts learnt;
    std::string problem;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        problem = path + " cannot be opened: " + std::strerror(errno);
    } else {
        problem = read_open_image(fd, path, channels, bottom_first, image, admit, learnt);
        ::close(fd);
    }
    if (!problem.empty())
        image = TextureImage{};
    if (facts)
        *facts = learnt;
    return problem;
}

TextureFileIdentity texture_file_identity(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return {};
    return identity_of(status);
}

std::size_t surface_texture_budget()
{
    const char* value = std::getenv(kTestTextureBudgetVariable);
    if (value == nullptr || *value < '0' || *value > '9')
        return kSurfaceTextureBudget;
    char* end = nullptr;
    errno = 0;
    const unsigned long long bytes = std::strtoull(value, &end, 10);
    if (errno != 0 || *end != '\0')
        return kSurfaceTextureBudget;
    return static_cast<std::size_t>(bytes);
}

std::size_t surface_texture_bytes(int width, int height)
{
    constexpr double kRgbaBytes = 4.0;          // bytes a texel
    constexpr double kMipmapShare = 4.0 / 3.0;  // a full mipmap chain adds a third to the base level
    return static_cast<std::size_t>(static_cast<double>(width) * height * kRgbaBytes * kMipmapShare);
}

std::string TextureBudget::refusal(const std::string& path, int width, int height) const
{
    const std::size_t bytes = surface_texture_bytes(width, height);
    if (used <= limit && bytes <= limit - used)
        return {};
    return path + " does not fit the level's " + budget_words(limit) + " of textures";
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
