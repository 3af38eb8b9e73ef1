/*
 * Checks the table of interned texts, in which equal texts share one handle and texts differing
 * only in the case of ASCII letters share a class number. The tests go from interning and lookup
 * through comparison, joining and hashing to statistics and concurrent use. The table is shared by
 * the whole process, so counts are compared as differences, and tests that expect new names need
 * texts that were not interned before.
 */
#include "utils/spellings.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/fd_capture.hpp"
#include "utils/utils.hpp"

namespace {

namespace sp = utils::spellings;
using sp::intern;
using sp::no_spelling;
using test_capture::fd_capture;

TEST(Spellings, EqualTextsGiveOneHandleAndTheEmptyTextIsProper) {
    const sp::spelling empty = intern("");
    EXPECT_TRUE(sp::is_proper_spelling(empty));
    EXPECT_EQ(intern(""), empty);
    EXPECT_EQ(sp::to_string(empty), "");
    const sp::spelling s = intern("Lister_Pool");
    EXPECT_EQ(intern(std::string("Lister_") + "Pool"), s);
    EXPECT_EQ(intern(sp::string_ref(s)), s);
    EXPECT_EQ(sp::to_string(s), "Lister_Pool");
    // Embedded NULs and bytes above 127 are kept as they are.
    const std::string odd("a\0b\xC3\xA9", 5);
    // The text was built with an explicit length of 5, since a plain C string would end at the
    // NUL. Interning must keep all five bytes, or the handle would equal that of "a".
    EXPECT_EQ(sp::string_ref(intern(odd)), odd);
    EXPECT_NE(intern(odd), intern("a"));
}

TEST(Spellings, CaseVariantsShareAClassNumberAndNewClassesTakeTheNextNumber) {
    const sp::spelling a = intern("Fooquux");
    const sp::spelling b = intern("fooquux");
    EXPECT_NE(a, b);
    EXPECT_EQ(sp::hash_spelling(a), sp::hash_spelling(b));
    EXPECT_TRUE(sp::spellings_equal(a, b, true));
    EXPECT_FALSE(sp::spellings_equal(a, b, false));
    EXPECT_FALSE(sp::case_sensitive_equal(a, b));
    EXPECT_TRUE(sp::case_insensitive_equal(a, b));
    // A third variant joins the existing class and uses up no number, which is why "Barquux" below
    // gets the very next one.
    const sp::spelling c = intern("FOOQUUX");
    EXPECT_EQ(sp::hash_spelling(c), sp::hash_spelling(a));
    // This holds only if "Barquux" and "Bazquux" start new classes here and nothing else starts
    // one in between.
    const sp::spelling d = intern("Barquux");
    EXPECT_EQ(sp::hash_spelling(d), sp::hash_spelling(a) + 1);
    const sp::spelling e = intern("Bazquux");
    EXPECT_EQ(sp::hash_spelling(e), sp::hash_spelling(a) + 2);
}

// Only ASCII letters fold: UTF-8 text (and any other byte) is compared as
// it is, so "É" and "é" are different classes.
TEST(Spellings, OnlyAsciiLettersFold) {
    struct case_ {
        const char* x;
        const char* y;
        bool same_class;
    };
    // The longer pairs have 8, 9 and 17 bytes, and the last pair differs only in its final byte,
    // so every byte has to count whatever the length.
    const case_ cases[] = {
        {"abcXYZ", "ABCxyz", true},
        {"caf\xC3\x89", "caf\xC3\xA9", false},  // UTF-8 É and é
        {"\xC9t\xC9", "\xE9t\xE9", false},      // Latin-1 bytes are left alone too
        {"a[b", "a{b", false},                  // '[' and '{' differ by 32 but are not letters
        {"a@b", "a`b", false},
        {"\xC1\xDA", "\xE1\xFA", false},  // 'A' and 'Z' with the high bit set
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789", "abcdefghijklmnopqrstuvwxyz_0123456789", true},
        {"Exactly8", "EXACTLY8", true},
        {"Nine_Char", "nINE_cHAR", true},
        {"Seventeen_Chars_X", "seventeen_chars_x", true},
        {"Seventeen_Chars_X", "seventeen_chars_y", false},
    };
    for (const case_& c : cases) {
        // Equal class numbers mean the same class, so this compares texts without regard to ASCII
        // case.
        EXPECT_EQ(sp::hash_spelling(intern(c.x)) == sp::hash_spelling(intern(c.y)), c.same_class)
            << c.x;
    }
}

TEST(Spellings, LookupNeverInserts) {
    const auto before = sp::get_statistics().count;
    // The text must not be interned elsewhere in the process, or these lookups would find it.
    EXPECT_EQ(sp::lookup("Never_Interned_Text", false), no_spelling);
    EXPECT_EQ(sp::lookup("Never_Interned_Text", true), no_spelling);
    EXPECT_EQ(sp::get_statistics().count, before);
    const sp::spelling s = intern("Looked_Up_Text");
    EXPECT_EQ(sp::lookup("Looked_Up_Text", false), s);
    // Only "Looked_Up_Text" is stored: the exact lookup of another variant misses, while the one
    // ignoring case returns the stored handle.
    EXPECT_EQ(sp::lookup("LOOKED_UP_TEXT", false), no_spelling);
    EXPECT_EQ(sp::lookup("LOOKED_UP_TEXT", true), s);
}

TEST(Spellings, ByteOrderComparisons) {
    struct case_ {
        const char* x;
        const char* y;
        bool le;
    };
    // Bytes compare as unsigned: 0xE9 is 233 and sorts after 'z' (122), whereas a signed char
    // would make it -23 and put it first.
    const case_ cases[] = {
        {"ABC", "abc", true}, {"abc", "ABC", false}, {"ab", "abc", true}, {"abc", "ab", false},
        {"abc", "abd", true}, {"abc", "abc", true},  {"", "a", true},     {"\xE9", "z", false},
    };
    for (const case_& c : cases) {
        const sp::spelling x = intern(c.x);
        const sp::spelling y = intern(c.y);
        // All four operators must agree on one total order, so > and < are the exact opposites of
        // <= and >=. The pair with equal texts checks that <= includes equality.
        EXPECT_EQ(x <= y, c.le) << c.x << " <= " << c.y;
        EXPECT_EQ(y >= x, c.le);
        EXPECT_EQ(x > y, !c.le);
        EXPECT_EQ(y < x, !c.le);
    }
}

TEST(Spellings, NoSpellingIsRefusedWhereAValueIsNeeded) {
    const sp::spelling s = intern("Some_Name");
    // An exact comparison accepts no_spelling on either side, but one that ignores case raises
    // constraint_error, as the calls below do.
    EXPECT_TRUE(sp::spellings_equal(no_spelling, no_spelling, false));
    EXPECT_FALSE(sp::spellings_equal(no_spelling, s, false));
    EXPECT_FALSE(sp::is_proper_spelling(no_spelling));
    EXPECT_THROW(sp::spellings_equal(no_spelling, s, true), utils::constraint_error);
    EXPECT_THROW(sp::to_string(no_spelling), utils::constraint_error);
    EXPECT_THROW(sp::string_ref(no_spelling), utils::constraint_error);
    EXPECT_THROW(sp::hash_spelling(no_spelling), utils::constraint_error);
    EXPECT_THROW(sp::hash_spelling_chars(no_spelling), utils::constraint_error);
    EXPECT_THROW((void)(no_spelling <= s), utils::constraint_error);
    EXPECT_THROW((void)(s > no_spelling), utils::constraint_error);
    EXPECT_THROW((void)(no_spelling & "x"), utils::constraint_error);
    EXPECT_THROW((void)("x" & no_spelling), utils::constraint_error);
}

TEST(Spellings, ConcatenationInternsTheJoinedText) {
    const sp::spelling base = intern("Message_Sets");
    // The operator returns a spelling, so the result can be compared by handle; the text may stand
    // on either side.
    EXPECT_EQ(base & "-Hash_Mappings_Pool", intern("Message_Sets-Hash_Mappings_Pool"));
    EXPECT_EQ("Dir_" & intern("Words"), intern("Dir_Words"));
}

TEST(Spellings, CharacterHashIsTheStringHashOfTheLowerCasedText) {
    // This hash depends only on the characters, unlike the class number, which depends on the
    // order of interning. Lower-casing by hand adds 32, as from 'A' (65) to 'a' (97).
    for (const char* text : {"", "a", "abc", "Lister_Pool", "MiXeD_CaSe_123"}) {
        std::string lower(text);
        for (char& ch : lower) {
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
        }
        EXPECT_EQ(sp::hash_spelling_chars(intern(text)), utils::hash_string(lower)) << text;
    }
}

TEST(Spellings, StatisticsCountEverySpellingAndItsBytes) {
    const sp::statistics_rec before = sp::get_statistics();
    // The numbers 0 to 999 give 10 names of 9 bytes, 90 of 10 and 900 of 11.
    for (int i = 0; i < 1'000; ++i) intern("Counted_" + std::to_string(i));  // 8 + 1..3 digits
    intern("Counted_7");                                                     // again: not counted
    const sp::statistics_rec after = sp::get_statistics();
    EXPECT_EQ(after.count - before.count, 1'000);
    // 90 + 900 + 9'900 = 10'890 bytes of text. Interning "Counted_7" again must add nothing to
    // either figure.
    EXPECT_EQ(after.char_count - before.char_count, 10 * 9 + 90 * 10 + 900 * 11);
    // 12 bytes of record plus the text and 4 bytes, in words of 4.
    const std::int64_t bytes = 10 * (12 + 4 * 4) + 90 * (12 + 4 * 4) + 900 * (12 + 4 * 4);
    // With the 4 extra bytes the texts take 13, 14 or 15 bytes, all rounded up to 16. Each name
    // therefore costs 12 + 16 = 28 bytes, or 7 words: 28'000 bytes and 7'000 words in all.
    EXPECT_EQ(after.byte_count - before.byte_count, bytes);
    EXPECT_EQ(after.word_count - before.word_count, bytes / 4);

    // Descriptor 1 is standard output; the capture has to begin before the statistics are printed.
    fd_capture out(1);
    sp::print_statistics();
    const std::string text = out.text();
    // rfind with position 0 can match only at the very start, so this checks the beginning of the
    // output.
    EXPECT_EQ(text.rfind("Spellings statistics:\n  Spellings_Count = ", 0), 0u) << text;
    EXPECT_NE(text.find("  Spellings_Count = " +
                        utils::image(static_cast<long long>(after.count), ',') + "\n"),
              std::string::npos);
    EXPECT_NE(text.find(","), std::string::npos);  // 1,000 and more are grouped
    EXPECT_NE(text.find("\n  Spellings_Word_Count = "), std::string::npos);
}

// Insertion is serialised: threads racing to intern the same new names all
// get the same handles, and each name is stored once.
TEST(Spellings, ConcurrentInternersAgreeOnEveryHandle) {
    constexpr int names = 2'000;
    constexpr int threads = 4;
    // Sized in full before the threads start, and each thread writes only its own row, so the rows
    // need no lock.
    std::vector<std::vector<sp::spelling>> seen(threads, std::vector<sp::spelling>(names));
    const auto before = sp::get_statistics().count;
    std::atomic<int> ready{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop goes on changing it; the other variables outlive
        // the workers, which are joined below.
        workers.emplace_back([&, t] {
            ++ready;
            // Each worker spins until all four have started, so that they really compete for the
            // same new names.
            while (ready < threads) {
            }
            for (int i = 0; i < names; ++i) seen[t][i] = intern("Raced_" + std::to_string(i));
        });
    }
    // The rows may be read only after the join, which makes the workers' writes visible here.
    for (auto& w : workers) w.join();
    for (int t = 1; t < threads; ++t) EXPECT_EQ(seen[t], seen[0]);
    // The four threads make 8'000 calls, but only 2'000 names may be added.
    EXPECT_EQ(sp::get_statistics().count - before, names);
}

}  // namespace
