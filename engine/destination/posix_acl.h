#pragma once
// A file's access ACL as the kernel stores it in the extended attribute
// "system.posix_acl_access": a 4-byte header (version 2), then 8-byte entries (tag, permission
// bits, user or group ID), little-endian. Read, written, and handed over to a new owner.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvane {

namespace posix_acl {

enum Tag : std::uint16_t {
    kUserObj = 0x01,
    kUser = 0x02,
    kGroupObj = 0x04,
    kGroup = 0x08,
    kMask = 0x10,
    kOther = 0x20,
};

struct Entry {
    std::uint16_t tag = 0;
    std::uint16_t perm = 0;  // read 4, write 2, execute 1
    std::uint32_t id = 0;    // named entries only
    bool operator==(const Entry&) const = default;
};

using Acl = std::vector<Entry>;

inline constexpr char kName[] = "system.posix_acl_access";

// The entries of `bytes`; nullopt unless it is a version-2 ACL with one owner, owning group
// and other entry.
std::optional<Acl> parse(std::string_view bytes);
// The attribute's bytes, entries in the order the kernel requires.
std::string serialise(Acl acl);

// The permission bits a user has under `acl` on a file of `owner` and `group`, as the kernel
// checks them; `in_group` tells whether the user belongs to a group.
unsigned access(const Acl& acl, std::uint32_t owner, std::uint32_t group, std::uint32_t uid,
                const std::function<bool(std::uint32_t)>& in_group);

// The ACL that gives what the permission bits `mode` give.
Acl from_mode(unsigned mode);
// Permission bits that give nobody more than `acl` does, for a file system without ACLs: the
// owner's own, and for the owning group and others no more than any named entry gives.
unsigned mode_of(const Acl& acl);

// The ACL for a copy of the file now owned by `to_owner` and `to_group` in place of `owner` and
// `group`, that grants nobody more than `acl` did and keeps every grant it gave: the new owner
// gets `owner_access` (what it had), the former owner and group named entries with what they
// had, every named entry and the owning group what they had through the mask (a new owning
// group no more than any of its members had), and the mask their union; where that is none,
// others get none.
Acl handed_over(const Acl& acl, std::uint32_t owner, std::uint32_t group, std::uint32_t to_owner,
                std::uint32_t to_group, unsigned owner_access);

}  // namespace posix_acl

}  // namespace talvane
