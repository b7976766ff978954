// The access ACL read and written through libacl as setfacl and getfacl see it, the access it
// gives, and the ACL a replacement owned by another user gets: every grant kept, nobody gaining.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <tuple>

#include "engine/destination/posix_acl.h"

namespace talvane::posix_acl {
// gtest finds this overload by argument-dependent lookup in Entry's namespace, so a failed
// comparison of two ACLs prints each entry's tag, perm and id instead of raw bytes.
void PrintTo(const Entry& e, std::ostream* out) {
    *out << "{tag " << e.tag << ", perm " << e.perm << ", id " << e.id << "}";
}
}  // namespace talvane::posix_acl

namespace talvane_test {
namespace {

using talvane::posix_acl::Acl;
using namespace talvane::posix_acl;

// Short names for the libacl tags; their numeric order (owner, named users, owning group, named
// groups, mask, other) is the order sorted puts entries in.
constexpr acl_tag_t kUserObj = ACL_USER_OBJ;
constexpr acl_tag_t kUser = ACL_USER;
constexpr acl_tag_t kGroupObj = ACL_GROUP_OBJ;
constexpr acl_tag_t kGroup = ACL_GROUP;
constexpr acl_tag_t kMask = ACL_MASK;
constexpr acl_tag_t kOther = ACL_OTHER;

// Raw ids, never looked up by name, so they need not exist as accounts; setfacl takes them as
// numbers and getfacl -n prints them back the same way.
constexpr std::uint32_t kRoot = 0;
constexpr std::uint32_t kAlice = 1000;
constexpr std::uint32_t kBob = 1001;
constexpr std::uint32_t kNobody = 65534;
constexpr std::uint32_t kAdm = 4;
constexpr std::uint32_t kStaff = 50;
constexpr std::uint32_t kNogroup = 65534;

// In the kernel's order: by tag, then by id.
Acl sorted(Acl acl) {
    // Ties on tag and id can only come from duplicate entries, whose order std::sort leaves
    // unspecified.
    std::sort(acl.begin(), acl.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.tag, a.id) < std::tie(b.tag, b.id);
    });
    return acl;
}

// A file of this process in the temporary folder, removed at the end.
struct TempFile {
    // The name carries only the process id, so at most one TempFile may exist at a time; each test
    // here creates them one after another.
    std::string path =
        (std::filesystem::temp_directory_path() / ("posix_acl_" + std::to_string(::getpid())))
            .string();
    int fd = -1;
    // A leftover file is removed first so that O_EXCL makes a new one with no ACL; fchmod then
    // sets the exact mode, because the mode given to open is reduced by the umask. On failure fd
    // stays -1, which callers check.
    explicit TempFile(unsigned mode) {
        std::filesystem::remove(path);
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) ::fchmod(fd, mode);
    }
    ~TempFile() {
        if (fd >= 0) ::close(fd);
        std::filesystem::remove(path);
    }
    // Standard output of `command` with the file's path after it.
    std::string run(const std::string& command) const {
        std::string out;
        // The path is single-quoted for the shell and stderr is dropped, so the result holds only
        // what the command printed.
        std::FILE* pipe = ::popen((command + " '" + path + "' 2>/dev/null").c_str(), "r");
        if (pipe == nullptr) return out;
        std::array<char, 256> chunk{};
        while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) out += chunk.data();
        // A non-zero exit status adds the prefix "failed: ", so a failed command can never equal
        // an expected listing or the empty string.
        return ::pclose(pipe) == 0 ? out : "failed: " + out;
    }
    unsigned mode() const {
        struct stat st {};
        // Keeps the permission, setuid, setgid and sticky bits; 0xFFFF on fstat failure lies above
        // 07777 and so matches no expected mode.
        return ::fstat(fd, &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
    }
};

// Whether setfacl works on the temporary folder's file system.
bool acls_here() {
    const TempFile file(0600);
    // An empty result means setfacl exited with status 0, because run marks any other status; a
    // missing setfacl or a file system without ACLs makes the command fail.
    return file.fd >= 0 && file.run("setfacl -m u:65534:r--").empty();
}

