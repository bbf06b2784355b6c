// The shader files as a GLSL ES 3.00 (WebGL 2) context takes them.
//
// The shipped stages are written once, for GL 3.3 core. A GLSL ES compiler wants
// "#version 300 es" and a default float precision in the fragment stage; this
// rewrites the first line and nothing else, so one pair of files serves both
// builds. Plain C++; no GL.
#pragma once

#include <string>

// The version line the shader files are written with, and what replaces it:
// the ES version, a float precision for every stage, and a #line so that the
// compiler's reports still name the lines of the file.
constexpr const char* kDesktopVersionLine = "#version 330 core";
constexpr const char* kEsPreamble = "#version 300 es\nprecision highp float;\n#line 2\n";

// source with its first line rewritten when it is exactly kDesktopVersionLine
// (trailing white space and a carriage return allowed); any other source is
// returned unchanged, for the compiler to report.
inline std::string toGlslEs(const std::string& source)
{
    const std::size_t lineEnd = source.find('\n');
    const std::string first = source.substr(0, lineEnd);
    const std::size_t last = first.find_last_not_of(" \t\r");
    if (last == std::string::npos || first.compare(0, last + 1, kDesktopVersionLine) != 0)
        return source;
    const std::string rest = lineEnd == std::string::npos ? std::string() : source.substr(lineEnd + 1);
    return kEsPreamble + rest;
}
