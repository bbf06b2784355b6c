// The numbers of a saved map: the shortest text of a float that reads back as the
// same float, as the writer, the diagnostics and the editors' words write them.
//
// Plain C++; prints nothing.
#pragma once

#include <string>

// A float as the shortest text that reads back as the same float ("0.5", "4", "-1e+30").
std::string format_number(float value);

// format_number's text made with printf and strtof alone, for C++ libraries whose
// to_chars has no floating-point form (emscripten's, in the web build).
std::string format_number_by_printf(float value);
