// The shortest text of a float that reads back as the same float.
#include "core/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

std::string format_number(float value)
{
#if defined(__cpp_lib_to_chars)
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    if (ec != std::errc())
        return "?";
    return std::string(text, end);
#else
    return format_number_by_printf(value);
#endif
}

std::string format_number_by_printf(float value)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    // The fewest significant digits that read back as the same float, in printf's
    // scientific form: "d.ddde+XX".
    constexpr int kMostDigits = 9;  // enough for any float
    char scientific[32];
    for (int digits = 1; digits <= kMostDigits; ++digits) {
        std::snprintf(scientific, sizeof scientific, "%.*e", digits - 1, static_cast<double>(value));
        if (std::strtof(scientific, nullptr) == value)
            break;
    }
    // Split into sign, digits and exponent, then write the same digits in fixed
    // form; the shorter form wins, fixed on a tie.
    const std::string shortest = scientific;
    const std::size_t e = shortest.find('e');
    const bool negative = shortest[0] == '-';
    std::string mantissa = shortest.substr(negative ? 1 : 0, e - (negative ? 1 : 0));
    const int exponent = std::atoi(shortest.c_str() + e + 1);
    std::string digitsOnly;
    for (char c : mantissa)
        if (c != '.')
            digitsOnly += c;
    const int count = static_cast<int>(digitsOnly.size());
    std::string fixed;
    if (exponent >= count - 1) {
        // A whole number is written exactly, not as its short digits padded with zeros.
        char whole[64];
        std::snprintf(whole, sizeof whole, "%.0f", std::fabs(static_cast<double>(value)));
        fixed = whole;
    } else if (exponent >= 0)
        fixed = digitsOnly.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
                digitsOnly.substr(static_cast<std::size_t>(exponent + 1));
    else
        fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digitsOnly;
    const std::string sign = negative ? "-" : "";
    const std::string shortScientific = shortest.substr(negative ? 1 : 0);
    return sign + (fixed.size() <= shortScientific.size() ? fixed : shortScientific);
}
