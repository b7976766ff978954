// What a file holds, judged by its first bytes: S-records also after a byte order mark and
// blank lines, so that no such file is taken for something a run may overwrite.

#include <gtest/gtest.h>

#include <string>

#include "engine/destination/file_system.h"
#include "tests/engine/param_names.h"

namespace destination_fs = talvane::destination_fs;

namespace talvane_test {
namespace {

using destination_fs::Content;

struct Row {
    std::string name;
    std::string head;
    Content want;
};

class FileContent : public testing::TestWithParam<Row> {};

TEST_P(FileContent, Judged) {
    const Row& row = GetParam();
    EXPECT_EQ(destination_fs::classify_content(row.head.data(),
                                               static_cast<std::ptrdiff_t>(row.head.size())),
              row.want);
}

INSTANTIATE_TEST_SUITE_P(
    Heads, FileContent,
    testing::Values(Row{"Empty", "", Content::empty},
                    Row{"SRecord", "S00600004844521B\n", Content::s_record},
                    Row{"ByteOrderMark", "\xEF\xBB\xBFS00600004844521B\r\n", Content::s_record},
                    Row{"BlankLines", "\n\r\n  \t\nS1130000000102", Content::s_record},
                    Row{"MarkThenBlankLines", "\xEF\xBB\xBF\r\n\r\nS9030000FC", Content::s_record},
                    Row{"IntelHex", ":00000001FF\n", Content::intel_hex},
                    Row{"LowerCase", "s1 lower case is no record\n", Content::other},
                    Row{"ShortAfterBlanks", "\n\nS1", Content::other},
                    Row{"OnlyBlank", "\n\n\n", Content::other},
                    Row{"MarkAlone", "\xEF\xBB\xBF", Content::other},
                    Row{"Text", "release notes\n", Content::other},
                    Row{"BlankThenHex", "\n:00000001FF\n", Content::other}),
    ParamName());

TEST(FileContent, UnreadableWhenNotRead) {
    EXPECT_EQ(destination_fs::classify_content("S00", -1), Content::unreadable);
}

}  // namespace
}  // namespace talvane_test