// What setfacl wrote, read back in the kernel's order; a file without an ACL reads as its bits.
TEST(PosixAcl, ReadsWhatSetfaclWrote) {
    if (!acls_here()) GTEST_SKIP() << "no setfacl, or no ACLs in the temporary folder";
    // mode is the file's bits before setfacl, setfacl is the -m argument or nullptr for none, and
    // want is the ACL that read must return, in kernel order.
    struct Row {
        unsigned mode;
        const char* setfacl;
        Acl want;
    };
    // When no mask is given, setfacl makes one from the union of the group class: in the first row
    // the owning group's 4, staff's 2 and nobody's 6 give mask 6. In the second row the explicit
    // r-- mask gives 4, while alice and bob keep their stored 7 and 5.
    const Row rows[] = {
        {0640,
         "g:50:-w-,u:65534:rw-",
         {{kUserObj, 6, 0},
          {kUser, 6, kNobody},
          {kGroupObj, 4, 0},
          {kGroup, 2, kStaff},
          {kMask, 6, 0},
          {kOther, 0, 0}}},
        {0750,
         "u:1001:r-x,u:1000:rwx,m::r--",
         {{kUserObj, 7, 0},
          {kUser, 7, kAlice},
          {kUser, 5, kBob},
          {kGroupObj, 5, 0},
          {kMask, 4, 0},
          {kOther, 0, 0}}},
        {0751, nullptr, {{kUserObj, 7, 0}, {kGroupObj, 5, 0}, {kOther, 1, 0}}},
        {0000, nullptr, from_mode(0)},
    };
    for (const Row& row : rows) {
        const TempFile file(row.mode);
        ASSERT_GE(file.fd, 0);
        if (row.setfacl != nullptr) {
            ASSERT_EQ(file.run(std::string("setfacl -m ") + row.setfacl), "");
        }
        // read yields an optional, so the expected ACL is wrapped to compare both its presence and
        // its content.
        EXPECT_EQ(read(file.fd), std::optional<Acl>(row.want)) << row.mode;
    }
    EXPECT_EQ(read(-1), std::nullopt);
}

// Entries in any order, written as getfacl shows them; the permission bits follow (the
// group's are the mask). What is no ACL (no mask with named entries, no other entry, one user
// named twice) leaves the file as it was.
TEST(PosixAcl, WritesWhatGetfaclShows) {
    if (!acls_here()) GTEST_SKIP() << "no setfacl, or no ACLs in the temporary folder";
    // want is what getfacl -cpnE prints afterwards (numeric ids, no header, no effective-rights
    // notes), so the rows compare as plain strings.
    struct Row {
        Acl acl;
        const char* want;  // getfacl -cpnE; nullptr: refused
        unsigned mode;
    };
    // The first row lists its entries unsorted, yet getfacl shows them in kernel order, and the
    // group bits of 0664 come from the mask's 6, not the owning group's 4. The last three rows are
    // refused: a named user with no mask, no other entry, and bob named twice.
    const Row rows[] = {
        {{{kOther, 4, 0},
          {kMask, 6, 0},
          {kGroup, 2, kStaff},
          {kUser, 7, kBob},
          {kGroupObj, 4, 0},
          {kUser, 6, kNobody},
          {kUserObj, 6, 0},
          {kGroup, 1, kAdm}},
         "user::rw-\nuser:1001:rwx\nuser:65534:rw-\ngroup::r--\ngroup:4:--x\ngroup:50:-w-\n"
         "mask::rw-\nother::r--\n\n",
         0664},
        {from_mode(0751), "user::rwx\ngroup::r-x\nother::--x\n\n", 0751},
        {from_mode(0), "user::---\ngroup::---\nother::---\n\n", 0},
        {{{kUserObj, 6, 0}, {kUser, 6, kBob}, {kGroupObj, 4, 0}, {kOther, 0, 0}}, nullptr, 0640},
        {{{kUserObj, 6, 0}, {kGroupObj, 4, 0}}, nullptr, 0640},
        {{{kUserObj, 6, 0},
          {kUser, 6, kBob},
          {kUser, 4, kBob},
          {kGroupObj, 4, 0},
          {kMask, 6, 0},
          {kOther, 0, 0}},
         nullptr,
         0640},
    };
    for (const Row& row : rows) {
        const TempFile file(0640);
        ASSERT_GE(file.fd, 0);
        // Captured before the write so that a refused row can be shown to leave the ACL exactly as
        // it was.
        const std::string before = file.run("getfacl -cpnE");
        const std::string what = row.want != nullptr ? row.want : "refused";
        EXPECT_EQ(write(file.fd, row.acl), row.want != nullptr) << what;
        EXPECT_EQ(file.run("getfacl -cpnE"), row.want != nullptr ? row.want : before) << what;
        EXPECT_EQ(file.mode(), row.mode) << what;
        if (row.want != nullptr) {
            // A successful write reads back in kernel order, whatever order the entries were
            // written in.
            EXPECT_EQ(read(file.fd), std::optional<Acl>(sorted(row.acl))) << what;
        }
    }
    EXPECT_FALSE(write(-1, from_mode(0600)));
}

