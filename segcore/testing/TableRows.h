#pragma once

#include <gtest/gtest.h>
#include <ostream>
#include <string>

// Rows of a parameterised test's table, named and printed by what they are.
namespace segcore::testing {

// A row of a table of cases: its description names its case and is what a failure prints.
// Rows derive from it and list their own fields after the description.
struct Row {
    // From the description alone, so that a derived row's braces list its description among
    // its own fields (clang's -Wmissing-braces would ask for braces of their own around it).
    Row(const char* description) : what(description) {}

    const char* what;

    friend std::ostream& operator<<(std::ostream& out, const Row& row) { return out << row.what; }
};

// A row's description as a test name: "a FIFO at 002" gives "a_FIFO_at_002".
std::string CaseName(const std::string& what);

// Names each row after its description, so that a case reads .../empty_path, not .../0.
struct RowNames {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        return CaseName(info.param.what);
    }
};

} // namespace segcore::testing
