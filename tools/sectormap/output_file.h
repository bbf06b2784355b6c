// Writing what a command of sectormap makes (a picture, an exported level): to
// standard output for "-", otherwise as core/file_write.h writes a file.
#pragma once

#include <string>

// The path that stands for standard output.
constexpr const char* kStdoutPath = "-";

// Write bytes to path (or standard output for "-"). On failure prints
// "sectormap: PATH: cannot write: REASON" on standard error, followed by what the
// file holds now when that is not what it held before, and returns false.
bool write_output(const std::string& path, const std::string& bytes);
