#pragma once
// Parameterised tests: the fixture of a suite run in both modes, and test names (a row's
// name, the mode, or both joined by "_").

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>

#include "tests/engine/run_helper.h"

namespace talvane_test {

inline const auto kBothModes = testing::Values(Mode::bit8, Mode::bit16);

// A suite run once in each mode, each test in a fresh folder.
class ModeTest : public testing::TestWithParam<Mode> {
  protected:
    Mode mode() const { return GetParam(); }
    TempDir dir;
};

inline std::string name_of(Mode mode) {
    return mode_name(mode);
}

template <class Row>
std::string name_of(const Row& row) {
    return row.name;
}

template <class... Parts>
std::string name_of(const std::tuple<Parts...>& parts) {
    return std::apply(
        [](const auto& first, const auto&... rest) {
            return (name_of(first) + ... + ("_" + name_of(rest)));
        },
        parts);
}

// Passed as the last argument of INSTANTIATE_TEST_SUITE_P.
struct ParamName {
    template <class Param>
    std::string operator()(const testing::TestParamInfo<Param>& info) const {
        return name_of(info.param);
    }
};

}  // namespace talvane_test
