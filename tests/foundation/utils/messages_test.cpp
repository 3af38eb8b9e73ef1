/*
 * Checks messages and the pools that collect them. A message joins a kind, file, position and text
 * with keys that only serve ordering, so two messages differing just in keys are duplicates. A
 * pool drops duplicates, counts the distinct messages offered, and puts a note in place of the
 * first one beyond a cap. Messages typically gather in a working pool, are sorted by freezing it,
 * and then move into a file's pool, which numbers them afresh. The longest test compares the two
 * ways of moving them.
 */
#include "utils/messages.hpp"

#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "utils/output/streams/storage.hpp"

#include "support/scratch_region.hpp"

namespace msg = utils::messages;
namespace sp = utils::spellings;
using msg::message;
using msg::message_pool;
using msg::message_seqs;
using msg::source_position;

namespace {

constexpr msg::message_seq_index none = msg::no_message_seq_index;

// A kind with data of its own, as the analyzer's kinds have.
class tagged_kind : public msg::message_kind {
public:
    explicit tagged_kind(int tag, bool error = false) : tag(tag), error(error) {}
    bool is_error() const override { return error; }
    // The key depends on the tag alone, which lets a test see that the pool asked the kind for it.
    sp::spelling create_message_key(const message&) const override {
        return sp::intern("key-" + std::to_string(tag));
    }
    // Pools call this to keep a kind whose original may be gone before the pool is.
    const msg::message_kind* copy() const override { return copy_in_current_pool(*this); }
    // The type check has to come first, because the casts after it are valid only for another
    // tagged_kind.
    bool same_kind_as(const msg::message_kind& other) const override {
        return typeid(other) == typeid(*this) &&
               static_cast<const tagged_kind&>(other).tag == tag &&
               static_cast<const tagged_kind&>(other).error == error;
    }
    int tag;
    bool error;
};

// Stores only the address of the kind, so the kind has to outlive the message unless a pool makes
// its own copy.
message make(const msg::message_kind& kind, std::string_view file, source_position pos,
             std::string_view text, msg::message_seq_index primary = none,
             msg::message_seq_index secondary = none) {
    message m;
    m.kind = &kind;
    m.file_name = sp::intern(file);
    m.srcpos = pos;
    m.text = sp::intern(text);
    m.primary_key = primary;
    m.secondary_key = secondary;
    return m;
}

std::vector<message> contents(message_pool& pool) {
    std::vector<message> result;
    // Positions in the sequence run from 1 up to and including its length.
    for (std::int32_t i = 1; i <= message_seqs::length(pool.messages); ++i) {
        result.push_back(message_seqs::nth(pool.messages, i));
    }
    return result;
}

std::vector<std::string> texts(message_pool& pool) {
    std::vector<std::string> result;
    for (const message& m : contents(pool)) result.push_back(sp::to_string(m.text));
    return result;
}

TEST(Messages, KindsDecideHowAMessageReads) {
    const source_position pos(3, 4);
    // The base kind can be used directly: it is no error and adds no prefix to the text.
    const msg::message_kind root;
    const struct {
        const msg::message_kind* kind;
        bool is_error;
        const char* text;
    } cases[] = {
        {&msg::error_kind(), true, "Error: x"},
        {&msg::warning_kind(), false, "Warning: x"},
        {&msg::info_kind(), false, "x"},
        {&root, false, "x"},
    };
    for (const auto& c : cases) {
        const message m = make(*c.kind, "a.adb", pos, "x");
        EXPECT_EQ(c.kind->is_error(), c.is_error);
        EXPECT_EQ(msg::message_text(m), c.text);
        // Passing true as the second argument makes no difference for these kinds.
        EXPECT_EQ(msg::message_text(m, true), c.text);
        EXPECT_EQ(c.kind->create_message_key(m), sp::no_spelling);
        utils::output::streams::storage::stream out;
        msg::put_line_message(out, m);
        EXPECT_EQ(out.contents(), std::string(c.text) + "\n");
    }

    message no_text = make(msg::error_kind(), "a.adb", pos, "x");
    no_text.text = sp::no_spelling;
    EXPECT_THROW((void)msg::message_text(no_text), utils::constraint_error);
    message no_kind = make(msg::info_kind(), "a.adb", pos, "x");
    // Text and equality both consult the kind, so a message without one raises even when compared
    // with itself.
    no_kind.kind = nullptr;
    EXPECT_THROW((void)msg::message_text(no_kind), utils::constraint_error);
    EXPECT_THROW((void)(no_kind == no_kind), utils::constraint_error);
}

TEST(Messages, EqualityIgnoresKeysButNotCaseKindOrData) {
    const source_position pos(3, 4);
    // The keys 1 and 2 are replaced below to show that neither equality nor the hash looks at
    // them; a hash that did would hide duplicates.
    const message base = make(msg::info_kind(), "a.adb", pos, "text", 1, 2);
    message other_keys = base;
    other_keys.primary_key = 9;
    other_keys.secondary_key = 9;
    other_keys.message_key = sp::intern("k");
    EXPECT_TRUE(base == other_keys);
    EXPECT_EQ(msg::hash(base), msg::hash(other_keys));

    const tagged_kind t1(1), t1_again(1), t2(2);
    // The first four differ from the base in one respect each: case of the file name, case of the
    // text, column, kind. The last two have a kind of another type.
    const std::vector<message> distinct = {
        make(msg::info_kind(), "A.adb", pos, "text"),
        make(msg::info_kind(), "a.adb", pos, "Text"),
        make(msg::info_kind(), "a.adb", source_position(3, 5), "text"),
        make(msg::warning_kind(), "a.adb", pos, "text"),
        make(t1, "a.adb", pos, "text"),
        make(t2, "a.adb", pos, "text"),
    };
    for (const message& m : distinct) EXPECT_FALSE(base == m) << msg::message_text(m);
    // Two separate kind objects with the same data count as the same kind, so kinds are not
    // compared by address.
    EXPECT_TRUE(make(t1, "a", pos, "t") == make(t1_again, "a", pos, "t"));

    message no_file = base;
    no_file.file_name = sp::no_spelling;
    EXPECT_FALSE(base == no_file);
    message empty_file = base;
    empty_file.file_name = sp::intern("");
    // A missing name and an empty one are different, yet they may share a hash, as equal hashes
    // only call for a full comparison.
    EXPECT_FALSE(no_file == empty_file);
    EXPECT_EQ(msg::hash(no_file), msg::hash(empty_file));  // null hashes as the empty text
}

TEST(MessagePools, DuplicatesWithDifferentKeysAreCountedOnce) {
    message_pool pool(sp::intern("a.adb"));
    const message m = make(msg::info_kind(), "a.adb", source_position(1, 1), "same", 1, 1);
    message again = m;
    again.primary_key = 7;
    again.secondary_key = 8;
    again.message_key = sp::intern("other key");
    pool.append_message(m);
    pool.append_message(again);
    pool.append_message(m);
    EXPECT_EQ(message_seqs::length(pool.messages), 1);
    EXPECT_EQ(pool.message_count, 1);
    // The first message offered stays as it was; a duplicate does not replace its keys.
    EXPECT_EQ(message_seqs::nth(pool.messages, 1).primary_key, 1);

    // Letter case makes messages distinct.
    pool.append_message(make(msg::info_kind(), "A.adb", source_position(1, 1), "same"));
    pool.append_message(make(msg::info_kind(), "a.adb", source_position(1, 1), "SAME"));
    EXPECT_EQ(pool.message_count, 3);
    EXPECT_EQ(message_seqs::length(pool.messages), 3);
}

// Offers n distinct messages of one kind: texts prefix1 .. prefixN at lines 1 .. n.
void offer(message_pool& pool, const msg::message_kind& kind, const std::string& prefix, int n) {
    // Line and text both change with i, so no message is lost as a duplicate and the caps alone
    // decide.
    for (int i = 1; i <= n; ++i) {
        pool.append_message(make(kind, "f.adb", source_position(i, 1), prefix + std::to_string(i)));
    }
}

TEST(MessagePools, LoweredLimitsDropMessagesWithOneNoteEach) {
    message_pool pool(sp::intern("f.adb"));
    pool.message_limit = 5;
    pool.error_limit = 3;

    // The fifth message reaches the limit and is replaced by the note, and i6 is dropped silently.
    // A limit of 5 thus keeps four ordinary messages.
    offer(pool, msg::info_kind(), "i", 6);
    EXPECT_EQ(texts(pool),
              (std::vector<std::string>{"i1", "i2", "i3", "i4", "Too many messages (5)."}));
    const message note = contents(pool).back();
    // The note is itself of the error kind, but it is added to neither count: after five real
    // errors error_count is 5.
    EXPECT_EQ(note.kind, &msg::error_kind());
    EXPECT_EQ(note.file_name, pool.file_name);
    EXPECT_EQ(note.srcpos, source_position(5, 1));  // where the dropped message was
    EXPECT_EQ(note.message_key, sp::no_spelling);
    EXPECT_EQ(note.primary_key, none);
    EXPECT_EQ(note.secondary_key, none);
    // Dropped messages are counted too, so all six offered ones appear here although the pool
    // holds only four and a note.
    EXPECT_EQ(pool.message_count, 6);

    // Errors are still kept up to their own cap, then one note.
    offer(pool, msg::error_kind(), "e", 5);
    EXPECT_EQ(texts(pool),
              (std::vector<std::string>{"i1", "i2", "i3", "i4", "Too many messages (5).", "e1",
                                        "e2", "e3", "Too many errors (4)."}));
    EXPECT_EQ(pool.error_count, 5);
    EXPECT_EQ(pool.message_count, 11);

    // The notes are not offered messages: a later identical text is new.
    pool.error_limit = 100;
    // This equals the error note in kind, file, position and text. It is still added, making ten
    // entries from nine, because notes are not entered among the messages already seen.
    pool.append_message(
        make(msg::error_kind(), "f.adb", source_position(4, 1), "Too many errors (4)."));
    EXPECT_EQ(message_seqs::length(pool.messages), 10);
}

TEST(MessagePools, NoteCountsAreGroupedByThousands) {
    message_pool pool(sp::intern("f.adb"));
    pool.message_limit = 1000;
    pool.error_limit = 1000;
    offer(pool, msg::info_kind(), "i", 1001);
    offer(pool, msg::error_kind(), "e", 1002);
    // Errors are capped on their own count: all 1,000 are kept after the
    // message cap was passed, then one note.
    const std::vector<std::string> t = texts(pool);
    // 999 messages, their note, 1,000 errors, their note. The first note replaces message 1,000,
    // the second replaces error 1,001.
    ASSERT_EQ(t.size(), 999u + 1u + 1000u + 1u);
    EXPECT_EQ(t[998], "i999");
    EXPECT_EQ(t[999], "Too many messages (1,000).");
    EXPECT_EQ(t[1000], "e1");
    EXPECT_EQ(t.back(), "Too many errors (1,001).");
    EXPECT_EQ(pool.message_count, 2003);
    EXPECT_EQ(pool.error_count, 1002);
}

TEST(MessagePools, ANonErrorDroppedAfterAnErrorReachedTheCapStillGetsTheNote) {
    message_pool pool(sp::intern("f.adb"));
    pool.message_limit = 3;
    offer(pool, msg::info_kind(), "i", 2);
    // The error brings the count to the limit of 3 but is kept and leaves no note. The note
    // therefore comes with w1, and it gives the count reached, 4, not the limit.
    pool.append_message(make(msg::error_kind(), "f.adb", source_position(9, 1), "e"));  // count 3
    offer(pool, msg::warning_kind(), "w", 3);  // counts 4, 5, 6: all dropped
    EXPECT_EQ(texts(pool), (std::vector<std::string>{"i1", "i2", "e", "Too many messages (4)."}));
    EXPECT_EQ(contents(pool).back().srcpos, source_position(1, 1));
}

TEST(MessagePools, PoolLimitsAreHalfAMillionMessagesAndHalfAMillionErrors) {
    message_pool pool(sp::intern("big.adb"));
    EXPECT_EQ(pool.message_limit, 500'000);
    EXPECT_EQ(pool.error_limit, 500'000);
    for (int i = 1; i <= 500'001; ++i) {
        message m;
        m.kind = &msg::info_kind();
        m.file_name = pool.file_name;
        // All texts are the same, so the position has to keep the messages distinct. Here the line
        // runs from 2 to 500,002 and the column stays 1; the modulus keeps lines below the largest
        // that a position can hold.
        m.srcpos = source_position(i % 2'000'000 + 1, i / 2'000'000 + 1);
        m.text = sp::intern("m");
        pool.append_message(m);
    }
    pool.append_message(make(msg::error_kind(), "big.adb", source_position(1, 1), "late error"));
    const std::int32_t n = message_seqs::length(pool.messages);
    // 499,999 messages, the note in place of message 500,000, and the late error; message 500,001
    // left no trace but its count.
    ASSERT_EQ(n, 500'001);
    EXPECT_EQ(sp::to_string(message_seqs::nth(pool.messages, 500'000).text),
              "Too many messages (500,000).");
    EXPECT_EQ(sp::to_string(message_seqs::nth(pool.messages, 500'001).text), "late error");
}

TEST(MessagePools, GiveMessageNumbersByLengthAndKeepsKindsAlive) {
    message_pool pool(sp::intern("a.adb"));
    pool.give_message(msg::warning_kind(), source_position(2, 1), "%1 of %2", "3", "7");
    pool.give_message(msg::warning_kind(), source_position(2, 1), "%1 of %2", "3",
                      "7");  // duplicate
    const tagged_kind kind(5);
    {
        // Destroyed at the end of this block, before the pool is inspected, so reading the kind
        // later works only if the pool made a copy.
        const tagged_kind temporary(5);
        pool.give_message(temporary, source_position(1, 1), "tagged");
    }
    // The text is formatted before anything is recorded: the failed call leaves neither an entry
    // nor a count, as the 2 at the end shows.
    EXPECT_THROW(pool.give_message(msg::info_kind(), source_position(1, 1), "bad %x"),
                 utils::program_error);

    const std::vector<message> m = contents(pool);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].kind, &msg::warning_kind());  // the shared object
    EXPECT_EQ(sp::to_string(m[0].text), "3 of 7");
    EXPECT_EQ(m[0].file_name, pool.file_name);
    EXPECT_EQ(m[0].primary_key, none);
    EXPECT_EQ(m[0].secondary_key, 1);
    EXPECT_EQ(m[1].secondary_key, 2);  // the length plus one, not the count of offers
    EXPECT_EQ(sp::to_string(m[1].message_key), "key-5");
    EXPECT_TRUE(m[1].kind->same_kind_as(kind));  // a copy that outlived the original
    const auto& copied_kind = *m[1].kind;
    EXPECT_EQ(typeid(copied_kind), typeid(tagged_kind));
    EXPECT_EQ(pool.message_count, 2);
}

TEST(MessagePools, FreezingOrdersByPrimaryKeyPositionThenSecondaryKey) {
    message_pool pool(sp::intern("a.adb"));
    const auto unknown_line = source_position(msg::unknown_line_number, 1);
    const auto line2_unknown_col = source_position(2, msg::unknown_column_number);
    const std::vector<message> offered = {
        make(msg::info_kind(), "a.adb", unknown_line, "no line", none, 1),
        make(msg::info_kind(), "a.adb", source_position(2, 1), "2:1 second", none, 9),
        make(msg::info_kind(), "a.adb", line2_unknown_col, "2:?", none, 2),
        make(msg::info_kind(), "a.adb", source_position(2, 1), "2:1 first", none, 3),
        make(msg::info_kind(), "a.adb", source_position(9, 9), "primary 2", 2, 1),
        make(msg::info_kind(), "a.adb", source_position(1, 5), "1:5", none, 4),
        make(msg::info_kind(), "a.adb", source_position(50, 1), "primary 1", 1, 1),
    };
    for (const message& m : offered) pool.append_message(m);
    // Freezing sorts the pool in place; until then it holds the messages in the order they were
    // offered.
    pool.freeze_messages();
    EXPECT_TRUE(pool.frozen);
    EXPECT_EQ(texts(pool), (std::vector<std::string>{"primary 1", "primary 2", "1:5", "2:1 first",
                                                     "2:1 second", "2:?", "no line"}));
}

TEST(MessagePools, AppendFileMessagesCopiesOnlyThatFileIgnoringCase) {
    message_pool work(sp::intern("work"));
    const tagged_kind kind(3);
    work.append_message(make(msg::info_kind(), "A.adb", source_position(5, 1), "one", 7, 7));
    work.append_message(make(msg::info_kind(), "b.adb", source_position(1, 1), "other file"));
    work.append_message(make(kind, "A.adb", source_position(3, 1), "two", 8, 8));
    work.append_message(make(msg::error_kind(), "A.adb", source_position(4, 1), "three"));

    message_pool file(sp::intern("a.adb"));
    // The name a.adb selects the messages of A.adb, although message equality does respect case.
    // The messages keep their own spelling of the name.
    file.append_file_messages(work);
    const std::vector<message> m = contents(file);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(texts(file), (std::vector<std::string>{"one", "two", "three"}));
    for (std::size_t i = 0; i < m.size(); ++i) {
        // The old keys 7 and 8 are discarded. The secondary key is the position in the receiving
        // pool, which preserves the order of arrival when that pool is sorted later.
        EXPECT_EQ(m[i].primary_key, none);
        EXPECT_EQ(m[i].secondary_key, std::int32_t(i + 1));
        EXPECT_EQ(sp::to_string(m[i].file_name), "A.adb");
    }
    EXPECT_NE(m[1].kind, &kind);  // duplicated into the receiving pool
    EXPECT_TRUE(m[1].kind->same_kind_as(kind));
    // The shared kinds are not duplicated, as they do not belong to any pool.
    EXPECT_EQ(m[2].kind, &msg::error_kind());

    // A second move offers only duplicates: nothing changes.
    file.append_file_messages(work);
    EXPECT_EQ(message_seqs::length(file.messages), 3);
    EXPECT_EQ(message_seqs::nth(file.messages, 3).secondary_key, 3);

    message_pool all(sp::intern("all"));
    // Takes the messages of all files and puts the running number into the primary key, so a later
    // sort keeps this order ahead of any position.
    all.append_messages(work);
    const std::vector<message> a = contents(all);
    ASSERT_EQ(a.size(), 4u);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].primary_key, std::int32_t(i + 1));
        EXPECT_EQ(a[i].secondary_key, none);
    }
}

// A group of messages moved into a file's pool the quick way (kinds kept,
// duplicates found in the file's own set while it is empty) ends exactly as
// when the group is offered to a working pool and copied over one by one:
// same messages, order, numbering, notes, counts and duplicate set.
TEST(MessagePools, TakingAGroupEndsAsCopyingItOneByOne) {
    // t1 and t1_again are equal but separate objects, which makes it visible whose address a pool
    // kept. t_error is counted as an error although it is not the shared error kind.
    const tagged_kind t1(1), t1_again(1), t2(2), t_error(3, true);
    struct offer_spec {
        const msg::message_kind* kind;
        const char* file;
        int line;
        const char* text;
        msg::message_seq_index primary = none;
        msg::message_seq_index secondary = none;
    };
    using group = std::vector<offer_spec>;
    // The keys run against the order of the list, so freezing really has to reorder the group.
    const group first = {{&t2, "A.adb", 9, "b", 2, 1},
                         {&msg::info_kind(), "A.adb", 3, "a", 1, 2},
                         {&t1, "A.adb", 3, "c", 2, 2},
                         {&t1_again, "A.adb", 3, "c", 1, 1},  // a duplicate with other keys
                         {&msg::error_kind(), "A.adb", 1, "e"},
                         {&t_error, "A.adb", 2, "te"}};
    const group second = {{&t1, "A.adb", 3, "c"},  // also in the first group
                          {&t2, "A.adb", 4, "new", 1, 1},
                          {&t2, "A.adb", 4, "new", 1, 2},
                          {&msg::warning_kind(), "A.adb", 8, "w"}};
    // Five plain messages followed by three errors, so that either cap can be passed on its own.
    const group info_run = {
        {&msg::info_kind(), "A.adb", 1, "i1"},  {&msg::info_kind(), "A.adb", 2, "i2"},
        {&msg::info_kind(), "A.adb", 3, "i3"},  {&msg::info_kind(), "A.adb", 4, "i4"},
        {&msg::info_kind(), "A.adb", 5, "i5"},  {&msg::error_kind(), "A.adb", 6, "e6"},
        {&msg::error_kind(), "A.adb", 7, "e7"}, {&msg::error_kind(), "A.adb", 8, "e8"}};
    const group other_files = {{&t1, "a.ADB", 2, "case variant"},
                               {&t1, "b.adb", 1, "other file"},
                               {&t2, "A.adb", 1, "own"}};
    struct scenario {
        const char* name;
        std::vector<group> groups;
        // Limits are given by position in the scenarios below: working pool first, then file pool,
        // messages before errors in both.
        utils::natural work_messages = msg::max_messages_per_pool;
        utils::natural work_errors = msg::max_errors_per_pool;
        utils::natural file_messages = msg::max_messages_per_pool;
        utils::natural file_errors = msg::max_errors_per_pool;
    };
    // The scenarios cover an empty and a filled file pool, repeated and empty groups, caps passed
    // on either side, and names that differ in case or belong to another file. In the one with
    // empty groups, the file pool is still empty when the second group arrives, so the quick way
    // applies there too.
    const scenario scenarios[] = {
        {"one group", {first}},
        {"a group whose file pool holds messages", {first, second}},
        {"the same group twice", {first, first}},
        {"empty groups", {{}, first, {}}},
        {"working pool passes its message cap", {info_run}, 4},
        {"working pool passes its error cap", {info_run}, msg::max_messages_per_pool, 2},
        {"file pool would pass its message cap",
         {info_run},
         msg::max_messages_per_pool,
         msg::max_errors_per_pool,
         3},
        {"file pool would pass its error cap",
         {info_run, second},
         msg::max_messages_per_pool,
         msg::max_errors_per_pool,
         msg::max_messages_per_pool,
         2},
        {"messages of other files", {other_files, other_files}},
    };
    for (const scenario& sc : scenarios) {
        SCOPED_TRACE(sc.name);
        message_pool copied(sp::intern("A.adb")), taken(sp::intern("A.adb"));
        // Limits have to be in place before the first message, since caps are applied as messages
        // arrive.
        for (message_pool* file : {&copied, &taken}) {
            file->message_limit = sc.file_messages;
            file->error_limit = sc.file_errors;
        }
        std::vector<message> offered;
        for (const group& g : sc.groups) {
            // Named after the group's file, so that their notes belong to it.
            message_pool work_copied(sp::intern("A.adb")), work_taken(sp::intern("A.adb"));
            for (message_pool* work : {&work_copied, &work_taken}) {
                work->message_limit = sc.work_messages;
                work->error_limit = sc.work_errors;
            }
            // Decided once per group, before anything is offered. The same answer has to go to
            // take_file_messages below, because it says in which pool's set the duplicates were
            // recorded. An earlier group in the file pool rules the quick way out.
            const bool seen_here =
                message_seqs::length(taken.messages) == 0 && taken.message_count == 0;
            for (const offer_spec& o : g) {
                const message m = make(*o.kind, o.file, source_position(o.line, 1), o.text,
                                       o.primary, o.secondary);
                // Kept aside, duplicates included, for the second round of offers at the end.
                offered.push_back(m);
                work_copied.append_message(m);
                if (seen_here)
                    work_taken.append_message_seen_by(m, taken);
                else
                    work_taken.append_message(m);
            }
            // Both working pools are sorted before the move, as the file pool numbers messages in
            // the order in which it receives them.
            work_copied.freeze_messages();
            work_taken.freeze_messages();
            copied.append_file_messages(work_copied);
            taken.take_file_messages(work_taken, seen_here);
        }
        auto same = [&] {
            const std::vector<message> a = contents(copied), b = contents(taken);
            // Equal texts imply equal lengths, which the indexing of b below depends on. A failed
            // ASSERT leaves only this lambda, not the test.
            ASSERT_EQ(texts(copied), texts(taken));
            for (std::size_t i = 0; i < a.size(); ++i) {
                EXPECT_TRUE(a[i] == b[i]) << i;
                EXPECT_EQ(a[i].primary_key, b[i].primary_key) << i;
                EXPECT_EQ(a[i].secondary_key, b[i].secondary_key) << i;
            }
            EXPECT_EQ(copied.message_count, taken.message_count);
            EXPECT_EQ(copied.error_count, taken.error_count);
        };
        same();
        // The kinds were kept, not copied.
        for (const message& m : contents(taken)) {
            // Compared by address. t1_again is not listed, because its message duplicates one of
            // t1 offered before it and is dropped.
            const bool shared = m.kind == &msg::info_kind() || m.kind == &msg::warning_kind() ||
                                m.kind == &msg::error_kind();
            EXPECT_TRUE(shared || m.kind == &t1 || m.kind == &t2 || m.kind == &t_error);
        }
        // Both remember the same messages as seen: offering everything again
        // changes both alike.
        copied.error_limit = taken.error_limit = msg::max_errors_per_pool;
        copied.message_limit = taken.message_limit = msg::max_messages_per_pool;
        for (const message& m : offered) {
            copied.append_message(m);
            taken.append_message(m);
        }
        same();
    }
}

TEST(MessagePools, TakingIntoAPoolThatIsNotEmptyIsRefusedWhenSeenThere) {
    message_pool work(sp::intern("work")), file(sp::intern("f.adb"));
    file.append_message(make(msg::info_kind(), "f.adb", source_position(1, 1), "already"));
    // Records the new message in the duplicate set of the file pool, which already holds one; the
    // quick way requires that pool to be empty, so the move has to raise.
    work.append_message_seen_by(make(msg::info_kind(), "f.adb", source_position(2, 1), "new"),
                                file);
    EXPECT_THROW(file.take_file_messages(work, true), utils::program_error);
}

TEST(MessagePools, CleaningEmptiesThePoolForReuse) {
    message_pool pool(sp::intern("f.adb"));
    // The limit set here survives the cleaning: the second round again ends in a note with the
    // number 2.
    pool.message_limit = 2;
    offer(pool, msg::info_kind(), "i", 3);
    pool.append_message(make(msg::error_kind(), "f.adb", source_position(1, 1), "e"));
    pool.freeze_messages();
    utils::storage_management::gc_pools::clean(
        pool, utils::storage_management::subpools::clean_reason::OTHER_REASON);
    EXPECT_EQ(message_seqs::length(pool.messages), 0);
    EXPECT_EQ(pool.message_count, 0);
    EXPECT_EQ(pool.error_count, 0);
    EXPECT_FALSE(pool.frozen);

    // That i1 is accepted a second time shows that the set of seen messages was emptied together
    // with the sequence.
    offer(pool, msg::info_kind(), "i", 3);  // accepted again, and the note comes again
    EXPECT_EQ(texts(pool), (std::vector<std::string>{"i1", "Too many messages (2)."}));
    EXPECT_EQ(pool.message_count, 3);
}

TEST(Messages, FormatIntoSpellingsAndCharacterSequences) {
    test_support::scratch_region region;
    EXPECT_EQ(msg::format_spelling("%1-%2", "a", "b"), sp::intern("a-b"));
    // An empty template gives the interned empty text, which is a spelling of its own and not the
    // absent one.
    EXPECT_EQ(msg::format_spelling(""), sp::intern(""));
    EXPECT_EQ(utils::strings::text(msg::format_char_seq("%1%n", "x")), "x\n");
    EXPECT_THROW((void)msg::format_spelling("50%"), utils::read_past_eof);
}

TEST(MessagePools, PositionImagesOfMessages) {
    const message m = make(msg::info_kind(), "src/sub/a.adb", source_position(12, 5), "x");
    EXPECT_EQ(msg::srcpos_image(m), "12:5");
    // The folders are dropped here, unlike in the form that takes a file name, and a colon and
    // blank are added for the text to follow.
    EXPECT_EQ(msg::full_srcpos_image(m), "a.adb:12:5: ");
    const message nowhere = make(msg::info_kind(), "a.adb", msg::null_source_position, "x");
    // The first colon ends the image of an unknown position, the second belongs to the separator
    // before the text.
    EXPECT_EQ(msg::full_srcpos_image(nowhere), "a.adb:: ");
    // Only '/' separates a source file's folders from its name.
    const message odd = make(msg::info_kind(), "src/c:d\\e.adb", source_position(1, 2), "x");
    EXPECT_EQ(msg::full_srcpos_image(odd), "c:d\\e.adb:1:2: ");
    const message copy =
        msg::copy_message(make(msg::info_kind(), "a", source_position(1, 1), "x", 4, 5));
    // A copy starts without the keys 4 and 5, since they only mean something in the pool that gave
    // them; the kind stays the same object.
    EXPECT_EQ(copy.primary_key, none);
    EXPECT_EQ(copy.secondary_key, none);
    EXPECT_EQ(copy.kind, &msg::info_kind());
}

}  // namespace
