// Writing what a command of sectormap makes (a picture, an exported level).
//
// A file is written whole or not at all: the bytes go to a temporary file in the
// same directory, which then replaces the target by a rename, so a failure part-way
// leaves the target as it was and no temporary file behind. The path "-" stands for
// standard output. Plain C++ and POSIX.
#pragma once

#include <string>

// The path that stands for standard output.
constexpr const char* kStdoutPath = "-";

// Write bytes to path (or standard output for "-"). On failure prints
// "sectormap: PATH: cannot write: REASON" on standard error and returns false.
bool write_output(const std::string& path, const std::string& bytes);