// root's 0640 file that nobody may write through a named entry; alice in staff.
const Acl kShared{{kUserObj, 6, 0},    {kUser, 6, kNobody}, {kUser, 7, kBob}, {kGroupObj, 4, 0},
                  {kGroup, 2, kStaff}, {kMask, 6, 0},       {kOther, 0, 0}};

// A process as access sees it: its uid and the groups it is in; membership in the owning group
// counts only if listed here.
struct Who {
    std::uint32_t uid;
    std::set<std::uint32_t> groups;
};

// owner and group belong to the file; access receives group membership as a predicate, answered
// from who.groups.
unsigned access_of(const Acl& acl, std::uint32_t owner, std::uint32_t group, const Who& who) {
    return access(acl, owner, group, who.uid,
                  [&](std::uint32_t g) { return who.groups.count(g) != 0; });
}

TEST(PosixAcl, AccessAsTheKernelChecksIt) {
    struct Row {
        Who who;
        unsigned want;
    };
    // With kShared owned by root:root: root as owner gets its entry's 6, nobody gets 6 through
    // mask 6, and alice in staff gets 2. Alice also in root gets 4|2 = 6, and alice in neither
    // group falls to other's 0.
    for (const Row& row :
         {Row{{kRoot, {kRoot}}, 6}, Row{{kNobody, {kNogroup}}, 6},
          Row{{kBob, {}}, 6},  // 7 cut by the mask
          Row{{kAlice, {kStaff}}, 2}, Row{{kAlice, {kStaff, kRoot}}, 6}, Row{{kAlice, {}}, 0}}) {
        EXPECT_EQ(access_of(kShared, kRoot, kRoot, row.who), row.want) << row.who.uid;
    }
    // A mask of none: the kernel checks the mode alone, named entries count for nothing.
    const Acl masked{{kUserObj, 6, 0},  {kUser, 0, kAlice}, {kUser, 4, kBob}, {kGroupObj, 0, 0},
                     {kGroup, 0, kAdm}, {kMask, 0, 0},      {kOther, 6, 0}};
    // Mask 0 makes the mode's group bits 0, so alice in root, the owning group, gets 0. The others
    // get other's 6, despite bob's named 4 and the adm entry.
    for (const Row& row : {Row{{kRoot, {}}, 6}, Row{{kAlice, {}}, 6}, Row{{kBob, {}}, 6},
                           Row{{kNobody, {kAdm}}, 6}, Row{{kAlice, {kRoot}}, 0}}) {
        EXPECT_EQ(access_of(masked, kRoot, kRoot, row.who), row.want) << row.who.uid;
    }
    // Permission bits alone, group bits none: members of the group get none.
    EXPECT_EQ(access_of(from_mode(0606), kRoot, kAdm, {kBob, {kAdm}}), 0U);
    EXPECT_EQ(access_of(from_mode(0606), kRoot, kAdm, {kBob, {}}), 6U);
}

