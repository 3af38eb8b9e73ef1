// Diagnostic messages and message pools.
//
// A message is a plain record (kind, file, position, key, two ordering keys,
// text).  Its kind decides whether it counts as an error, how its key is
// made and how it is printed; subclasses of message_kind add their own data.
// A message pool is a collectable region that holds one source file's
// messages: it drops exact duplicates, caps the number of messages and of
// errors (one note each when a cap is passed), and sorts its messages into
// their final order when frozen.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "utils/hash_sets.hpp"
#include "utils/messages/format.hpp"
#include "utils/sequences.hpp"
#include "utils/spellings.hpp"
#include "utils/storage_management/gc_pools.hpp"
#include "utils/storage_management/varying_pools.hpp"
#include "utils/strings.hpp"

namespace utils::output::streams {
class stream;
}

namespace utils::messages {

using spellings::spelling;

// 1 .. 2147483647; the largest value means "no such key" and sorts last.
using message_seq_index = std::int32_t;
inline constexpr message_seq_index no_message_seq_index = 2147483647;

class message_kind;
using message_kind_cptr = const message_kind*;

struct message {
    message_kind_cptr kind = nullptr;  // never null in a stored message
    spelling file_name;
    source_position srcpos;
    spelling message_key;
    message_seq_index primary_key = no_message_seq_index;
    message_seq_index secondary_key = no_message_seq_index;
    spelling text;
};

// The root class of message kinds.  It has no data; subclasses that add
// data override copy() and same_kind_as() as well.
class message_kind {
public:
    message_kind() = default;
    message_kind(const message_kind&) = default;
    message_kind& operator=(const message_kind&) = default;
    virtual ~message_kind() = default;

    // Whether messages of this kind count as errors in a pool.
    virtual bool is_error() const { return false; }
    // The message key for m (called while m.message_key is still null).
    virtual spelling create_message_key(const message& m) const;
    // Writes m the way the user sees it (the base kinds ignore ignore_key).
    virtual void put_message_method(output::streams::stream& s, const message& m,
                                    bool ignore_key) const;

    // A copy of this object made in the current pool; it lives as long as
    // that pool's region.  Every subclass returns an object of its own class.
    virtual const message_kind* copy() const { return copy_in_current_pool(*this); }
    // Same class and equal data.
    virtual bool same_kind_as(const message_kind& other) const;

protected:
    template <class Kind>
    static const Kind* copy_in_current_pool(const Kind& kind) {
        void* where = storage_management::varying_pools::the_varying_pool().allocate(sizeof(Kind),
                                                                                     alignof(Kind));
        return ::new (where) Kind(kind);
    }
};

class info_message_kind : public message_kind {
public:
    const message_kind* copy() const override { return copy_in_current_pool(*this); }
};

class warning_message_kind : public message_kind {
public:
    void put_message_method(output::streams::stream& s, const message& m,
                            bool ignore_key) const override;
    const message_kind* copy() const override { return copy_in_current_pool(*this); }
};

class error_message_kind : public message_kind {
public:
    bool is_error() const override { return true; }
    void put_message_method(output::streams::stream& s, const message& m,
                            bool ignore_key) const override;
    const message_kind* copy() const override { return copy_in_current_pool(*this); }
};

// The shared, immutable kind objects of the three base classes.
const info_message_kind& info_kind();
const warning_message_kind& warning_kind();
const error_message_kind& error_kind();

// Same kind class and data, same file name, position and text (keys take
// no part).  A null kind is a CONSTRAINT_ERROR.
bool operator==(const message& m1, const message& m2);
// The file name's, position's and text's hash combined (a null spelling
// hashes as the empty text).
hash_value hash(const message& m);
// Primary key, then position (line, column), then secondary key.
bool less_or_equal(const message& x, const message& y);

struct message_hash {
    hash_value operator()(const message& m) const { return hash(m); }
};
struct message_equal {
    bool operator()(const message& a, const message& b) const { return a == b; }
};

// The element size the statistics heading reports (a fixed text of the
// report, not this platform's sizeof).
inline constexpr std::size_t message_element_size = 28;
using message_seqs =
    sequences::instance<message, message_element_size, 8, "Message_Seqs", message_equal>;
using message_sets = hash_sets::instance<message, message_hash, message_equal, "Message_Sets">;

// Sorts elements 1 .. length in place under less_or_equal (not stable).
void sort(message_seqs::growable_seq& v);

// Writes m through its kind; a null kind or a null text is a
// CONSTRAINT_ERROR.
void put_message(output::streams::stream& s, const message& m, bool ignore_key = false);
void put_line_message(output::streams::stream& s, const message& m, bool ignore_key = false);
// What put_message would write.
std::string message_text(const message& m, bool ignore_key = false);
// A copy whose kind object is duplicated into the current pool and whose
// two keys are "no key".
message copy_message(const message& m);

// The expansion of a template, interned.
spelling format_spelling(std::string_view template_string,
                         std::string_view arg1 = default_message_arg,
                         std::string_view arg2 = default_message_arg,
                         std::string_view arg3 = default_message_arg,
                         std::string_view arg4 = default_message_arg,
                         std::string_view arg5 = default_message_arg);

// The expansion of a template as a frozen character sequence.
strings::char_seq format_char_seq(std::string_view template_string,
                                  std::string_view arg1 = default_message_arg,
                                  std::string_view arg2 = default_message_arg,
                                  std::string_view arg3 = default_message_arg,
                                  std::string_view arg4 = default_message_arg,
                                  std::string_view arg5 = default_message_arg);

// srcpos_image of the message's position.
std::string srcpos_image(const message& m);
// The simple file name, ':', the position and ": " ("a.adb:12:5: ").
std::string full_srcpos_image(const message& m);

// The caps of one pool: messages kept, and errors kept.
inline constexpr natural max_messages_per_pool = 500'000;
inline constexpr natural max_errors_per_pool = 500'000;

// The messages of one source file.
class message_pool : public storage_management::gc_pools::gc_pool {
public:
    explicit message_pool(spelling file_name);
    ~message_pool() override;

