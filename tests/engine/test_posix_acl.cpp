// The access ACL's kernel format read and written, the access it gives, and the ACL a
// replacement owned by another user gets: every grant kept, nobody gaining.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "engine/destination/posix_acl.h"

namespace posix_acl = talvane::posix_acl;

namespace talvane_test {
namespace {

using posix_acl::Acl;
using posix_acl::Entry;
using namespace posix_acl;

constexpr std::uint32_t kRoot = 0;
constexpr std::uint32_t kAlice = 1000;
constexpr std::uint32_t kBob = 1001;
constexpr std::uint32_t kNobody = 65534;
constexpr std::uint32_t kAdm = 4;
constexpr std::uint32_t kStaff = 50;
constexpr std::uint32_t kNogroup = 65534;

std::string le(std::uint32_t v, int size) {
    std::string s;
    for (int i = 0; i < size; ++i) s.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
    return s;
}

std::string entry(std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    return le(tag, 2) + le(perm, 2) + le(id, 4);
}

TEST(PosixAcl, ReadsTheKernelFormat) {
    const std::string bytes = le(2, 4) + entry(kUserObj, 6, 0xFFFFFFFF) + entry(kUser, 6, kNobody) +
                              entry(kGroupObj, 4, 0xFFFFFFFF) + entry(kMask, 6, 0xFFFFFFFF) +
                              entry(kOther, 0, 0xFFFFFFFF);
    const auto acl = parse(bytes);
    ASSERT_TRUE(acl);
    const Acl want{
        {kUserObj, 6, 0}, {kUser, 6, kNobody}, {kGroupObj, 4, 0}, {kMask, 6, 0}, {kOther, 0, 0}};
    EXPECT_EQ(*acl, want);
    EXPECT_EQ(serialise(*acl), bytes);
}

TEST(PosixAcl, RefusesWhatIsNoAcl) {
    const std::string base = entry(kUserObj, 6, 0) + entry(kGroupObj, 4, 0) + entry(kOther, 4, 0);
    for (const std::string& bytes :
         {std::string(), le(1, 4) + base, le(2, 4) + base + "xyz", le(2, 4) + base.substr(8),
          le(2, 4) + base + entry(0x40, 7, 0), le(2, 4) + base + entry(kUserObj, 7, 0)}) {
        EXPECT_FALSE(parse(bytes)) << bytes.size() << " bytes";
    }
}

TEST(PosixAcl, SerialisesInTheKernelsOrder) {
    const Acl acl{{kOther, 0, 0}, {kMask, 7, 0},     {kGroup, 4, 9}, {kGroup, 5, 3},
                  {kUser, 6, 20}, {kGroupObj, 4, 0}, {kUser, 6, 10}, {kUserObj, 6, 0}};
    const auto back = parse(serialise(acl));
    ASSERT_TRUE(back);
    const Acl want{{kUserObj, 6, 0}, {kUser, 6, 10}, {kUser, 6, 20}, {kGroupObj, 4, 0},
                   {kGroup, 5, 3},   {kGroup, 4, 9}, {kMask, 7, 0},  {kOther, 0, 0}};
    EXPECT_EQ(*back, want);
}

// root's 0640 file that nobody may write through a named entry; alice in staff.
const Acl kShared{{kUserObj, 6, 0},    {kUser, 6, kNobody}, {kUser, 7, kBob}, {kGroupObj, 4, 0},
                  {kGroup, 2, kStaff}, {kMask, 6, 0},       {kOther, 0, 0}};

struct Who {
    std::uint32_t uid;
    std::set<std::uint32_t> groups;
};

unsigned access_of(const Acl& acl, std::uint32_t owner, std::uint32_t group, const Who& who) {
    return access(acl, owner, group, who.uid,
                  [&](std::uint32_t g) { return who.groups.count(g) != 0; });
}

TEST(PosixAcl, AccessAsTheKernelChecksIt) {
    struct Row {
        Who who;
        unsigned want;
    };
    for (const Row& row :
         {Row{{kRoot, {kRoot}}, 6}, Row{{kNobody, {kNogroup}}, 6},
          Row{{kBob, {}}, 6},  // 7 cut by the mask
          Row{{kAlice, {kStaff}}, 2}, Row{{kAlice, {kStaff, kRoot}}, 6}, Row{{kAlice, {}}, 0}}) {
        EXPECT_EQ(access_of(kShared, kRoot, kRoot, row.who), row.want) << row.who.uid;
    }
    // A mask of none: the kernel checks the mode alone, named entries count for nothing.
    const Acl masked{{kUserObj, 6, 0},  {kUser, 0, kAlice}, {kUser, 4, kBob}, {kGroupObj, 0, 0},
                     {kGroup, 0, kAdm}, {kMask, 0, 0},      {kOther, 6, 0}};
    for (const Row& row : {Row{{kRoot, {}}, 6}, Row{{kAlice, {}}, 6}, Row{{kBob, {}}, 6},
                           Row{{kNobody, {kAdm}}, 6}, Row{{kAlice, {kRoot}}, 0}}) {
        EXPECT_EQ(access_of(masked, kRoot, kRoot, row.who), row.want) << row.who.uid;
    }
    // Permission bits alone, group bits none: members of the group get none.
    EXPECT_EQ(access_of(from_mode(0606), kRoot, kAdm, {kBob, {kAdm}}), 0U);
    EXPECT_EQ(access_of(from_mode(0606), kRoot, kAdm, {kBob, {}}), 6U);
}

const std::vector<Who> kPeople{
    {kRoot, {kRoot}},   {kRoot, {}},       {kNobody, {kNogroup}},       {kBob, {}},
    {kBob, {kNogroup}}, {kBob, {kAdm}},    {kBob, {kAdm, kNogroup}},    {kBob, {kRoot}},
    {kAlice, {kStaff}}, {kAlice, {kRoot}}, {kAlice, {kStaff, kRoot}},   {kAlice, {kNogroup}},
    {kAlice, {}},       {kAlice, {kAdm}},  {kAlice, {kRoot, kNogroup}}, {kNobody, {kAdm}},
    {kNobody, {kRoot}}, {kNobody, {}},     {kBob, {kStaff, kNogroup}},  {kBob, {kRoot, kNogroup}}};

// Older files, each replaced by users who cannot keep its owner, its group or both: nobody
// gains access on the handed-over ACL, nor on the bits used where no ACL can be set.
TEST(PosixAcl, HandedOverWidensNone) {
    struct Older {
        const char* what;
        Acl acl;
        std::uint32_t owner;
        std::uint32_t group;
    };
    const std::vector<Older> olders{
        {"shared", kShared, kRoot, kRoot},
        {"0006", from_mode(0006), kAlice, kAdm},
        {"0606", from_mode(0606), kRoot, kAdm},
        {"0646", from_mode(0646), kRoot, kRoot},
        {"0776", from_mode(0776), kRoot, kRoot},
        {"0640", from_mode(0640), kAlice, kAdm},
        {"nogroup named less",
         {{kUserObj, 6, 0},
          {kUser, 6, kNobody},
          {kGroupObj, 6, 0},
          {kGroup, 0, kNogroup},
          {kGroup, 4, kAdm},
          {kMask, 6, 0},
          {kOther, 6, 0}},
         kRoot,
         kRoot},
        {"a group named less",
         {{kUserObj, 6, 0}, {kGroupObj, 6, 0}, {kGroup, 0, kAdm}, {kMask, 6, 0}, {kOther, 6, 0}},
         kRoot,
         kRoot},
        {"mask none",
         {{kUserObj, 0, 0}, {kUser, 4, kBob}, {kGroupObj, 0, 0}, {kMask, 0, 0}, {kOther, 6, 0}},
         kAlice,
         kAdm},
        {"named none",
         {{kUserObj, 6, 0}, {kUser, 0, kBob}, {kGroupObj, 4, 0}, {kMask, 4, 0}, {kOther, 6, 0}},
         kAlice,
         kAdm},
    };
    struct To {
        std::uint32_t owner;
        std::uint32_t group;
    };
    for (const Older& older : olders) {
        for (const To& to : {To{kNobody, kNogroup}, To{kNobody, older.group},
                             To{older.owner, kNogroup}, To{kBob, kStaff}}) {
            if (to.owner == older.owner && to.group == older.group) continue;
            const unsigned runner =
                access_of(older.acl, older.owner, older.group, {to.owner, {to.group}});
            const Acl now =
                handed_over(older.acl, older.owner, older.group, to.owner, to.group, runner);
            ASSERT_TRUE(parse(serialise(now))) << older.what << ": not an ACL the kernel takes";
            const Acl bits = from_mode(mode_of(now));
            for (const Who& who : kPeople) {
                const unsigned before = access_of(older.acl, older.owner, older.group, who);
                const unsigned after = access_of(now, to.owner, to.group, who);
                const unsigned plain = access_of(bits, to.owner, to.group, who);
                const std::string where =
                    std::string(older.what) + " to " + std::to_string(to.owner) + ":" +
                    std::to_string(to.group) + ", uid " + std::to_string(who.uid);
                if (who.uid == to.owner) {
                    // The runner gets what it had; its uid in other groups is another process.
                    if (who.groups == std::set<std::uint32_t>{to.group}) {
                        EXPECT_EQ(after, runner) << where;
                        EXPECT_EQ(plain, runner) << where;
                    }
                    continue;
                }
                EXPECT_EQ(after & ~before, 0U) << where << " gains on the ACL";
                EXPECT_EQ(plain & ~before, 0U) << where << " gains on the bits";
            }
        }
    }
}

// kShared's grants all stay: only a member of a new owning group may lose the others' bits.
TEST(PosixAcl, HandedOverKeepsEveryGrant) {
    struct Row {
        std::uint32_t to_owner;
        std::uint32_t to_group;
    };
    for (const Row& row : {Row{kNobody, kNogroup}, Row{kNobody, kRoot}, Row{kRoot, kNogroup}}) {
        const unsigned runner = access_of(kShared, kRoot, kRoot, {row.to_owner, {row.to_group}});
        const Acl now = handed_over(kShared, kRoot, kRoot, row.to_owner, row.to_group, runner);
        for (const Who& who : kPeople) {
            const unsigned before = access_of(kShared, kRoot, kRoot, who);
            const unsigned after = access_of(now, row.to_owner, row.to_group, who);
            const bool new_member = row.to_group != kRoot && who.groups.count(row.to_group) != 0;
            if (who.uid != row.to_owner && !new_member) {
                EXPECT_EQ(after, before) << who.uid << " loses on " << row.to_owner;
            }
        }
    }
}

// The three cases as getfacl shows them.
TEST(PosixAcl, HandedOverCases) {
    // alice:adm 0006 replaced by nobody: the mask would be none, so others get none.
    const Acl plain = from_mode(0006);
    Acl want{{kUserObj, 6, 0},  {kUser, 0, kAlice}, {kGroupObj, 0, 0},
             {kGroup, 0, kAdm}, {kMask, 0, 0},      {kOther, 0, 0}};
    EXPECT_EQ(handed_over(plain, kAlice, kAdm, kNobody, kNogroup, 6), want);
    EXPECT_EQ(mode_of(want), 0600U);
    // root's 0646: the new group no more than the older group and others both had.
    want = {{kUserObj, 6, 0},   {kUser, 6, kRoot}, {kGroupObj, 4, 0},
            {kGroup, 4, kRoot}, {kMask, 6, 0},     {kOther, 6, 0}};
    EXPECT_EQ(handed_over(from_mode(0646), kRoot, kRoot, kNobody, kNogroup, 6), want);
    EXPECT_EQ(mode_of(want), 0644U);
    // nogroup named with none: the new owning group nogroup gets none.
    const Acl named{{kUserObj, 6, 0},      {kUser, 6, kNobody}, {kGroupObj, 6, 0},
                    {kGroup, 0, kNogroup}, {kGroup, 4, kAdm},   {kMask, 6, 0},
                    {kOther, 6, 0}};
    want = {{kUserObj, 6, 0},      {kUser, 6, kRoot},  {kUser, 6, kNobody},
            {kGroupObj, 0, 0},     {kGroup, 6, kRoot}, {kGroup, 4, kAdm},
            {kGroup, 0, kNogroup}, {kMask, 6, 0},      {kOther, 6, 0}};
    EXPECT_EQ(handed_over(named, kRoot, kRoot, kNobody, kNogroup, 6), want);
    EXPECT_EQ(mode_of(want), 0600U);
}

TEST(PosixAcl, HandedOverAsGetfaclShowsIt) {
    const unsigned runner = access_of(kShared, kRoot, kRoot, {kNobody, {kNogroup}});
    const Acl want{{kUserObj, 6, 0},    {kUser, 6, kRoot}, {kUser, 6, kBob},
                   {kUser, 6, kNobody}, {kGroupObj, 0, 0}, {kGroup, 4, kRoot},
                   {kGroup, 2, kStaff}, {kMask, 6, 0},     {kOther, 0, 0}};
    EXPECT_EQ(handed_over(kShared, kRoot, kRoot, kNobody, kNogroup, runner), want);
    // Owner and group kept: the ACL as it was.
    EXPECT_EQ(handed_over(kShared, kRoot, kRoot, kRoot, kRoot, 6), kShared);
}

// The format as this system's kernel writes it, where setfacl and an ACL file system are here.
TEST(PosixAcl, ReadsWhatSetfaclWrote) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string file = (dir / ("posix_acl_" + std::to_string(::getpid()))).string();
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const std::string command = "setfacl -m u:65534:rw-,g:50:-w- '" + file + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
        std::filesystem::remove(file);
        GTEST_SKIP() << "no setfacl, or no ACLs on " << dir;
    }
    std::string value(1024, '\0');
    const ssize_t got = ::getxattr(file.c_str(), kName, value.data(), value.size());
    std::filesystem::remove(file);
    ASSERT_GT(got, 0);
    value.resize(static_cast<std::size_t>(got));
    const auto acl = parse(value);
    ASSERT_TRUE(acl);
    const Acl want{{kUserObj, 6, 0},    {kUser, 6, kNobody}, {kGroupObj, 4, 0},
                   {kGroup, 2, kStaff}, {kMask, 6, 0},       {kOther, 0, 0}};
    EXPECT_EQ(*acl, want);
}

}  // namespace
}  // namespace talvane_test
