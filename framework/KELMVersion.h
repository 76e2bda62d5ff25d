#pragma once

// The library's version. CMake reads the project version from these three lines, so the header
// needs no configure step and cannot disagree with the package.
#define KELMLOGIC_VERSION_MAJOR 1
#define KELMLOGIC_VERSION_MINOR 0
#define KELMLOGIC_VERSION_PATCH 0

// One number that compares in order: 10000 * major + 100 * minor + patch.
#define KELMLOGIC_VERSION                                                                                    \
    (KELMLOGIC_VERSION_MAJOR * 10000 + KELMLOGIC_VERSION_MINOR * 100 + KELMLOGIC_VERSION_PATCH)
