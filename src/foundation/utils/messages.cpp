/*
 * Turns diagnostics into records, filters them through per-file pools and prints them through
 * their kind objects. A message given to a pool gets its text formatted and interned and its kind
 * stored, then passes the duplicate set, the counters and the caps before it joins the list;
 * freezing sorts that list. Whole pools can be merged either by copying kinds or by taking them
 * over. Allocation follows the current pool, so the pool methods enter the right pool with
 * within_pool before they create kinds, set nodes or list elements.
 */
#include "utils/messages.hpp"

#include <span>
#include <typeinfo>

#include "utils/exceptions.hpp"
#include "utils/files.hpp"
#include "utils/output/streams.hpp"
#include "utils/output/streams/storage.hpp"
#include "utils/sorting.hpp"

namespace utils::messages {

namespace {

using storage_management::varying_pools::within_pool;

// The gate through which the functions below reach a message's kind, so a null kind raises
// constraint_error instead of being dereferenced.
const message_kind& checked_kind(const message& m) {
    if (m.kind == nullptr) throw constraint_error();
    return *m.kind;
}

spelling checked_text(const message& m) {
    if (!spellings::is_proper_spelling(m.text)) throw constraint_error();
    return m.text;
}

// The null spelling is swapped for the interned empty one, so that a message without a file name
// or text can still be hashed.
hash_value hash_of(spelling s) {
    static const spelling empty = spellings::intern("");
    return spellings::hash_spelling(spellings::is_proper_spelling(s) ? s : empty);
}

// The kind a pool stores for a message it builds or copies: the shared
// object for the three base classes, else a copy in the current pool.
message_kind_cptr stored_kind(const message_kind& kind) {
    // The dynamic type decides, not is_error or a cast: a subclass of error_message_kind must not
    // be replaced by the shared object, which would lose its data and overrides.
    const std::type_info& type = typeid(kind);
    if (type == typeid(info_message_kind)) return &info_kind();
    if (type == typeid(warning_message_kind)) return &warning_kind();
    if (type == typeid(error_message_kind)) return &error_kind();
    const message_kind* copy = kind.copy();
    // A subclass that forgot to override copy() would be cut down to its
    // base class here and print or compare differently.
    if (typeid(*copy) != type) {
        exceptions::raise_exception<program_error>(std::string("message kind ") + type.name() +
                                                   " does not copy itself");
    }
    return copy;
}

}  // namespace

// ------------------------------------------------------------------ kinds

spelling message_kind::create_message_key(const message&) const { return spellings::no_spelling; }

// The base kind writes the bare text with no prefix; info_message_kind inherits this.
void message_kind::put_message_method(output::streams::stream& s, const message& m, bool) const {
    output::streams::put(s, spellings::string_ref(checked_text(m)));
}

// Comparing the class is enough only for kinds without data. A subclass with data that kept this
// version would have messages with different data treated as duplicates by the pool's set.
bool message_kind::same_kind_as(const message_kind& other) const {
    return typeid(*this) == typeid(other);
}

void warning_message_kind::put_message_method(output::streams::stream& s, const message& m,
                                              bool) const {
    // The text is checked before the prefix goes out, so a null text throws without leaving a lone
    // "Warning: " in the stream.
    const spelling text = checked_text(m);
    output::streams::put(s, "Warning: ");
    output::streams::put(s, spellings::string_ref(text));
}

void error_message_kind::put_message_method(output::streams::stream& s, const message& m,
                                            bool) const {
    // Checked first for the same reason as in the warning kind: nothing is written when the text
    // is null.
    const spelling text = checked_text(m);
    output::streams::put(s, "Error: ");
    output::streams::put(s, spellings::string_ref(text));
}

// The object is created at the first call and never deleted, so messages that point to it stay
// valid even while other static objects are being destroyed. stored_kind relies on this when it
// hands out the address instead of a copy.
const info_message_kind& info_kind() {
    static const info_message_kind& k = *new info_message_kind();
    return k;
}

const warning_message_kind& warning_kind() {
    static const warning_message_kind& k = *new warning_message_kind();
    return k;
}

const error_message_kind& error_kind() {
    static const error_message_kind& k = *new error_message_kind();
    return k;
}

// --------------------------------------------------------------- messages

bool operator==(const message& m1, const message& m2) {
    // Both kinds are checked before anything is compared, so a null kind throws even when the
    // other fields already differ.
    const message_kind& k1 = checked_kind(m1);
    const message_kind& k2 = checked_kind(m2);
    return k1.same_kind_as(k2) && m1.file_name == m2.file_name && m1.srcpos == m2.srcpos &&
           m1.text == m2.text;
}

// The kind takes no part, so an error and a warning with the same file, position and text share a
// hash and are told apart by operator==. Equal messages still hash alike, as equality requires
// those three fields to match.
hash_value hash(const message& m) {
    return hash_of(m.file_name) ^ m.srcpos.word() ^ hash_of(m.text);
}

// Messages with a primary key come before those without, since "no key" is the largest value: key
// 3 precedes 2147483647 whatever the positions. When neither has one, position decides, and the
// secondary key keeps messages at the same position in the order they were added.
bool less_or_equal(const message& x, const message& y) {
    if (x.primary_key != y.primary_key) return x.primary_key < y.primary_key;
    if (x.srcpos != y.srcpos) return x.srcpos < y.srcpos;
    return x.secondary_key <= y.secondary_key;
}

void sort(message_seqs::growable_seq& v) {
    const std::int32_t n = message_seqs::length(v);
    if (n < 2) return;
    // The span covers the sequence's own buffer, so the sort moves the elements where they stand;
    // the early return leaves lists of zero or one element alone.
    std::span<message> elements(message_seqs::buffer_ptr(v), std::size_t(n));
    sorting::sort_elements(elements, less_or_equal);
}

void put_message(output::streams::stream& s, const message& m, bool ignore_key) {
    checked_kind(m).put_message_method(s, m, ignore_key);
}

void put_line_message(output::streams::stream& s, const message& m, bool ignore_key) {
    put_message(s, m, ignore_key);
    output::streams::new_line(s);
}

std::string message_text(const message& m, bool ignore_key) {
    output::streams::storage::stream text;
    put_message(text, m, ignore_key);
    return text.contents();
}

// The kind copy is allocated in whichever pool is current, so the caller must enter the pool that
// will hold the message first. The keys are cleared because they describe a place in the source
// pool's order, not in the new one.
message copy_message(const message& m) {
    message copy = m;
    copy.kind = stored_kind(checked_kind(m));
    copy.primary_key = no_message_seq_index;
    copy.secondary_key = no_message_seq_index;
    return copy;
}

spelling format_spelling(std::string_view template_string, std::string_view arg1,
                         std::string_view arg2, std::string_view arg3, std::string_view arg4,
                         std::string_view arg5) {
    return spellings::intern(format(template_string, arg1, arg2, arg3, arg4, arg5));
}

strings::char_seq format_char_seq(std::string_view template_string, std::string_view arg1,
                                  std::string_view arg2, std::string_view arg3,
                                  std::string_view arg4, std::string_view arg5) {
    return strings::to_char_seq(format(template_string, arg1, arg2, arg3, arg4, arg5));
}

std::string srcpos_image(const message& m) { return srcpos_image(m.srcpos); }

// With an unknown column the result is like "a.adb:12: "; with an unknown line the position is
// empty and "a.adb:: " remains.
std::string full_srcpos_image(const message& m) {
    std::string text = files::last_part(spellings::string_ref(m.file_name));
    text += ':';
    text += srcpos_image(m);
    text += ": ";
    return text;
}

// ----------------------------------------------------------- message pools

message_pool::message_pool(spelling name) : gc_pool(spellings::string_ref(name)), file_name(name) {}

// Finalizing here, and not in a base destructor, means the members still exist and virtual calls
// made on the way still reach this class's overrides.
message_pool::~message_pool() { finalize_subpool(); }

void message_pool::clean_pool_method(storage_management::subpools::clean_reason reason) {
    // Everything below lives in the region that is about to be emptied, so
    // it is dropped without being visited.
    message_sets::reinit(already_seen);
    messages.reinit();
    message_count = 0;
    error_count = 0;
    frozen = false;
    messages_note_written_ = false;
    gc_pool::clean_pool_method(reason);
}

// The note goes straight into the list, bypassing the duplicate set, the counters and the caps;
// otherwise a note about a full pool could itself be dropped. It therefore does not raise
// error_count although its kind is an error. The caller must have made this pool current.
void message_pool::append_note(std::string_view template_string, natural count,
                               source_position srcpos) {
    message note;
    note.kind = &error_kind();
    note.file_name = file_name;
    note.srcpos = srcpos;
    note.text = format_spelling(template_string, image(count, ','));
    message_seqs::append(messages, note);
}

void message_pool::append_message(const message& m) { append_message_seen_by(m, *this); }

void message_pool::append_message_seen_by(const message& m, message_pool& seen) {
    // Read before anything changes, so a null kind throws with the set and the counters untouched.
    const bool is_error = checked_kind(m).is_error();
    {
        // The set node must live in the region of the pool that owns the set, so that pool is
        // current just for the insertion. A duplicate returns before it is counted.
        within_pool in_seen(seen);
        if (!message_sets::insert_if_absent(seen.already_seen, m)) return;
    }
    within_pool in_pool(*this);
    ++message_count;
    if (is_error) {
        ++error_count;
        // Errors are held only to error_limit, though they also raise message_count. With a limit
        // of 3, errors 1 to 3 are kept, the fourth is replaced by the note, and later ones are
        // counted but dropped silently.
        if (error_count <= error_limit) {
            message_seqs::append(messages, m);
        } else if (error_count == error_limit + 1) {
            append_note("Too many errors (%1).", error_count, m.srcpos);
        }
        return;
    }
    // The last place under the cap is left for the note. With a limit of 3 and no errors, messages
    // 1 and 2 are kept and the third offer writes "Too many messages (3)." in its stead.
    if (message_count <= message_limit - 1) {
        message_seqs::append(messages, m);
    } else if (!messages_note_written_) {
        // Normally written at exactly the cap; when the offer that reached
        // the cap was an error, the first non-error dropped after it writes
        // the note instead, so a pool never drops messages without saying so.
        messages_note_written_ = true;
        append_note("Too many messages (%1).", message_count, m.srcpos);
    }
}

void message_pool::give_message(const message_kind& kind, source_position srcpos,
                                std::string_view template_string, std::string_view arg1,
                                std::string_view arg2, std::string_view arg3, std::string_view arg4,
                                std::string_view arg5) {
    // Entered before stored_kind, so that a copied kind lives in this pool's region along with the
    // message that points to it.
    within_pool in_pool(*this);
    message m;
    m.file_name = file_name;
    m.srcpos = srcpos;
    m.primary_key = no_message_seq_index;
    // The place the message will take if it is kept, which preserves the order of arrival among
    // messages at one position.
    m.secondary_key = message_seqs::length(messages) + 1;
    m.text = format_spelling(template_string, arg1, arg2, arg3, arg4, arg5);
    m.kind = stored_kind(kind);
    // The key is made last because create_message_key receives the message with its file,
    // position, text and kind already filled in.
    m.message_key = kind.create_message_key(m);
    append_message(m);
}

void message_pool::freeze_messages() {
    // The order is settled before the length is frozen, and frozen is set only once both have
    // succeeded.
    sort(messages);
    {
        within_pool in_pool(*this);
        message_seqs::freeze_length(messages);
    }
    frozen = true;
}

void message_pool::append_messages(message_pool& from) {
    within_pool in_pool(*this);
    from.check_pinned();
    const std::int32_t n = message_seqs::length(from.messages);
    for (std::int32_t i = 1; i <= n; ++i) {
        // Comparing lengths shows whether the offer added an element, as append_message returns
        // nothing. A cap note also lengthens the list, so it is numbered like a kept message.
        const std::int32_t before = message_seqs::length(messages);
        append_message(copy_message(message_seqs::nth(from.messages, i)));
        // Only a copy that was kept is numbered; a dropped one leaves the
        // messages already there as they are.
        if (message_seqs::length(messages) > before) {
            message_seqs::ptr_top(messages)->primary_key = message_seqs::length(messages);
        }
    }
}

void message_pool::append_file_messages(message_pool& from) {
    within_pool in_pool(*this);
    from.check_pinned();
    offer_file_messages(from, true);
}

void message_pool::offer_file_messages(message_pool& from, bool copy_kinds) {
    const std::int32_t n = message_seqs::length(from.messages);
    for (std::int32_t i = 1; i <= n; ++i) {
        const message element = message_seqs::nth(from.messages, i);
        if (!spellings::case_insensitive_equal(element.file_name, file_name)) continue;
        message offered = element;
        if (copy_kinds) {
            offered = copy_message(element);
        } else {
            // The kind pointer is kept as it is; only the ordering keys from the other pool are
            // cleared.
            offered.primary_key = no_message_seq_index;
            offered.secondary_key = no_message_seq_index;
        }
        const std::int32_t before = message_seqs::length(messages);
        append_message(offered);
        if (message_seqs::length(messages) > before) {
            message* last = message_seqs::ptr_top(messages);
            last->primary_key = no_message_seq_index;
            // The secondary key becomes the new position in this list, so messages at the same
            // source position keep the order they had in `from`.
            last->secondary_key = message_seqs::length(messages);
        }
    }
}

// The message bound is one below the limit because the offer that reaches the limit is already
// replaced by the note, unless it is an error.
bool message_pool::passed_no_cap() const {
    return message_count <= message_limit - 1 && error_count <= error_limit;
}

void message_pool::take_file_messages(message_pool& from, bool seen_here) {
    within_pool in_pool(*this);
    from.check_pinned();
    const std::int32_t n = message_seqs::length(from.messages);
    // The raw buffer is indexed from 0, unlike nth, which counts from 1.
    const message* elements = message_seqs::buffer_ptr(from.messages);
    if (seen_here) {
        // This pool's set holds the distinct messages of `from` and nothing
        // else, and nothing has been counted here yet.
        if (message_count != 0 || message_seqs::length(messages) != 0) {
            exceptions::raise_exception<program_error>(
                "take_file_messages: the pool was not empty");
        }
        bool all_this_file = true;
        for (std::int32_t i = 0; i < n && all_this_file; ++i) {
            all_this_file = spellings::case_insensitive_equal(elements[i].file_name, file_name);
        }
        // Offered one by one, every message would be kept: none was dropped
        // or replaced in `from`, and all of them fit under the caps here.
        if (all_this_file && from.passed_no_cap() && n <= message_limit - 1 &&
            from.error_count <= error_limit) {
            messages.init_buffer(n);
            for (std::int32_t i = 0; i < n; ++i) {
                message kept = elements[i];
                kept.primary_key = no_message_seq_index;
                // The same number the one-by-one path gives: the first element, i = 0, gets 1.
                kept.secondary_key = i + 1;
                message_seqs::append(messages, kept);
            }
            // The counters are set directly because append_message, which would have raised them,
            // was bypassed.
            message_count = n;
            error_count = from.error_count;
            return;
        }
        // Offered one by one after all: the set starts again empty (its
        // nodes stay in the region until it is cleaned).
        message_sets::reinit(already_seen);
    }
    // Room for the largest possible result; messages about other files and duplicates leave part
    // of it unused.
    messages.init_buffer(message_seqs::length(messages) + n);
    offer_file_messages(from, false);
}

// Calling the three accessors creates the shared kinds now instead of at their first use.
void initialize() {
    (void)info_kind();
    (void)warning_kind();
    (void)error_kind();
    message_seqs::initialize();
    message_sets::initialize();
}

}  // namespace utils::messages
