#pragma once
// A file's access ACL as a list of entries, read and written through libacl; the access it
// gives, and the ACL a replacement owned by another user gets.

#include <sys/acl.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace talvane::posix_acl {

struct Entry {
    acl_tag_t tag = ACL_UNDEFINED_TAG;  // ACL_USER_OBJ, ACL_USER, ... ACL_OTHER
    unsigned perm = 0;                  // read 4, write 2, execute 1
    std::uint32_t id = 0;               // named entries only
    bool operator==(const Entry&) const = default;
};

using Acl = std::vector<Entry>;

// The access ACL of `fd`, in the kernel's order (the one its permission bits make where it has
// none); nullopt where it cannot be read.
std::optional<Acl> read(int fd);
// `acl` made `fd`'s access ACL (the kernel sets the permission bits from it); false where it
// is no valid ACL or cannot be set, as on a file system without ACLs.
bool write(int fd, const Acl& acl);
// The ACL that gives what the permission bits `mode` give.
Acl from_mode(unsigned mode);

// The permission bits a user has under `acl` on a file of `owner` and `group`, as the kernel
// checks them; `in_group` tells whether the user belongs to a group.
unsigned access(const Acl& acl, std::uint32_t owner, std::uint32_t group, std::uint32_t uid,
                const std::function<bool(std::uint32_t)>& in_group);
// Permission bits that give nobody more than `acl` does, for a file system without ACLs: the
// owner's own, and for the owning group and others no more than any named entry gives.
unsigned mode_of(const Acl& acl);

// The ACL for a copy of the file now owned by `to_owner` and `to_group` in place of `owner` and
// `group`, that grants nobody more than `acl` did and keeps every grant it gave: the new owner
// gets `owner_access` (what it had), the former owner and group named entries, a new owning
// group no more than any of its members had. Entries in no particular order.
Acl handed_over(const Acl& acl, std::uint32_t owner, std::uint32_t group, std::uint32_t to_owner,
                std::uint32_t to_group, unsigned owner_access);

}  // namespace talvane::posix_acl
