#pragma once

struct SequentialFile;

/// Most files open at one time; the program itself needs three.
inline constexpr int MAX_OPEN_FILES = 16;

/// Enters an open file in the registry of open files, so that every way out
/// can write it out; false when all MAX_OPEN_FILES places are taken.
bool registerFile(SequentialFile& file);
/// Takes the file out of the registry; a file not in it is left alone.
void unregisterFile(const SequentialFile& file);
/// The registry's place of a record that moves to another address follows it.
void moveRegistration(const SequentialFile& from, SequentialFile& to);
/// The file registered in place slot (0 to MAX_OPEN_FILES - 1), or nullptr.
SequentialFile* registeredFile(int slot);
