#pragma once

// For the preloaded test libraries: whether the file behind a descriptor is
// one they act on, by its path.

#include <stdio.h>
#include <string.h>
#include <unistd.h>

/// The path of the file open on `descriptor` contains `part`.
inline bool descriptorPathContains(int descriptor, const char* part) {
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0) {
        return false;
    }
    path[length] = '\0';
    return strstr(path, part) != nullptr;
}
