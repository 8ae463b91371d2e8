/*
 * Turns a case's description into letters, digits and underscores, the form a test name can take.
 */
#include "segcore/testing/TableRows.h"

#include <cctype>

namespace segcore::testing {

std::string CaseName(const std::string& what) {
    std::string name;
    for (const char c : what) {
        const bool word = std::isalnum(static_cast<unsigned char>(c)) != 0;
        // A run of other characters adds one underscore, and none at the start.
        if (word) {
            name += c;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    while (!name.empty() && name.back() == '_') {
        name.pop_back();
    }
    return name;
}

} // namespace segcore::testing
