#pragma once

#include "segcore/testing/TempDir.h"

#include <filesystem>
#include <string>

// What a test does to the machine beyond its files' contents: rights, and shell commands.
namespace segcore::testing {

// Leaves `path` with only `allowed`; skips the test as root, whom permissions do not stop.
void Deny(const std::filesystem::path& path, std::filesystem::perms allowed);
// Gives the owner back every right on the folder and what it holds.
void RestorePermissions(const TempDir& dir);

// Runs `command` through the shell; true when it exits 0.
bool Shell(const std::string& command);
// The first line `command` prints, without its newline; empty where it prints none.
std::string ShellOutput(const std::string& command);
// `text` as one word of a shell command, whatever it holds (spaces, quotes).
std::string ShellQuoted(const std::string& text);

} // namespace segcore::testing
