// One message patterns file through the reader (its glob patterns checked
// and their braces expanded) and, when it reads, a few messages leveled by
// its rules: the rules the index finds must give every message the level
// that testing every rule gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.hpp"
#include "st/inspection_configuration.hpp"
#include "st/message_attributes.hpp"
#include "st/message_patterns.hpp"
#include "utils/storage_management/subpools.hpp"
#include "utils/storage_management/varying_pools.hpp"

namespace sm = utils::storage_management;
namespace mp = st::message_patterns;
using be::be_messages::be_message_subkind;
using be::be_messages::error_likelihood_enum;
using st::message_attributes::message_age_enum;

namespace {

struct sample {
    const char* text;
    error_likelihood_enum likelihood;
    be_message_subkind subkind;
    const char* procedure;
    message_age_enum age;
};

// A check, an annotation and an informational message, with texts that the
// seeds' patterns match and miss.
const sample samples[] = {
    {"the Index is out of range: class$x", error_likelihood_enum::CHECK_MIGHT_FAIL,
     be_message_subkind::DIVIDE_BY_ZERO_CHECK, "compute", message_age_enum::ADDED},
    {"xabdyz", error_likelihood_enum::CHECK_CANNOT_FAIL,
     be_message_subkind::PRECONDITION_ANNOTATION, "abababababab", message_age_enum::UNCHANGED},
    {"", error_likelihood_enum::CHECK_WILL_FAIL, be_message_subkind::UNKNOWN_CALL_WARNING, "",
     message_age_enum::DROPPED},
    // Letters beyond ASCII in both cases, one whose folded form is shorter
    // (the Kelvin sign), and a byte that is not UTF-8.
    {"CAF\xc3\x89 \xce\xa3\xcf\x82 \xe2\x84\xaa \xe9", error_likelihood_enum::CHECK_MIGHT_FAIL,
     be_message_subkind::ARRAY_INDEXING_CHECK, "\xc3\x84rger", message_age_enum::ADDED},
};

// The level of the sample, found through the index; a level that testing
// every rule does not give is a fault of the index.
be::be_messages::message_severity_level checked_level(
    const sample& s, const st::message_attributes::precomputed_record& flags) {
    const auto level = mp::pattern_matching_probability(s.text, s.likelihood, s.subkind, flags,
                                                        s.procedure, s.age);
    if (level !=
        mp::level_by_every_rule(s.text, s.likelihood, s.subkind, flags, s.procedure, s.age))
        std::abort();
    return level;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::start_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz_support::write_input("patterns.xml", data, size);
    st::inspection_configuration::reset();
    mp::reset();
    {
        // The rule table lives in this region and goes with it.
        sm::subpools::subpool region("Fuzz_Patterns_Pool");
        sm::varying_pools::within_pool in_region(region);
        fuzz_support::refusal_allowed([&] {
            mp::init_rules(path);
            for (const sample& s : samples) {
                st::message_attributes::precomputed_record flags{};
                (void)checked_level(s, flags);
                flags.set(st::message_attributes::precomputed_message_attribute_kind::CHECK_IS_SOFT,
                          true);
                (void)checked_level(s, flags);
            }
        });
        mp::reset();
    }
    return 0;
}
