#include "engine/destination/posix_acl.h"

#include <acl/libacl.h>

#include <algorithm>
#include <memory>
#include <type_traits>

namespace talvane::posix_acl {

namespace {

static_assert(ACL_READ == 4 && ACL_WRITE == 2 && ACL_EXECUTE == 1);
constexpr acl_perm_t kPerms[] = {ACL_READ, ACL_WRITE, ACL_EXECUTE};

// What libacl made, freed by it.
template <typename T>
using Owned = std::unique_ptr<T, int (*)(void*)>;

bool is_named(const Entry& e) {
    return e.tag == ACL_USER || e.tag == ACL_GROUP;
}

// The entry with `tag` and `id`; nullptr when there is none.
template <typename List>
auto* find(List& acl, acl_tag_t tag, std::uint32_t id = 0) {
    const auto at =
        std::ranges::find_if(acl, [&](const Entry& e) { return e.tag == tag && e.id == id; });
    return at == acl.end() ? nullptr : &*at;
}

unsigned mask_of(const Acl& acl) {
    const Entry* mask = find(acl, ACL_MASK);
    return mask != nullptr ? mask->perm : 7;
}

// The owner's, the owning group's (through the mask) and the others' bits.
struct Classes {
    unsigned owner = 0;
    unsigned group = 0;
    unsigned other = 0;
};

Classes classes_of(const Acl& acl, unsigned mask) {
    Classes c;
    for (const Entry& e : acl) {
        if (e.tag == ACL_USER_OBJ) c.owner = e.perm;
        if (e.tag == ACL_GROUP_OBJ) c.group = e.perm & mask;
        if (e.tag == ACL_OTHER) c.other = e.perm;
    }
    return c;
}

}  // namespace

std::optional<Acl> read(int fd) {
    const Owned<std::remove_pointer_t<acl_t>> acl(acl_get_fd(fd), acl_free);
    if (!acl) return std::nullopt;
    Acl out;
    acl_entry_t at = nullptr;
    for (int got = acl_get_entry(acl.get(), ACL_FIRST_ENTRY, &at); got == 1;
         got = acl_get_entry(acl.get(), ACL_NEXT_ENTRY, &at)) {
        Entry e;
        acl_permset_t perms = nullptr;
        if (acl_get_tag_type(at, &e.tag) != 0 || acl_get_permset(at, &perms) != 0)
            return std::nullopt;
        for (const acl_perm_t p : kPerms) e.perm |= acl_get_perm(perms, p) == 1 ? p : 0;
        if (is_named(e)) {
            const Owned<void> id(acl_get_qualifier(at), acl_free);
            if (!id) return std::nullopt;
            e.id = *static_cast<const std::uint32_t*>(id.get());  // uid_t or gid_t
        }
        out.push_back(e);
    }
    return out;
}

bool write(int fd, const Acl& acl) {
    acl_t made = acl_init(static_cast<int>(acl.size()));
    bool ok = made != nullptr;
    for (const Entry& e : acl) {
        acl_entry_t at = nullptr;
        acl_permset_t perms = nullptr;
        ok = ok && acl_create_entry(&made, &at) == 0 && acl_set_tag_type(at, e.tag) == 0 &&
             (!is_named(e) || acl_set_qualifier(at, &e.id) == 0) &&
             acl_get_permset(at, &perms) == 0 && acl_clear_perms(perms) == 0;
        for (const acl_perm_t p : kPerms)
            ok = ok && ((e.perm & p) == 0 || acl_add_perm(perms, p) == 0);
    }
    // libacl puts the entries in the kernel's order and refuses what is no ACL (the kernel takes
    // two entries for one user).
    ok = ok && acl_valid(made) == 0 && acl_set_fd(fd, made) == 0;
    const Owned<std::remove_pointer_t<acl_t>> freed(made, acl_free);
    return ok;
}

Acl from_mode(unsigned mode) {
    return {{ACL_USER_OBJ, mode >> 6 & 7, 0},
            {ACL_GROUP_OBJ, mode >> 3 & 7, 0},
            {ACL_OTHER, mode & 7, 0}};
}

unsigned access(const Acl& acl, std::uint32_t owner, std::uint32_t group, std::uint32_t uid,
                const std::function<bool(std::uint32_t)>& in_group) {
    const unsigned m = mask_of(acl);
    const Classes c = classes_of(acl, 7);
    if (uid == owner) return c.owner;
    // The mode's group bits are the mask (or the owning group's); where they are none the
    // kernel checks the mode alone and never looks at the ACL.
    if ((find(acl, ACL_MASK) != nullptr ? m : c.group) == 0) return in_group(group) ? 0 : c.other;
    if (const Entry* named = find(acl, ACL_USER, uid)) return named->perm & m;
    bool matched = false;
    unsigned granted = 0;
    for (const Entry& e : acl) {
        if ((e.tag == ACL_GROUP_OBJ && in_group(group)) || (e.tag == ACL_GROUP && in_group(e.id))) {
            matched = true;
            granted |= e.perm & m;
        }
    }
    return matched ? granted : c.other;
}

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
    Acl out;
    for (const Entry& e : acl) {
        if (is_named(e)) out.push_back({e.tag, e.perm & m, e.id});
    }
    out.push_back({ACL_OTHER, c.other, 0});
    if (owner == to_owner) {
        out.push_back({ACL_USER_OBJ, c.owner, 0});
    } else {
        out.push_back({ACL_USER_OBJ, owner_access & 7, 0});
        if (Entry* named = find(out, ACL_USER, owner)) {
            named->perm = c.owner;
        } else {
            out.push_back({ACL_USER, c.owner, owner});
        }
    }
    if (group == to_group) {
        out.push_back({ACL_GROUP_OBJ, c.group, 0});
    } else {
        // What every member of the new owning group had, whatever other group it is in: its
        // named entry, or else the least of the others' bits and every group's.
        unsigned members = c.other & c.group;
        for (const Entry& e : acl) {
            if (e.tag == ACL_GROUP) members &= e.perm & m;
        }
        if (const Entry* own = find(acl, ACL_GROUP, to_group)) members = own->perm & m;
        out.push_back({ACL_GROUP_OBJ, members, 0});
        if (Entry* named = find(out, ACL_GROUP, group)) {
            named->perm |= c.group;
        } else {
            out.push_back({ACL_GROUP, c.group, group});
        }
    }
    // A new owner or owning group leaves a named entry for the former one: a mask always, the
    // union of what it lets through.
    unsigned mask = 0;
    for (const Entry& e : out) {
        if (is_named(e) || e.tag == ACL_GROUP_OBJ) mask |= e.perm;
    }
    out.push_back({ACL_MASK, mask, 0});
    // A mask of none makes the kernel skip the ACL: the named users and groups would get the
    // others' bits, so others get none.
    if (mask == 0) find(out, ACL_OTHER)->perm = 0;
    return out;
}

}  // namespace talvane::posix_acl
