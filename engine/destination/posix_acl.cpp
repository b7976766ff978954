#include "engine/destination/posix_acl.h"

#include <algorithm>

namespace talvane {

namespace posix_acl {

namespace {

constexpr std::uint32_t kVersion = 2;
constexpr std::size_t kHeader = 4;
constexpr std::size_t kEntry = 8;

std::uint32_t read_le(std::string_view bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = size; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

void write_le(std::string& out, std::uint32_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

unsigned mask_of(const Acl& acl) {
    for (const Entry& e : acl) {
        if (e.tag == kMask) return e.perm;
    }
    return 7;
}

// The order the kernel keeps: by tag, then by id.
void sort_entries(Acl& acl) {
    std::sort(acl.begin(), acl.end(), [](const Entry& a, const Entry& b) {
        return a.tag != b.tag ? a.tag < b.tag : a.id < b.id;
    });
}

Entry* find(Acl& acl, std::uint16_t tag, std::uint32_t id = 0) {
    for (Entry& e : acl) {
        if (e.tag == tag && e.id == id) return &e;
    }
    return nullptr;
}

}  // namespace

std::optional<Acl> parse(std::string_view bytes) {
    if (bytes.size() < kHeader || (bytes.size() - kHeader) % kEntry != 0 ||
        read_le(bytes, 0, 4) != kVersion)
        return std::nullopt;
    Acl acl;
    int owners = 0;
    int groups = 0;
    int others = 0;
    for (std::size_t at = kHeader; at < bytes.size(); at += kEntry) {
        Entry e{static_cast<std::uint16_t>(read_le(bytes, at, 2)),
                static_cast<std::uint16_t>(read_le(bytes, at + 2, 2) & 7),
                read_le(bytes, at + 4, 4)};
        switch (e.tag) {
            case kUserObj:
                ++owners;
                break;
            case kGroupObj:
                ++groups;
                break;
            case kOther:
                ++others;
                break;
            case kUser:
            case kGroup:
            case kMask:
                break;
            default:
                return std::nullopt;
        }
        if (e.tag != kUser && e.tag != kGroup) e.id = 0;
        acl.push_back(e);
    }
    if (owners != 1 || groups != 1 || others != 1) return std::nullopt;
    return acl;
}

std::string serialise(Acl acl) {
    sort_entries(acl);
    std::string out;
    write_le(out, kVersion, 4);
    for (const Entry& e : acl) {
        write_le(out, e.tag, 2);
        write_le(out, e.perm, 2);
        write_le(out, e.tag == kUser || e.tag == kGroup ? e.id : 0xFFFFFFFFU, 4);
    }
    return out;
}

unsigned access(const Acl& acl, std::uint32_t owner, std::uint32_t group, std::uint32_t uid,
                const std::function<bool(std::uint32_t)>& in_group) {
    const unsigned m = mask_of(acl);
    bool has_mask = false;
    unsigned owning = 0;
    unsigned others = 0;
    for (const Entry& e : acl) {
        if (e.tag == kUserObj && uid == owner) return e.perm;
        if (e.tag == kMask) has_mask = true;
        if (e.tag == kGroupObj) owning = e.perm;
        if (e.tag == kOther) others = e.perm;
    }
    // The mode's group bits are the mask (or the owning group's); where they are none the
    // kernel checks the mode alone and never looks at the ACL.
    if ((has_mask ? m : owning) == 0) return in_group(group) ? 0 : others;
    for (const Entry& e : acl) {
        if (e.tag == kUser && e.id == uid) return e.perm & m;
    }
    bool matched = false;
    unsigned granted = 0;
    for (const Entry& e : acl) {
        if ((e.tag == kGroupObj && in_group(group)) || (e.tag == kGroup && in_group(e.id))) {
            matched = true;
            granted |= e.perm & m;
        }
    }
    return matched ? granted : others;
}

Acl from_mode(unsigned mode) {
    return {{kUserObj, static_cast<std::uint16_t>(mode >> 6 & 7), 0},
            {kGroupObj, static_cast<std::uint16_t>(mode >> 3 & 7), 0},
            {kOther, static_cast<std::uint16_t>(mode & 7), 0}};
}

namespace {

// The owner's, the owning group's (through the mask) and the others' bits.
struct Classes {
    unsigned owner = 0;
    unsigned group = 0;
    unsigned other = 0;
};

Classes classes_of(const Acl& acl, unsigned mask) {
    Classes c;
    for (const Entry& e : acl) {
        if (e.tag == kUserObj) c.owner = e.perm;
        if (e.tag == kGroupObj) c.group = e.perm & mask;
        if (e.tag == kOther) c.other = e.perm;
    }
    return c;
}

bool is_named(const Entry& e) {
    return e.tag == kUser || e.tag == kGroup;
}

}  // namespace

unsigned mode_of(const Acl& acl) {
    const unsigned m = mask_of(acl);
    const Classes c = classes_of(acl, m);
    unsigned named = 7;
    for (const Entry& e : acl) {
        if (is_named(e)) named &= e.perm & m;
    }
    return c.owner << 6 | (c.group & named) << 3 | (c.other & named);
}

Acl handed_over(const Acl& acl, std::uint32_t owner, std::uint32_t group, std::uint32_t to_owner,
                std::uint32_t to_group, unsigned owner_access) {
    if (owner == to_owner && group == to_group) return acl;
    const unsigned m = mask_of(acl);
    const Classes c = classes_of(acl, m);
    const unsigned owner_perm = c.owner;
    const unsigned group_perm = c.group;
    const unsigned other_perm = c.other;
    Acl out;
    for (const Entry& e : acl) {
        if (is_named(e)) out.push_back({e.tag, static_cast<std::uint16_t>(e.perm & m), e.id});
    }
    out.push_back({kOther, static_cast<std::uint16_t>(other_perm), 0});
    if (owner == to_owner) {
        out.push_back({kUserObj, static_cast<std::uint16_t>(owner_perm), 0});
    } else {
        out.push_back({kUserObj, static_cast<std::uint16_t>(owner_access & 7), 0});
        if (Entry* named = find(out, kUser, owner)) {
            named->perm = static_cast<std::uint16_t>(owner_perm);
        } else {
            out.push_back({kUser, static_cast<std::uint16_t>(owner_perm), owner});
        }
    }
    if (group == to_group) {
        out.push_back({kGroupObj, static_cast<std::uint16_t>(group_perm), 0});
    } else {
        // What every member of the new owning group had, whatever other group it is in: its
        // named entry, or else the least of the others' bits and every group's.
        unsigned members = other_perm & group_perm;
        for (const Entry& e : acl) {
            if (e.tag == kGroup) members &= e.perm & m;
        }
        for (const Entry& e : acl) {
            if (e.tag == kGroup && e.id == to_group) members = e.perm & m;
        }
        out.push_back({kGroupObj, static_cast<std::uint16_t>(members), 0});
        if (Entry* named = find(out, kGroup, group)) {
            named->perm = static_cast<std::uint16_t>(named->perm | group_perm);
        } else {
            out.push_back({kGroup, static_cast<std::uint16_t>(group_perm), group});
        }
    }
    // A new owner or owning group leaves a named entry for the former one: a mask always.
    unsigned union_perm = 0;
    for (const Entry& e : out) {
        if (e.tag == kUser || e.tag == kGroup || e.tag == kGroupObj) union_perm |= e.perm;
    }
    out.push_back({kMask, static_cast<std::uint16_t>(union_perm), 0});
    // A mask of none makes the kernel skip the ACL: the named users and groups would get the
    // others' bits, so others get none.
    if (union_perm == 0) find(out, kOther)->perm = 0;
    sort_entries(out);
    return out;
}

}  // namespace posix_acl

}  // namespace talvane
