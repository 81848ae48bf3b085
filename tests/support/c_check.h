/* Checks for the test programs written in C: a condition that does not hold is printed with
 * its place and the values the message names, counted in `failures`, and the program goes on;
 * it ends with exit code 0 only when `failures` is still 0. */
#ifndef TESSARO_TESTS_C_CHECK_H
#define TESSARO_TESTS_C_CHECK_H

#include <stdio.h>

static int failures = 0;

#define CHECK(condition, ...)                               \
    do {                                                    \
        if (!(condition)) {                                 \
            fprintf(stderr, "%s:%d: ", __FILE__, __LINE__); \
            fprintf(stderr, __VA_ARGS__);                   \
            fprintf(stderr, " (%s)\n", #condition);         \
            ++failures;                                     \
        }                                                   \
    } while (0)

#endif
