// A Doom-format WAD read whole: its header and directory of lumps, checked.
//
// A WAD is "IWAD" or "PWAD", the count of its lumps and the offset of its
// directory (little-endian 32-bit each), then the lumps' bytes, and the directory:
// for each lump its offset, its size and a name of up to eight bytes, NUL-padded.
// A WAD is outside input: every offset, size and count is checked against the file
// before anything is read by it. Plain C++; no GL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct WadLump {
    std::string name;     // as in the directory, upper case as written, at most 8 bytes
    std::size_t offset;   // of its first byte in the file
    std::size_t size;     // bytes
};

struct Wad {
    std::string bytes;            // the whole file
    bool iwad = false;            // "IWAD" rather than "PWAD"
    std::vector<WadLump> lumps;   // in directory order
};

// The most a WAD may hold, in bytes: the largest WADs of the field are some
// hundreds of MiB; past this the file is refused before it is read whole.
constexpr std::size_t kMaxWadBytes = std::size_t{1} << 30;  // 1 GiB

// Take bytes as a WAD. False, with error saying what is wrong and where ("the
// directory (offset 1234, 56 lumps) reaches past the end of the file (1000 bytes)",
// "lump 12 (TEXTURE1) reaches past the end of the file"), when the header, the
// directory or any lump lies outside the file; wad is then empty.
bool read_wad(std::string bytes, Wad& wad, std::string& error);

// Read the file at path whole (at most kMaxWadBytes) and take it as a WAD. False,
// with error ("cannot read PATH: REASON", or read_wad's) when it cannot.
bool read_wad_file(const std::string& path, Wad& wad, std::string& error);

// The bytes of lump index (which must be below wad.lumps.size()).
std::string_view lump_bytes(const Wad& wad, std::size_t index);

// The index of the first lump named name at or after from, or wad.lumps.size().
std::size_t find_lump(const Wad& wad, std::string_view name, std::size_t from = 0);

// Little-endian integers at offset at of bytes; the caller has checked that they fit.
inline std::int16_t read_i16(std::string_view bytes, std::size_t at)
{
    return static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at]) |
                                     static_cast<unsigned char>(bytes[at + 1]) << 8);
}
inline std::uint16_t read_u16(std::string_view bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(read_i16(bytes, at));
}
inline std::int32_t read_i32(std::string_view bytes, std::size_t at)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24);
}

// A lump name (8 bytes, NUL-padded) at offset at, up to its first NUL.
std::string read_lump_name(std::string_view bytes, std::size_t at);

// The name a map's fields give a WAD's flat or wall texture: lower case, with any
// byte that is not a letter, a digit, '_' or '-' (a texture name's bytes) as '_'.
std::string texture_field_name(std::string_view wad_name);

// A WAD's bytes: the header, the lumps' bytes in order, then the directory. Each
// lump is a name (at most 8 bytes) and its bytes.
std::string write_wad(bool iwad, const std::vector<std::pair<std::string, std::string>>& lumps);
