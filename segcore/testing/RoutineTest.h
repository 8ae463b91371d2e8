#pragma once

#include "segcore/testing/Percentages.h"
#include "segcore/testing/TestFiles.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace segcore::testing {

// What a routine that ended in 4 must say: the file it names and why, either an errno (its
// text in the locale of the run) or words of the program's own.
struct Reason {
    std::string named; // the path, as it was given
    int error = 0;
    const char* text = nullptr;
};
// A path as a failure quotes it.
std::string Quoted(const std::string& path);
// Checks the last reason a routine kept: the path quoted, and the why.
void ExpectReason(const Reason& reason);
// Checks that the last reason names a path in `folder` (the folder or a file of it) and says
// the text of `error`.
void ExpectReasonWithin(const std::filesystem::path& folder, int error);
// The same, saying the program's own `text`.
void ExpectReasonWithin(const std::filesystem::path& folder, const char* text);
// A name of a row's folder with the why, for the tables.
struct ReasonAt {
    const char* name = nullptr; // nullptr: the row ends without a failure to explain
    int error = 0;
    const char* text = nullptr;

    Reason In(const TempDir& dir) const { return {dir / name, error, text}; }
};

// A fixture for the routines: a scratch folder, and afterwards no file number open, no
// descriptor leaked and no fault left armed.
class RoutineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    TempDir dir;
    Percentages progress;
    NullPump pump;
    std::int16_t count = CountNotSet;
    int descriptors = 0;
};

} // namespace segcore::testing
