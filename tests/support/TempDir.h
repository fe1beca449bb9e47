// A private temporary folder for a test, removed with everything in it afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace brellis::test {

class TempDir {
public:
    TempDir() {
        // mkdtemp creates the folder and replaces the trailing XXXXXX in place with a unique
        // suffix, so the pattern then holds the folder's path; data() gives it the writable buffer
        // it needs.
        std::string pattern = (std::filesystem::temp_directory_path() / "brellis-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        // Gives the owner full rights on the folder itself before removal, so remove_all can empty
        // it even when a test took them away; errors go to ec, so the destructor never throws.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // No check on the name: "a.txt" gives path_ + "/a.txt".
    std::string File(const std::string& name) const { return path_ + "/" + name; }

    void Write(const std::string& name, const std::string& bytes) const {
        // trunc replaces any earlier content, and binary keeps the bytes unchanged.
        std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(File(name), std::ios::binary);
        // A missing file leaves the stream failed, so the result is "".
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string path_;
};

} // namespace brellis::test
