// The shader program's report on standard output, as the tests expect it: an
// optional line for files that could not be read, then one block for each stage
// that did not compile and for a link that failed, each closed by the same line.
#pragma once

#include <string>

// The start of the line for a file that could not be read; the reason follows.
inline const std::string kShaderFileUnread = "ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: ";

// The first line of a block: label is VERTEX or FRAGMENT for a stage, PROGRAM for the link.
inline std::string shader_compile_header(const std::string& label)
{
    return "ERROR::SHADER_COMPILATION_ERROR of type: " + label + "\n";
}
inline const std::string kShaderLinkHeader = "ERROR::PROGRAM_LINKING_ERROR of type: PROGRAM\n";

// What closes every block, after the GL's log.
inline const std::string kShaderBlockEnd = "\n -- --------------------------------------------------- -- \n";
