// The contracts of the fuzz targets: a broken one prints what it was, with the
// target's name, to stderr and aborts, which libFuzzer reports as a crash.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#define FUZZ_REQUIRE(cond)                                                                        \
    do {                                                                                          \
        if (!(cond)) {                                                                            \
            std::fprintf(stderr, "%s: %s:%d: broken: %s\n", program_invocation_short_name, __FILE__, \
                         __LINE__, #cond);                                                        \
            std::abort();                                                                         \
        }                                                                                         \
    } while (0)
