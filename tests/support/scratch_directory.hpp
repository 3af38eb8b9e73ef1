// A fresh directory under /tmp for one test, removed with everything in it
// when the test ends; and a stay in another current directory.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace test_support {

class scratch_directory {
public:
    explicit scratch_directory(const std::string& prefix = "test") {
        std::string pattern = "/tmp/" + prefix + "_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make " + pattern);
        path_ = pattern;
    }
    scratch_directory(const scratch_directory&) = delete;
    scratch_directory& operator=(const scratch_directory&) = delete;
    ~scratch_directory() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

    const std::filesystem::path& path() const { return path_; }
    // The full name of `name` inside the directory.
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Writes `contents` byte for byte to `name` and returns its full name.
    std::string write_file(const std::string& name, const std::string& contents) const {
        const std::string p = file(name);
        std::ofstream(p, std::ios::binary) << contents;
        return p;
    }
    static std::string read_file(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::filesystem::path path_;
};

// Makes a directory the current one while in scope, then goes back to the
// one that was current before.
class inside_directory {
public:
    explicit inside_directory(const std::filesystem::path& directory)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(directory);
    }
    inside_directory(const inside_directory&) = delete;
    inside_directory& operator=(const inside_directory&) = delete;
    ~inside_directory() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
    }

private:
    std::filesystem::path previous_;
};

}  // namespace test_support
