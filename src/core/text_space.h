// White space in a map's text, as std::isspace judges it, for the loops that read
// every byte of a large file. Plain C++; no GL.
#pragma once

#include <cctype>

// Whether c is white space by std::isspace: the six ASCII spaces are, every other
// ASCII byte is not, in any locale, with no call into the C library; a byte from
// 0x80 up is asked of the library, whose locale decides.
inline bool is_c_space(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    if (u == ' ' || (u >= '\t' && u <= '\r'))
        return true;
    return u >= 0x80 && std::isspace(u) != 0;
}