// The hand-over, entry by entry, and the bits used where no ACL can be set.
TEST(PosixAcl, HandedOver) {
    // acl, owner and group describe the older file, and to_owner and to_group the replacement's
    // owners. runner is the access the replacing process had on the older file, and bits is what
    // mode_of must derive from the result.
    struct Row {
        const char* what;
        Acl acl;
        std::uint32_t owner, group, to_owner, to_group;
        unsigned runner;
        Acl want;
        unsigned bits;
    };
    // Second row: the new owning group nogroup gets 4, which both the older group's 4 and others'
    // 6 allowed. The former owner root is named with its 6 and the group root with its 4, and mask
    // 6 covers them all.
    const Row rows[] = {
        {"alice:adm 0006 to nobody: a mask of none, so others none",
         from_mode(0006),
         kAlice,
         kAdm,
         kNobody,
         kNogroup,
         6,
         {{kUserObj, 6, 0},
          {kUser, 0, kAlice},
          {kGroupObj, 0, 0},
          {kGroup, 0, kAdm},
          {kMask, 0, 0},
          {kOther, 0, 0}},
         0600},
        {"root 0646 to nobody: the new group what the older group and others both had",
         from_mode(0646),
         kRoot,
         kRoot,
         kNobody,
         kNogroup,
         6,
         {{kUserObj, 6, 0},
          {kUser, 6, kRoot},
          {kGroupObj, 4, 0},
          {kGroup, 4, kRoot},
          {kMask, 6, 0},
          {kOther, 6, 0}},
         0644},
        {"root 0776 to nobody",
         from_mode(0776),
         kRoot,
         kRoot,
         kNobody,
         kNogroup,
         6,
         {{kUserObj, 6, 0},
          {kUser, 7, kRoot},
          {kGroupObj, 6, 0},
          {kGroup, 7, kRoot},
          {kMask, 7, 0},
          {kOther, 6, 0}},
         0666},
        {"nogroup named with none: the new owning group nogroup none",
         {{kUserObj, 6, 0},
          {kUser, 6, kNobody},
          {kGroupObj, 6, 0},
          {kGroup, 0, kNogroup},
          {kGroup, 4, kAdm},
          {kMask, 6, 0},
          {kOther, 6, 0}},
         kRoot,
         kRoot,
         kNobody,
         kNogroup,
         6,
         {{kUserObj, 6, 0},
          {kUser, 6, kRoot},
          {kUser, 6, kNobody},
          {kGroupObj, 0, 0},
          {kGroup, 6, kRoot},
          {kGroup, 4, kAdm},
          {kGroup, 0, kNogroup},
          {kMask, 6, 0},
          {kOther, 6, 0}},
         0600},
        {"shared to nobody: named entries through the mask, bob's 7 cut to 6",
         kShared,
         kRoot,
         kRoot,
         kNobody,
         kNogroup,
         6,
         {{kUserObj, 6, 0},
          {kUser, 6, kRoot},
          {kUser, 6, kBob},
          {kUser, 6, kNobody},
          {kGroupObj, 0, 0},
          {kGroup, 4, kRoot},
          {kGroup, 2, kStaff},
          {kMask, 6, 0},
          {kOther, 0, 0}},
         0600},
        {"shared, group kept: the former owner named, the owning group as it was",
         kShared,
         kRoot,
         kRoot,
         kAlice,
         kRoot,
         0,
         {{kUserObj, 0, 0},
          {kUser, 6, kRoot},
          {kUser, 6, kBob},
          {kUser, 6, kNobody},
          {kGroupObj, 4, 0},
          {kGroup, 2, kStaff},
          {kMask, 6, 0},
          {kOther, 0, 0}},
         0000},
        {"root:adm 0640, owner kept: the former group named, the new one none",
         from_mode(0640),
         kRoot,
         kAdm,
         kRoot,
         kStaff,
         6,
         {{kUserObj, 6, 0}, {kGroupObj, 0, 0}, {kGroup, 4, kAdm}, {kMask, 4, 0}, {kOther, 0, 0}},
         0600},
        {"owner and group kept: the ACL as it was", kShared, kRoot, kRoot, kRoot, kRoot, 6, kShared,
         0600},
    };
    for (const Row& row : rows) {
        const Acl got =
            handed_over(row.acl, row.owner, row.group, row.to_owner, row.to_group, row.runner);
        // Both sides are sorted, because the order of handed_over's entries is not part of what is
        // checked.
        EXPECT_EQ(sorted(got), sorted(row.want)) << row.what;
        EXPECT_EQ(mode_of(got), row.bits) << row.what;
    }
}

