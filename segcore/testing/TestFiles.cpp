/*
 * Gives the tests their files and their view of the disk: repeatable content, whole-file reads and
 * writes, numbered segment sets, folder snapshots, descriptor counts and permission changes.
 * Content usually starts in Pattern, is cut and written through MakeSet, and is read back through
 * Concat for comparison. Failures of the stream helpers are thrown, so a broken setup cannot pass
 * for a result.
 */
#include "segcore/testing/TestFiles.h"

#include "segcore/testing/FaultSeam.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace segcore::testing {

namespace fs = std::filesystem;

// The generator's sequence is fixed by the standard, so the same length and seed give the same
// bytes on every run; each byte is the low eight bits of one draw.
Bytes Pattern(std::size_t length, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(length);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream in a failed state, so this one check after the
    // flush covers them all.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path);
    }
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    // Stream buffer iterators take the bytes raw, whitespace included.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

std::vector<Bytes> Cut(const Bytes& source, std::size_t length) {
    std::vector<Bytes> parts;
    // Advances by `length`, which must not be zero; the last part takes what is left.
    for (std::size_t at = 0; at < source.size(); at += length) {
        const auto from = source.begin() + static_cast<long>(at);
        parts.emplace_back(from, from + static_cast<long>(std::min(length, source.size() - at)));
    }
    return parts;
}

Bytes MakeSet(const TempDir& dir, const std::string& base, const std::vector<Bytes>& parts) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
        WriteFile(dir / (base + SegmentSuffix(static_cast<int>(i + 1))), parts[i]);
    }
    return Concat(parts);
}

Bytes Concat(const TempDir& dir, const std::string& base, int segments) {
    std::vector<Bytes> parts;
    for (int n = 1; n <= segments; ++n) {
        parts.push_back(ReadFile(dir / (base + SegmentSuffix(n))));
    }
    return Concat(parts);
}

std::vector<std::string> ListFolder(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting lets a test compare the list with a fixed one.
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const fs::path& path = entry.path();
        std::string& what = entries[path.filename().string()];
        // Links come first because the folder and size queries follow them, and asking the size of
        // a dangling link would throw.
        if (entry.is_symlink()) {
            what = "link to " + fs::read_symlink(path).string();
        } else if (entry.is_directory()) {
            what = "folder";
        } else if (entry.file_size() > (16u << 20)) {
            what = "large file of " + std::to_string(entry.file_size());
        } else {
            const Bytes bytes = ReadFile(path.string());
            what = "file " + std::string(bytes.begin(), bytes.end());
        }
    }
    return entries;
}

int OpenDescriptorCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count - 1; // the iterator's own
}

bool AnyFileNumberOpen() {
    return FaultSeam::OpenFiles() != 0;
}

std::string SegmentSuffix(int index) {
    const std::string digits = std::to_string(index);
    std::string suffix = ".000";
    suffix.replace(suffix.size() - std::min<std::size_t>(3, digits.size()), 3, digits);
    return suffix;
}

void Deny(const fs::path& path, fs::perms allowed) {
    if (::geteuid() == 0) {
        // The skip returns from this function only; the calling test runs on unless it checks for
        // the skip itself.
        GTEST_SKIP() << "permissions do not stop root";
    }
    fs::permissions(path, allowed);
}

void RestorePermissions(const TempDir& dir) {
    // The folder comes first, since without its own permissions it could not be listed.
    fs::permissions(dir.Path(), fs::perms::owner_all, fs::perm_options::add);
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        // Changing a link's permissions would change its target's.
        if (!entry.is_symlink()) {
            fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write,
                            fs::perm_options::add);
        }
    }
}

bool Shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

} // namespace segcore::testing
