#pragma once
// Scratch folders and captured log output for the file tests.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/LogChannel.h"
#include "tests/support/LogCapture.h"

namespace zv::test {

// A fresh folder under the system's temporary folder, removed at the end.
// With enter set it is the working directory meanwhile.
class TestFolder {
public:
    explicit TestFolder(const std::string& name, bool enter = false)
        : mPath(std::filesystem::temp_directory_path() /
                ("cindervale-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(mPath);
        std::filesystem::create_directories(mPath);
        if (enter) {
            mOld = std::filesystem::current_path();
            std::filesystem::current_path(mPath);
        }
    }
    ~TestFolder() {
        if (!mOld.empty())
            std::filesystem::current_path(mOld);
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    std::string path(const std::string& relative = "") const {
        return relative.empty() ? mPath.string() : (mPath / relative).string();
    }
    // Writes a file (folders made as needed) and returns its full path.
    std::string write(const std::string& relative, const std::string& bytes) const {
        const std::filesystem::path full = mPath / relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << bytes;
        return full.string();
    }

private:
    std::filesystem::path mPath;
    std::filesystem::path mOld;
};

inline std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace zv::test
