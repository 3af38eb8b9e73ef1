/*
 * Orders spellings by their characters and joins them into one string, reading every text through
 * its interned record.
 */
#include "utils/spellings/seqs.hpp"

namespace utils::spellings::seqs {

namespace {
struct text_order {
    bool operator()(spelling a, spelling b) const { return a <= b; }
};
}  // namespace

void sort_spellings(spelling_seqs::growable_seq& v) {
    sequences::sort_growable_seq<spelling_seqs>(v, text_order{});
}

void sort_spellings(spelling_seqs::seq s) {
    sequences::sort_seq_proc<spelling_seqs>(s, text_order{});
}

// The flag, not an empty `out`, decides on the separator: the texts "" and "a" joined with ","
// give ",a".
std::string concat_spellings(spelling_seqs::seq s, std::string_view separator) {
    std::string out;
    bool first = true;
    for (spelling e : spelling_seqs::view(s)) {
        if (!first) out += separator;
        out += string_ref(e);
        first = false;
    }
    return out;
}

}  // namespace utils::spellings::seqs