// The list mixes uids with no groups, with the older or newer owning groups and with named groups.
// Each test thus meets the owner, named user, named group, owning group and other cases in both
// ACLs.
const std::vector<Who> kPeople{
    {kRoot, {kRoot}},   {kRoot, {}},       {kNobody, {kNogroup}},       {kBob, {}},
    {kBob, {kNogroup}}, {kBob, {kAdm}},    {kBob, {kAdm, kNogroup}},    {kBob, {kRoot}},
    {kAlice, {kStaff}}, {kAlice, {kRoot}}, {kAlice, {kStaff, kRoot}},   {kAlice, {kNogroup}},
    {kAlice, {}},       {kAlice, {kAdm}},  {kAlice, {kRoot, kNogroup}}, {kNobody, {kAdm}},
    {kNobody, {kRoot}}, {kNobody, {}},     {kBob, {kStaff, kNogroup}},  {kBob, {kRoot, kNogroup}}};

// Older files, each replaced by users who cannot keep its owner, its group or both: the kernel
// takes the handed-over ACL, and nobody gains access on it, nor on the bits used where no ACL
// can be set.
TEST(PosixAcl, HandedOverWidensNone) {
    // Without ACL support only the kernel write check is skipped; the model's access comparisons
    // still run.
    const bool kernel = acls_here();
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
            // This is the access the new owner has on the older file, as a process holding only
            // the new group; handed_over must leave exactly this to it.
            const unsigned runner =
                access_of(older.acl, older.owner, older.group, {to.owner, {to.group}});
            const Acl now =
                handed_over(older.acl, older.owner, older.group, to.owner, to.group, runner);
            if (kernel) {
                const TempFile file(0600);
                EXPECT_TRUE(write(file.fd, now)) << older.what << ": refused by the kernel";
            }
            // The fallback bits are turned back into an ACL so that access_of can judge them the
            // same way as the ACL.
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
                // after & ~before keeps only gained bits: before 4 and after 6 leave 2 and fail,
                // while a loss such as 6 to 4 passes.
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
    // Three hand-overs of root:root's kShared: owner and group both changed, only the owner
    // changed, only the group changed.
    for (const Row& row : {Row{kNobody, kNogroup}, Row{kNobody, kRoot}, Row{kRoot, kNogroup}}) {
        const unsigned runner = access_of(kShared, kRoot, kRoot, {row.to_owner, {row.to_group}});
        const Acl now = handed_over(kShared, kRoot, kRoot, row.to_owner, row.to_group, runner);
        for (const Who& who : kPeople) {
            const unsigned before = access_of(kShared, kRoot, kRoot, who);
            const unsigned after = access_of(now, row.to_owner, row.to_group, who);
            // A to_group of root keeps the owning group, so only a different to_group exempts its
            // members.
            const bool new_member = row.to_group != kRoot && who.groups.count(row.to_group) != 0;
            if (who.uid != row.to_owner && !new_member) {
                EXPECT_EQ(after, before) << who.uid << " loses on " << row.to_owner;
            }
        }
    }
}

}  // namespace
}  // namespace talvane_test
