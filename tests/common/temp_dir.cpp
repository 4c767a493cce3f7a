/*
 * Creates a unique scratch folder with mkdtemp under TMPDIR, or /tmp when TMPDIR is unset or
 * empty, and removes it with everything inside when the object is destroyed. Free helpers read and
 * write whole files in binary mode and list files recursively in sorted order.
 */
#include "common/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testkit {

CTempDir::CTempDir() {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the XXXXXX in place, which is why the string's own buffer is passed and
    // then kept as the path.
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/quorvex-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    m_path = pattern;
}

CTempDir::~CTempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(m_path, ec);
}

std::string CTempDir::File(const std::string& name) const {
    return m_path + "/" + name;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::vector<std::string> FilesBelow(const std::string& folder, const std::string& extension) {
    std::vector<std::string> files;
    std::error_code ec;
    // Because the error_code form is used, a missing folder gives an empty list instead of an
    // exception. The extension is compared with its dot, as in ".json".
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
        if (entry.is_regular_file() &&
            (extension.empty() || entry.path().extension() == extension)) {
            files.push_back(entry.path().string());
        }
    }
    // Sorting makes the result independent of the order the directory lists its entries.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace testkit
