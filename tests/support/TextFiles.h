// Whole-file reading and writing for tests that check what a program left on disk or damage a file before a start.
#pragma once

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace TestFiles {

// The file's bytes, or an empty text when it cannot be opened.
inline std::string ReadText(const std::string &path) {
    std::string text;
    if (FILE *file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, n);
        std::fclose(file);
    }
    return text;
}

inline void WriteText(const std::string &path, const std::string &text) {
    FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

} // namespace TestFiles