    // Empties the message state, then the region.
    void clean_pool_method(storage_management::subpools::clean_reason reason) override;

    // Sorts the messages and freezes their number.
    virtual void freeze_messages();
    // Builds a message of this pool's file from a kind, a position and a
    // template with its arguments, and offers it.
    virtual void give_message(const message_kind& kind, source_position srcpos,
                              std::string_view template_string,
                              std::string_view arg1 = default_message_arg,
                              std::string_view arg2 = default_message_arg,
                              std::string_view arg3 = default_message_arg,
                              std::string_view arg4 = default_message_arg,
                              std::string_view arg5 = default_message_arg);
    // Offers one message: duplicates are dropped; past the caps messages are
    // dropped and one note is written for each cap.  The caller keeps m's
    // kind object alive as long as the pool.
    virtual void append_message(const message& m);
    // Offers copies of all messages of `from`, numbered by position.
    virtual void append_messages(message_pool& from);
    // Offers copies of the messages of `from` about this pool's file
    // (compared ignoring case).
    virtual void append_file_messages(message_pool& from);

    // As append_message, but duplicates are looked for, and m is entered,
    // in the set of `seen` (whose region holds the set's nodes) instead of
    // this pool's own; the counts, caps and messages are this pool's.
    void append_message_seen_by(const message& m, message_pool& seen);
    // As append_file_messages: the same messages kept, in the same order,
    // numbered alike, under the same caps; but their kind objects are kept
    // as they are, so they must be shared or live in this pool's region.
    // The list is sized for all of `from` at once.  With `seen_here`, the
    // messages of `from` were offered with append_message_seen_by(m, *this)
    // while this pool was empty: then, unless a cap or another file's
    // message gets in the way, they are taken without a second search.
    void take_file_messages(message_pool& from, bool seen_here);

    spelling file_name;
    message_seqs::var_seq messages;
    natural message_count = 0;  // distinct messages offered
    natural error_count = 0;    // how many of those were errors
    message_sets::set already_seen;
    bool frozen = false;

    // The caps; the two constants above unless a test lowers them.
    natural message_limit = max_messages_per_pool;
    natural error_limit = max_errors_per_pool;

private:
    // No message of this pool was dropped or replaced by a note.
    bool passed_no_cap() const;
    // The loop of append_file_messages, copying each kind or keeping it.
    void offer_file_messages(message_pool& from, bool copy_kinds);
    void append_note(std::string_view template_string, natural count, source_position srcpos);
    bool messages_note_written_ = false;
};

using message_pool_ptr = message_pool*;

// Start-up: the shared kinds, the sequence and set instances.  Idempotent.
void initialize();

}  // namespace utils::messages
