#pragma once

// A test fixture that works in a fresh directory of its own, as the current
// directory, with short file names as a user would type them.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class ScratchDirectoryTest : public testing::Test {
  protected:
    /// Makes a directory from the mkdtemp pattern (ending in XXXXXX) and
    /// moves into it.
    void enterScratchDirectory(std::string pattern) {
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
        previousDirectory = std::filesystem::current_path();
        std::filesystem::current_path(directory);
    }

    /// Moves back to where the test started and removes the directory.
    void leaveScratchDirectory() {
        std::filesystem::current_path(previousDirectory);
        std::filesystem::remove_all(directory);
    }

    /// Writes a file of exactly these bytes.
    static void put(const std::string& name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }

    /// The bytes of a file; empty when it cannot be read.
    static std::string contents(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

  private:
    std::string directory;
    std::filesystem::path previousDirectory;
};
