#pragma once
// A table row: source lines and the Intel HEX lines they must become.

#include <ostream>
#include <string>
#include <vector>

namespace talvane_test {

struct ConversionCase {
    std::string name;
    std::vector<std::string> source;
    std::vector<std::string> expected;
};

inline void PrintTo(const ConversionCase& c, std::ostream* os) {
    *os << c.name;
}

inline std::string case_name(const ConversionCase& c) {
    return c.name;
}

}  // namespace talvane_test
