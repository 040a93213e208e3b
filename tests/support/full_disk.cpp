// A test-only library that the end-to-end tests preload into the program
// (LD_PRELOAD); it is never linked into the program. Files whose path
// contains $TALVEN_FULL_NAME stand on a disk with $TALVEN_FULL_FREE bytes
// free (none when unset): a write or a reservation (fallocate) that needs
// more new space than is left takes what fits and then fails with ENOSPC,
// as a full disk does. Space is counted per file beyond the bytes it already
// holds or has reserved, so overwriting old bytes in place needs none. With
// $TALVEN_FULL_RESERVES set to 0 the disk cannot reserve space ahead:
// fallocate fails with EOPNOTSUPP, as on file systems without it.

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "support/descriptor_path.h"

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);
using PwriteFunction = ssize_t (*)(int, const void*, size_t, off_t);
using FallocateFunction = int (*)(int, int, off_t, off_t);

/// What one file on the full disk holds: its bytes and those reserved.
struct Extent {
    dev_t device;
    ino_t inode;
    long long end;  ///< the end of the space the file has
};

constexpr int MAXIMUM_FILES = 64;
Extent extents[MAXIMUM_FILES];
int extentCount = 0;
long long freeBytes = -1;  // read from the environment at the first use

bool onFullDisk(int descriptor) {
    const char* part = getenv("TALVEN_FULL_NAME");
    if (part == nullptr) {
        return false;
    }
    return descriptorPathContains(descriptor, part);
}

long long& freeSpace() {
    if (freeBytes < 0) {
        const char* text = getenv("TALVEN_FULL_FREE");
        freeBytes = text != nullptr ? atoll(text) : 0;
    }
    return freeBytes;
}

/// The space of the file open on descriptor, its length when first seen.
long long& extentOf(int descriptor) {
    static long long none = 0;
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        none = 0;
        return none;
    }
    for (int i = 0; i < extentCount; ++i) {
        if (extents[i].device == status.st_dev && extents[i].inode == status.st_ino) {
            if (extents[i].end < status.st_size) {
                extents[i].end = status.st_size;
            }
            return extents[i].end;
        }
    }
    if (extentCount == MAXIMUM_FILES) {
        none = status.st_size;
        return none;
    }
    extents[extentCount] = Extent{status.st_dev, status.st_ino, status.st_size};
    return extents[extentCount++].end;
}

/// How many of count bytes at offset fit; the space they need is taken.
size_t bytesThatFit(int descriptor, long long offset, size_t count) {
    long long& end = extentOf(descriptor);
    long long& left = freeSpace();
    const long long wanted = offset + static_cast<long long>(count);
    if (wanted <= end) {
        return count;
    }
    const long long fitEnd = end + left < wanted ? end + left : wanted;
    const long long fits = fitEnd > offset ? fitEnd - offset : 0;
    if (fitEnd > end) {
        left -= fitEnd - end;
        end = fitEnd;
    }
    return static_cast<size_t>(fits);
}

long long writePosition(int descriptor) {
    if (fcntl(descriptor, F_GETFL) & O_APPEND) {
        struct stat status;
        return fstat(descriptor, &status) == 0 ? status.st_size : 0;
    }
    return lseek(descriptor, 0, SEEK_CUR);
}

}  // namespace

extern "C" ssize_t write(int descriptor, const void* bytes, size_t count) {
    static const auto realWrite = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
    if (count > 0 && onFullDisk(descriptor)) {
        const size_t fits = bytesThatFit(descriptor, writePosition(descriptor), count);
        if (fits == 0) {
            errno = ENOSPC;
            return -1;
        }
        count = fits;
    }
    return realWrite(descriptor, bytes, count);
}

extern "C" ssize_t pwrite(int descriptor, const void* bytes, size_t count, off_t offset) {
    static const auto realPwrite = reinterpret_cast<PwriteFunction>(dlsym(RTLD_NEXT, "pwrite"));
    if (count > 0 && onFullDisk(descriptor)) {
        const size_t fits = bytesThatFit(descriptor, offset, count);
        if (fits == 0) {
            errno = ENOSPC;
            return -1;
        }
        count = fits;
    }
    return realPwrite(descriptor, bytes, count, offset);
}

extern "C" ssize_t pwrite64(int descriptor, const void* bytes, size_t count, off_t offset) {
    return pwrite(descriptor, bytes, count, offset);
}

extern "C" int fallocate(int descriptor, int mode, off_t offset, off_t length) {
    static const auto realFallocate =
        reinterpret_cast<FallocateFunction>(dlsym(RTLD_NEXT, "fallocate"));
    if (length > 0 && onFullDisk(descriptor)) {
        const char* reserves = getenv("TALVEN_FULL_RESERVES");
        if (reserves != nullptr && strcmp(reserves, "0") == 0) {
            errno = EOPNOTSUPP;
            return -1;
        }
        long long& end = extentOf(descriptor);
        const long long wanted = static_cast<long long>(offset) + length;
        if (wanted - end > freeSpace()) {
            errno = ENOSPC;
            return -1;
        }
        if (wanted > end) {
            freeSpace() -= wanted - end;
            end = wanted;
        }
    }
    return realFallocate(descriptor, mode, offset, length);
}

extern "C" int fallocate64(int descriptor, int mode, off_t offset, off_t length) {
    return fallocate(descriptor, mode, offset, length);
}
