/*
 * Keeps a fixed table of pointers to open files, which registeredFile reads by slot. The table
 * does not own the records, so each must be unregistered, or its move reported, before its address
 * goes stale.
 */
#include "console/file_registry.h"

namespace {

// The open files, so that every way out can write them out.
SequentialFile* openFiles[MAX_OPEN_FILES] = {};

}  // namespace

bool registerFile(SequentialFile& file) {
    for (SequentialFile*& slot : openFiles) {
        if (slot == nullptr) {
            slot = &file;
            return true;
        }
    }
    return false;
}

// Freed slots leave gaps that registerFile fills first.
void unregisterFile(const SequentialFile& file) {
    for (SequentialFile*& slot : openFiles) {
        if (slot == &file) {
            slot = nullptr;
        }
    }
}

void moveRegistration(const SequentialFile& from, SequentialFile& to) {
    for (SequentialFile*& slot : openFiles) {
        if (slot == &from) {
            slot = &to;
        }
    }
}

SequentialFile* registeredFile(int slot) {
    return slot >= 0 && slot < MAX_OPEN_FILES ? openFiles[slot] : nullptr;
}
