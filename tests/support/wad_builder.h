// A Doom-format WAD made by a test: named lumps in order, laid out as a PWAD (the
// header, the lumps' bytes, the directory), and the little-endian pieces lumps are
// made of.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

struct WadBuilder {
    std::vector<std::pair<std::string, std::string>> lumps;  // name (at most 8 bytes), bytes

    WadBuilder& add(const std::string& name, const std::string& bytes)
    {
        lumps.emplace_back(name, bytes);
        return *this;
    }
    // The bytes of the first lump named name (which must be there).
    std::string& lump(const std::string& name)
    {
        for (auto& [n, bytes] : lumps)
            if (n == name)
                return bytes;
        throw std::runtime_error("the test's WAD has no lump " + name);
    }
    void remove(const std::string& name)
    {
        for (auto it = lumps.begin(); it != lumps.end(); ++it)
            if (it->first == name) {
                lumps.erase(it);
                return;
            }
    }

    static std::string i16(int v)
    {
        const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
        return {static_cast<char>(u & 0xff), static_cast<char>(u >> 8)};
    }
    static std::string i32(long long v)
    {
        const auto u = static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
        return {static_cast<char>(u & 0xff), static_cast<char>(u >> 8 & 0xff), static_cast<char>(u >> 16 & 0xff),
                static_cast<char>(u >> 24)};
    }
    // A lump name as eight bytes, NUL-padded.
    static std::string name8(const std::string& name)
    {
        std::string padded = name.substr(0, 8);
        padded.resize(8, '\0');
        return padded;
    }
    // Put the 16-bit value v at offset at of bytes.
    static void put_i16(std::string& bytes, std::size_t at, int v) { bytes.replace(at, 2, i16(v)); }
    static void put_i32(std::string& bytes, std::size_t at, long long v) { bytes.replace(at, 4, i32(v)); }

    // The whole file: "PWAD", the count, the directory's offset; the lumps; the directory.
    std::string bytes() const
    {
        std::string body;
        std::string directory;
        const std::size_t header = 12;
        for (const auto& [name, bytes] : lumps) {
            directory += i32(static_cast<long long>(header + body.size())) + i32(static_cast<long long>(bytes.size())) +
                         name8(name);
            body += bytes;
        }
        return "PWAD" + i32(static_cast<long long>(lumps.size())) + i32(static_cast<long long>(header + body.size())) +
               body + directory;
    }
};
