// A Doom-format WAD's header and directory, checked against the file.
#include "wad_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Loads a Doom-format WAD into memory and builds one from named lumps. read_wad_file gathers the
// bytes under the size limit and hands them to read_wad, which checks the header, then the
// directory's extent, then each lump, and fills wad only once all have passed. Lumps are kept as
// offsets into wad.bytes, so find_lump and lump_bytes work on a filled wad without copying lump
// data.
constexpr std::size_t kHeaderBytes = 12;     // identification, lump count, directory offset
constexpr std::size_t kEntryBytes = 16;      // offset, size, name
constexpr std::size_t kNameBytes = 8;

}  // namespace

std::string texture_field_name(std::string_view wad_name)
{
    std::string name;
    for (const char c : wad_name) {
        // Plain ASCII ranges keep the result independent of the locale: "FLAT5_4" becomes
        // "flat5_4", and "W[1" becomes "w_1".
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        const bool kept = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') || lower == '_' || lower == '-';
        name += kept ? lower : '_';
    }
    return name;
}

std::string read_lump_name(std::string_view bytes, std::size_t at)
{
    std::string name(bytes.substr(at, kNameBytes));
    // A name that fills all eight bytes has no NUL and is kept whole; "E1M1" followed by four NULs
    // is cut to "E1M1".
    if (const std::size_t nul = name.find('\0'); nul != std::string::npos)
        name.resize(nul);
    return name;
}

//
// read_wad
// Check the header, the directory and every lump against the file's size.
//
bool read_wad(std::string bytes, Wad& wad, std::string& error)
{
    // Emptied first, so that every failing return below leaves no old lumps behind.
    wad = Wad{};
    const std::string_view b(bytes);
    const std::string file_size = std::to_string(b.size()) + " bytes";
    if (b.size() < kHeaderBytes) {
        error = "the file (" + file_size + ") is too short for a WAD's header";
        return false;
    }
    const std::string_view id = b.substr(0, 4);
    if (id != "IWAD" && id != "PWAD") {
        error = "the file does not begin with IWAD or PWAD";
        return false;
    }
    const std::int32_t count = read_i32(b, 4);
    const std::int32_t directory = read_i32(b, 8);
    if (count < 0 || directory < 0) {
        error = "the header's lump count (" + std::to_string(count) + ") or directory offset (" +
                std::to_string(directory) + ") is negative";
        return false;
    }
    const std::size_t n = static_cast<std::size_t>(count);
    const std::size_t at = static_cast<std::size_t>(directory);
    // Dividing the room left, rather than multiplying n, cannot overflow. With 1000 bytes and a
    // directory at 900, 100 / 16 allows at most 6 lumps.
    if (at > b.size() || n > (b.size() - at) / kEntryBytes) {
        error = "the directory (offset " + std::to_string(at) + ", " + std::to_string(n) +
                " lumps) reaches past the end of the file (" + file_size + ")";
        return false;
    }
    std::vector<WadLump> lumps;
    lumps.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t entry = at + i * kEntryBytes;
        const std::int32_t offset = read_i32(b, entry);
        const std::int32_t size = read_i32(b, entry + 4);
        std::string name = read_lump_name(b, entry + 8);
        // The size is held against what remains after the offset, so no sum is formed; an empty
        // lump at the very end of the file passes.
        if (offset < 0 || size < 0 || static_cast<std::size_t>(offset) > b.size() ||
            static_cast<std::size_t>(size) > b.size() - static_cast<std::size_t>(offset)) {
            error = "lump " + std::to_string(i) + " (" + name + ") reaches past the end of the file (offset " +
                    std::to_string(offset) + ", size " + std::to_string(size) + ", " + file_size + ")";
            return false;
        }
        lumps.push_back({std::move(name), static_cast<std::size_t>(offset), static_cast<std::size_t>(size)});
    }
    // id is a view into bytes, so it must be read before bytes is moved away below.
    wad.iwad = id == "IWAD";
    wad.lumps = std::move(lumps);
    wad.bytes = std::move(bytes);
    return true;
}

bool read_wad_file(const std::string& path, Wad& wad, std::string& error)
{
    wad = Wad{};
    const auto close = [](std::FILE* f) { std::fclose(f); };
    std::unique_ptr<std::FILE, decltype(close)> file(std::fopen(path.c_str(), "rb"), close);
    if (!file) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string bytes;
    char piece[64 * 1024];
    for (;;) {
        const std::size_t got = std::fread(piece, 1, sizeof piece, file.get());
        if (got == 0)
            break;
        // Tested before the append, so bytes never grows past the limit; a file of exactly the
        // limit is accepted.
        if (bytes.size() + got > kMaxWadBytes) {
            error = "cannot read " + path + ": it is larger than " + std::to_string(kMaxWadBytes >> 20) + " MiB";
            return false;
        }
        bytes.append(piece, got);
    }
    // fread gives 0 both at the end of the file and on an error; only here are the two told apart,
    // so a partial read is not parsed.
    if (std::ferror(file.get())) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    return read_wad(std::move(bytes), wad, error);
}

std::string_view lump_bytes(const Wad& wad, std::size_t index)
{
    // The view points into wad.bytes and holds only while wad lives and its bytes are unchanged.
    const WadLump& lump = wad.lumps[index];
    return std::string_view(wad.bytes).substr(lump.offset, lump.size);
}

std::size_t find_lump(const Wad& wad, std::string_view name, std::size_t from)
{
    for (std::size_t i = from; i < wad.lumps.size(); ++i)
        if (wad.lumps[i].name == name)
            return i;
    return wad.lumps.size();
}

std::string write_wad(bool iwad, const std::vector<std::pair<std::string, std::string>>& lumps)
{
    // Lowest byte first, whatever the machine's own order: 300 is written as 2C 01 00 00.
    const auto put_i32 = [](std::string& out, std::size_t v) {
        for (int k = 0; k < 4; ++k)
            out += static_cast<char>((v >> (8 * k)) & 0xFF);
    };
    std::string body, directory;
    // Offsets count from the start of the file, so the first lump follows the header. Lumps of 10
    // and 6 bytes get offsets 12 and 22, and at ends at 28, where the directory starts.
    std::size_t at = kHeaderBytes;
    for (const auto& [name, bytes] : lumps) {
        put_i32(directory, at);
        put_i32(directory, bytes.size());
        std::string padded = name.substr(0, kNameBytes);
        padded.resize(kNameBytes, '\0');
        directory += padded;
        body += bytes;
        at += bytes.size();
    }
    std::string out = iwad ? "IWAD" : "PWAD";
    put_i32(out, lumps.size());
    put_i32(out, at);
    return out + body + directory;
}
