#include "console/durable_replacement.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "console/file_identity.h"

namespace {

// The file a WRITE file's name leads to: through a symbolic link its
// target, so that the link stays a link; empty when it cannot be resolved.
std::string replacedPath(const std::string& name) {
    struct stat status;
    if (lstat(name.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
        return name;
    }
    char* resolved = realpath(name.c_str(), nullptr);
    if (resolved == nullptr) {
        return "";
    }
    std::string path(resolved);
    std::free(resolved);
    return path;
}

// Makes the new file beside path, exclusively, with the old file's
// permission bits and, where allowed, its owner; -1 with errno set when no
// file can be made there.
int makeFileBeside(const std::string& path, const struct stat& old, std::string& newPath) {
    const std::string base = lastPartOf(path);
    newPath = path.substr(0, path.size() - base.size()) + "." + base + ".XXXXXX";
    const int descriptor = mkostemp(newPath.data(), O_CLOEXEC);
    if (descriptor < 0) {
        return -1;
    }
    if (fchmod(descriptor, old.st_mode & 07777) != 0) {
        const int error = errno;
        close(descriptor);
        unlink(newPath.c_str());
        errno = error;
        return -1;
    }
    // Only root may give the file away; anyone else becomes its owner.
    if (old.st_uid != geteuid() || old.st_gid != getegid()) {
        [[maybe_unused]] const int ignored = fchown(descriptor, old.st_uid, old.st_gid);
    }
    return descriptor;
}

// Writes, syncs and renames the new file over path; 0 or the errno of the
// failure, after which the new file is gone and the old one untouched.
int replaceWith(const std::string& path, int descriptor, const std::string& newPath,
                std::string_view text) {
    int error = writeAll(descriptor, text);
    if (error == 0 && fsync(descriptor) != 0) {
        error = errno;
    }
    if (close(descriptor) != 0 && error == 0 && errno != EINTR) {
        error = errno;
    }
    if (error == 0 && rename(newPath.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        unlink(newPath.c_str());
        return error;
    }
    // The rename itself reaches the disk with the directory.
    const int directory = open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        fsync(directory);
        close(directory);
    }
    return 0;
}

bool cannotMakeFilesThere(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

}  // namespace

int writeAll(int descriptor, std::string_view text, long long offset) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count =
            offset < 0 ? write(descriptor, text.data() + written, text.size() - written)
                       : pwrite(descriptor, text.data() + written, text.size() - written,
                                static_cast<off_t>(offset + static_cast<long long>(written)));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return count < 0 ? errno : EIO;
        }
        written += static_cast<std::size_t>(count);
    }
    return 0;
}

// An old end marker is overwritten in the same write (the report is longer
// than the bytes after it), so no moment shows the old text cut and the new
// one missing.
int appendWhole(int descriptor, std::string_view text, long long markerAt) {
    if (markerAt < 0) {
        return writeAll(descriptor, text);
    }
    // pwrite on an O_APPEND descriptor would still land at the end.
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_APPEND);
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        return errno;
    }
    const int error = writeAll(descriptor, text, markerAt);
    const long long end = markerAt + static_cast<long long>(text.size());
    if (error == 0 && end < status.st_size && ftruncate(descriptor, end) != 0) {
        return errno;
    }
    return error;
}

// A file removed since it was opened is made anew under its name.
int replaceThroughFileBeside(int descriptor, const std::string& name, std::string_view text) {
    struct stat old;
    if (fstat(descriptor, &old) != 0) {
        return errno;
    }
    const std::string path = S_ISREG(old.st_mode) && old.st_nlink <= 1 ? replacedPath(name) : "";
    if (path.empty()) {
        return WRITE_IN_PLACE;
    }
    std::string newPath;
    const int beside = makeFileBeside(path, old, newPath);
    if (beside >= 0) {
        return replaceWith(path, beside, newPath, text);
    }
    return cannotMakeFilesThere(errno) ? WRITE_IN_PLACE : errno;
}
