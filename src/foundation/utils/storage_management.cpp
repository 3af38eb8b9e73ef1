/*
 * Turns addresses, pools and dotted class names into printable text, and starts the statistics of
 * the pool families. A pool line is built by asking the resource at run time what it offers: its
 * tag goes through tags::tag_image, and a named pool adds its own text.
 */
#include "utils/storage_management.hpp"

#include <cctype>
#include <cstdint>

#include "std_output/impure.hpp"
#include "utils/storage_management/basic_pools.hpp"
#include "utils/storage_management/never_freed_pools.hpp"
#include "utils/storage_management/subpools.hpp"
#include "utils/storage_management/varying_pools.hpp"
#include "utils/strings.hpp"
#include "utils/utils.hpp"

namespace utils::storage_management {

namespace impure = std_output::impure;

std::string image(const void* address) {
    return hex_image(static_cast<longest_modular>(reinterpret_cast<std::uintptr_t>(address)));
}

void named_pool::dump_pool_method() const { impure::put_string(pool_name_method()); }

std::string pool_name(const named_pool& pool) { return pool.pool_name_method(); }

// Accepts resources that are not pools of this system: one without a tag is shown as
// "Memory_Resource" and gets no name part.
void dump_pool(const std::pmr::memory_resource& pool) {
    const auto* t = dynamic_cast<const tagged*>(&pool);
    impure::put_string(tags::tag_image(t != nullptr ? t->external_tag() : "MEMORY_RESOURCE"));
    if (const auto* n = dynamic_cast<const named_pool*>(&pool)) {
        // named_pool answers true by default, so the mark appears for each named pool whose class
        // does not override the answer.
        if (n->is_under_construction()) impure::put_string(" under-constr");
        impure::put_char(' ');
        n->dump_pool_method();
    }
    impure::new_line();
}

void dpool(const std::pmr::memory_resource* pool) {
    if (pool == nullptr) {
        impure::put_line("null pool");
        return;
    }
    dump_pool(*pool);
}

void initialize() {
    // The initializer of a local static runs once, even with concurrent callers, which makes later
    // calls do nothing.
    static const bool done = [] {
        // The families first, in the order their reports appear.
        basic_pools::basic_stats::the_statistics_pools_statistics();
        never_freed_pools::never_freed_stats::the_statistics_pools_statistics();
        varying_pool_internals::varying_pool_stats::the_statistics_pools_statistics();
        varying_pool_internals::stats_varying_pool_stats::the_statistics_pools_statistics();
        subpools::subpool_statistics_pools::the_statistics_pools_statistics();
        return true;
    }();
    (void)done;
}

}  // namespace utils::storage_management

namespace utils::tags {

// "UTILS.STORAGE_MANAGEMENT.BASIC_POOLS.LEAKY_POOL" gives "Leaky_Pool", and
// "A.LISTS.SEQUENCE_NODE" gives "Lists.Sequence_Node". A tag without a dot is used whole.
std::string tag_image(std::string_view external_tag) {
    std::string_view part = external_tag;
    if (auto dot = part.rfind('.'); dot != std::string_view::npos) {
        part = external_tag.substr(dot + 1);
        if (part == "SEQUENCE_NODE") {
            auto head = external_tag.substr(0, dot);
            auto dot2 = head.rfind('.');
            // With no second dot the part starts at 0, so "LISTS.SEQUENCE_NODE" is kept entire.
            part = external_tag.substr(dot2 == std::string_view::npos ? 0 : dot2 + 1);
        }
    }
    std::string result;
    result.reserve(part.size());
    bool after_alnum = false;
    for (char c : part) {
        // std::isalnum is undefined for negative values, which a plain char can hold.
        const auto u = static_cast<unsigned char>(c);
        // A character is lowered only after a letter or digit, so each word restarts in upper case
        // after '_' or '.'.
        result += after_alnum ? strings::to_lower(c) : strings::to_upper(c);
        after_alnum = std::isalnum(u) != 0;
    }
    return result;
}

void dump_tag(std::string_view external_tag) { std_output::impure::put_line(external_tag); }

}  // namespace utils::tags
