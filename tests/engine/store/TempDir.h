/*
 * Gives the store tests a uniquely named folder tied to an object's lifetime, and helpers that
 * read and write whole files as raw bytes.
 */
#pragma once
// A fresh folder for one test, removed with everything in it afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace korvath::test {

class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the six X's in place, so the string must be writable.
        std::string pattern = (std::filesystem::temp_directory_path() / "korvath-store-XXXXXX").string();
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        // The error code overload keeps the destructor from throwing.
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    // The temporary stream closes when this statement ends.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace korvath::test
