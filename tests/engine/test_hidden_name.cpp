// The new file's hidden name: within the name limit, cut only between characters, and known
// again by the run that clears what a killed run left.

#include <gtest/gtest.h>

#include <string>

#include "engine/destination/file_system.h"
#include "talvane/native_path.h"
#include "tests/engine/param_names.h"

using talvane::narrow_path;
using talvane::native_path;
using talvane::destination_fs::hidden_name;
using talvane::destination_fs::is_hidden_name_of;

namespace talvane_test {
namespace {

std::string repeat(const std::string& part, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += part;
    return s;
}

// True when `s` ends after a whole UTF-8 character.
bool ends_whole(const std::string& s) {
    std::size_t i = s.size();
    int continuation = 0;
    while (i > 0 && (static_cast<unsigned char>(s[i - 1]) & 0xC0) == 0x80) --i, ++continuation;
    if (i == 0) return continuation == 0;
    const auto lead = static_cast<unsigned char>(s[i - 1]);
    const int expected = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    return continuation == expected;
}

struct Row {
    std::string name;
    std::string file;  // the destination's name
    std::size_t limit;
    std::size_t kept;  // bytes of the name the hidden name keeps
};

class HiddenName : public testing::TestWithParam<Row> {};

TEST_P(HiddenName, FitsAndIsKnownAgain) {
    const Row& row = GetParam();
    const std::string hidden = hidden_name("folder/" + row.file, row.limit);
    EXPECT_EQ(narrow_path(native_path(hidden).parent_path()), "folder");
    const std::string name = narrow_path(native_path(hidden).filename());
    ASSERT_TRUE(name.starts_with("."));
    EXPECT_LE(name.size(), row.limit);
    EXPECT_EQ(name.substr(1, row.kept + 1), row.file.substr(0, row.kept) + ".");
    EXPECT_TRUE(ends_whole(name.substr(0, row.kept + 1)));
    EXPECT_TRUE(is_hidden_name_of(name, "folder/" + row.file, row.limit));
    EXPECT_FALSE(is_hidden_name_of(name, "folder/other.HEX", row.limit));
    EXPECT_FALSE(
        is_hidden_name_of(name.substr(0, name.size() - 1) + "g", "folder/" + row.file, row.limit));
    EXPECT_NE(hidden_name("folder/" + row.file, row.limit), hidden);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HiddenName,
    testing::Values(Row{"Short", "out.HEX", 255, 7},
                    Row{"Ascii255", repeat("a", 251) + ".HEX", 255, 237},
                    Row{"Japanese253", repeat("ロ", 83) + ".HEX", 255, 237},
                    // The cut would fall inside a character: one byte before it, two back.
                    Row{"CutInsideCharacter", "a" + repeat("ロ", 83) + ".HEX", 255, 235},
                    Row{"SmallerLimit", repeat("ロ", 45) + ".HEX", 143, 123}),
    ParamName());

}  // namespace
}  // namespace talvane_test
