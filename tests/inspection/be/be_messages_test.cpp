/*
 * Checks how analyzer messages are classified, named, keyed and printed, by comparing library
 * results with literal tables and texts. Most tests build a kind with in_widget, fill in the
 * fields its subkind carries, and let message_of wrap it in a message whose key is computed from
 * that kind; the result then goes to the key, readable-text or verbose-text functions. The current
 * language, the inspection configuration and the message level function are global, so the fixture
 * resets them around each test. Tests that expect language-dependent wording must choose Java or
 * Ada first, because a reset leaves no language set.
 */
#include "be/be_messages.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "st/inspection_configuration.hpp"
#include "st/languages.hpp"

namespace {

using namespace be::be_messages;
using st::languages::all_source_language;
using st::message_attributes::precomputed_message_attribute_kind;
using utils::spellings::intern;
using S = be_message_subkind;

// Supplies the common clean start and two shorthands for choosing the language. A test that needs
// a language calls java() or ada() itself, and may switch several times, since the printing
// functions consult the language at the time of the call.
class BeMessagesTest : public ::testing::Test {
protected:
    // Passing a null level function brings back the default levels, for instance LOW for a dead
    // store and INFORMATIONAL for an unknown call. Without this, the function installed by the
    // level test would still decide the severity lines that the verbose tests compare literally.
    void SetUp() override {
        st::languages::reset();
        st::inspection_configuration::reset();
        be::be_messages::reset();
        set_message_level_function(nullptr);
    }
    // Repeating the reset afterwards keeps a language, the old-style key option or a level
    // function from leaking into tests of other fixtures in the same program.
    void TearDown() override { SetUp(); }
    static void java() { st::languages::set_current_language(all_source_language::JAVA_LANGUAGE); }
    static void ada() { st::languages::set_current_language(all_source_language::ADA_LANGUAGE); }
};

// A message of the given kind about line 12, column 5, keyed by the key rules.
utils::messages::message message_of(const be_message_kind& kind, std::string_view text = "") {
    utils::messages::message m{};
    // The message holds the address of the caller's kind, not a copy, so the kind must outlive the
    // message. The tests therefore keep the kind in a local variable, or use the message within
    // the same full expression that created a temporary kind.
    m.kind = &kind;
    m.file_name = intern("src/com/acme/Widget.java");
    m.srcpos = utils::messages::source_position(12, 5);
    m.primary_key = 1;
    m.secondary_key = 1;
    m.text = intern(text);
    // The key comes last because create_message_key receives the message itself and for some
    // subkinds derives the key from its text: a dead store with text "tmp@12" gets the key "tmp".
    // Setting the text after this step would leave a key made from an empty one.
    m.message_key = kind.create_message_key(m);
    return m;
}

// Gives a kind of the requested subkind a module and, where possible, a procedure. Other fields
// keep their start values, so a test sets just those that matter to its expected text.
be_message_kind in_widget(S s) {
    be_message_kind k(s);
    // The names are in JVM form, with slashes in the module and a descriptor on the procedure.
    // Tests can thus see them turned into display form: "resize(II)V" takes two ints and returns
    // nothing, which reads as "void resize(int, int)" in Java.
    k.module_name = intern("com/acme/Widget");
    // The two module-level subkinds have no procedure name, and calling procedure_name() on them
    // raises constraint_error, so they must be skipped here.
    if (s != S::MODULE_ANNOTATION && s != S::END_MODULE_ANNOTATION)
        k.procedure_name() = intern("resize(II)V");
    return k;
}

// Pins down the class of each subkind by position. The classes are not one contiguous range each:
// annotations sit at 0 to 9 and again at 41. They also overlap, since positions 32 to 34 are both
// errors and warnings. A range comparison in a predicate can therefore go wrong at these places.
TEST_F(BeMessagesTest, SubkindPredicates) {
    // Character n of each row tells the predicate's value for subkind n.
    struct {
        const char* name;
        // The column number in the row is the subkind's position, so reordering or inserting
        // subkinds shifts the expected values in all rows, not just in the one for the class being
        // changed.
        std::function<bool(S)> predicate;
        const char* row;
    } rows[] = {
        //                       0         1         2         3         4
        //                       01234567890123456789012345678901234567890123
        {"is_error", [](S s) { return is_error(s); },
         "00000000000011111111111111111111111000000000"},
        {"is_annotation", [](S s) { return is_annotation(s); },
         "11111111110000000000000000000000000000000100"},
        {"is_method_annotation", [](S s) { return is_method_annotation(s); },
         "00001111110000000000000000000000000000000100"},
        {"is_stored_in_db_method_annotation",
         [](S s) { return is_stored_in_db_method_annotation(s); },
         "01010001110000000000000000000000000000000100"},
        {"is_warning", [](S s) { return is_warning(s); },
         "00000000001100000000000000000000111111111011"},
        // The checks and the warnings: the two procedure errors are neither.
        {"is_warning_or_check", [](S s) { return is_warning_or_check(s); },
         "00000000001111111111111111111100111111111011"},
        {"is_informational", [](S s) { return is_informational(s); },
         "00000000001000000000000000000000000100000010"},
        {"kind is_error", [](S s) { return be_message_kind(s).is_error(); },
         "00000000000011111111111111111111111000000000"},
    };
    for (const auto& r : rows) {
        // A row of the wrong length would shift or lose columns, so the test stops before reading
        // it. Adding a subkind means extending each row, this length, and the out-of-range
        // position 44 used in the parsing test.
        ASSERT_EQ(std::string_view(r.row).size(), 44u) << r.name;
        for (int n = 0; n < subkind_count; ++n)
            EXPECT_EQ(r.predicate(subkind_from_pos(n)), r.row[n] == '1') << r.name << " of " << n;
    }
}

// Checks image and value as inverses: image gives the upper-case literal name, and value reads it
// back in any case, reporting success through its result and the parsed literal through its second
// argument.
TEST_F(BeMessagesTest, LiteralNamesParseIgnoringCase) {
    for (int n = 0; n < subkind_count; ++n) {
        S s = subkind_from_pos(n);
        std::string lower(image(s));
        // The cast to unsigned char is required because std::tolower has undefined behavior for
        // negative values other than EOF, which a plain char can hold.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        S parsed{};
        // Parsing stops the test on failure, because comparing a literal that was never filled in
        // would give a misleading second error.
        ASSERT_TRUE(value(lower, parsed)) << lower;
        EXPECT_EQ(parsed, s);
    }
    EXPECT_EQ(image(S::LOCAL_LOCK_OF_GLOBAL_OBJECT), "LOCAL_LOCK_OF_GLOBAL_OBJECT");
    S s{};
    // One letter beyond a valid name is enough to be rejected, so value must compare the whole
    // name and not accept a matching prefix. The empty text names no literal either.
    EXPECT_FALSE(value("MODULE_ANNOTATIONS", s));
    EXPECT_FALSE(value("", s));
    message_severity_level level{};
    EXPECT_TRUE(value("Medium", level));
    EXPECT_EQ(level, message_severity_level::MEDIUM);
    EXPECT_EQ(image(message_severity_level::SUPPRESSED), "SUPPRESSED");
    error_likelihood_enum l{};
    EXPECT_TRUE(value("check_cannot_fail", l));
    EXPECT_EQ(l, error_likelihood_enum::CHECK_CANNOT_FAIL);
    EXPECT_FALSE(value("CHECK_FAILS", l));
    // Every severity and likelihood, in mixed case, finds itself.
    auto mixed = [](std::string_view image) {
        // Lowers the characters at even positions only, so "MEDIUM" becomes "mEdIuM". Such a text
        // matches neither the upper-case nor the lower-case spelling and needs a comparison that
        // ignores case for each character.
        std::string text(image);
        for (std::size_t i = 0; i < text.size(); i += 2)
            text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        return text;
    };
    // The six severity levels are reached by casting positions 0 to 5. The bound is written out,
    // so a level added later is covered only after it is raised; the same holds for the three
    // likelihoods in the next loop.
    for (int n = 0; n < 6; ++n) {
        const auto want = static_cast<message_severity_level>(n);
        message_severity_level got{};
        ASSERT_TRUE(value(mixed(image(want)), got)) << image(want);
        EXPECT_EQ(got, want);
    }
    for (int n = 0; n < 3; ++n) {
        const auto want = static_cast<error_likelihood_enum>(n);
        error_likelihood_enum got{};
        ASSERT_TRUE(value(mixed(image(want)), got)) << image(want);
        EXPECT_EQ(got, want);
    }
    EXPECT_FALSE(value("MEDIUMX", level));
    // Valid positions run from 0 to 43. The value just past the end and the one just before the
    // start must both raise an error instead of yielding an enumerator that does not exist.
    EXPECT_THROW(subkind_from_pos(44), utils::constraint_error);
    EXPECT_THROW(subkind_from_pos(-1), utils::constraint_error);
}

// Covers small conversions together with the two arrays indexed by an enumeration, whose index
// type admits just part of that enumeration.
TEST_F(BeMessagesTest, SeveritiesLikelihoodsAndCounts) {
    EXPECT_EQ(readable_severity(message_severity_level::LOW), "Low");
    EXPECT_EQ(readable_severity(message_severity_level::MEDIUM), "Medium");
    EXPECT_EQ(readable_severity(message_severity_level::HIGH), "High");
    // A readable severity exists for LOW, MEDIUM and HIGH; the two levels tried here have none and
    // raise an error rather than return some fallback text.
    EXPECT_THROW(readable_severity(message_severity_level::INFORMATIONAL), utils::constraint_error);
    EXPECT_THROW(readable_severity(message_severity_level::SUPPRESSED), utils::constraint_error);
    EXPECT_EQ(readable_likelihood(error_likelihood_enum::CHECK_MIGHT_FAIL), "CHECK_MIGHT_FAIL");
    EXPECT_LT(message_severity_level::LOW, message_severity_level::HIGH);

    // The two assignment checks are folded into the numeric overflow check, while a subkind that
    // needs no folding comes back unchanged. The third line also shows that canonicalizing an
    // already canonical value has no further effect.
    EXPECT_EQ(canonicalize(S::PRE_ASSIGN_STM_CHECK), S::NUMERIC_OVERFLOW_CHECK);
    EXPECT_EQ(canonicalize(S::USER_ASSIGN_STM_CHECK), S::NUMERIC_OVERFLOW_CHECK);
    EXPECT_EQ(canonicalize(S::NUMERIC_OVERFLOW_CHECK), S::NUMERIC_OVERFLOW_CHECK);
    EXPECT_EQ(canonicalize(S::PRECONDITION_CHECK), S::PRECONDITION_CHECK);

    // Counts start at zero without any initialization by the caller, so the total of a new array
    // is 0.
    check_count_array counts;
    EXPECT_EQ(total_count_of_checks(counts), 0);
    counts[S::PRECONDITION_CHECK] = 3;
    // This is the largest 32-bit signed value. Adding the 3 from the other slot gives 2147483650,
    // which no longer fits, so the total has to be accumulated in a wider type than the single
    // counts.
    counts[S::TAG_CHECK] = 2147483647;
    EXPECT_EQ(total_count_of_checks(counts), 2147483650LL);
    // The procedure errors are not checks, so this subkind is outside the array's index range.
    // Access raises an error instead of touching a neighboring slot.
    EXPECT_THROW(counts[S::PROCEDURE_DOES_NOT_RETURN_ERROR], utils::constraint_error);
    severity_array sev;
    EXPECT_THROW(sev[message_severity_level::NOT_AN_ERROR], utils::constraint_error);
}

// The database form is a text of 18 characters, one per flag, T for set and F for clear, with the
// flag of bit 0 first. Readers and writers must agree on this order, because the text carries no
// flag names.
TEST_F(BeMessagesTest, PrecomputedFlagsDatabaseForm) {
    precomputed_record r;
    EXPECT_EQ(utils::spellings::to_string(convert_precomputed_attributes_to_database_form(r)),
              std::string(18, 'F'));
    // This flag lands at index 12 of the text: twelve F before it and five after it make up the 18
    // characters. Moving the flag in its enumeration would change the meaning of stored texts.
    r.set(precomputed_message_attribute_kind::CHECK_IS_SOFT, true);
    EXPECT_EQ(utils::spellings::to_string(convert_precomputed_attributes_to_database_form(r)),
              std::string(12, 'F') + "T" + std::string(5, 'F'));

    // A text shorter than 18 characters is accepted. Its characters fill bits 0, 1 and 2, and the
    // flags with no character stay clear.
    EXPECT_EQ(retrieve_precomputed_attributes_from_string("TTT").boolean_attributes, 0b111u);
    // Alternating T and F over the first 18 characters; the last two are ignored.
    std::string alternating;
    // Index 0 gives T, index 1 gives F, and so on up to index 17. The two T appended afterwards
    // would set bits 18 and 19 if the reader did not stop at its 18 flags.
    for (int i = 0; i < 18; ++i) alternating += i % 2 == 0 ? 'T' : 'F';
    alternating += "TT";
    std::uint32_t even_bits = 0;
    // Sets the nine even bits from 0 to 16, which is 0x15555. Bit 17 stays clear because index 17
    // of the text is an F.
    for (int k = 0; k <= 16; k += 2) even_bits |= 1u << k;
    EXPECT_EQ(retrieve_precomputed_attributes_from_string(alternating).boolean_attributes,
              even_bits);
    // Characters other than T and F leave their flag alone.
    EXPECT_EQ(retrieve_precomputed_attributes_from_string("xTx").boolean_attributes, 0b010u);
    // A missing text is treated as a record with no flag set, so callers need not test for it
    // before converting.
    EXPECT_EQ(retrieve_precomputed_attributes_from_database_form(utils::spellings::no_spelling)
                  .boolean_attributes,
              0u);
    // Round trip.
    precomputed_record all;
    // The low 18 bits, the complete set of flags that the text can hold. Starting with all of them
    // set would expose any flag lost in either direction.
    all.boolean_attributes = (1u << 18) - 1;
    EXPECT_EQ(retrieve_precomputed_attributes_from_database_form(
                  convert_precomputed_attributes_to_database_form(all)),
              all);
}

// Each subkind carries just some of the fields, and an accessor checks that before handing out a
// reference. The cases pair subkinds that have a field with close relatives that lack it, such as
// the continued dead block, which has dead_bb, and the dead edge, which does not.
TEST_F(BeMessagesTest, FieldsTheSubkindLacksRaiseConstraintError) {
    struct {
        S subkind;
        const char* field;
        // Takes the kind by non-const reference, so the accessors used for writing are the ones
        // tested. The result is discarded, because what matters is whether the call raises an
        // error.
        std::function<void(be_message_kind&)> touch;
        bool present;
    } cases[] = {
        {S::MODULE_ANNOTATION, "procedure_name",
         [](be_message_kind& k) { (void)k.procedure_name(); }, false},
        {S::END_MODULE_ANNOTATION, "procedure_name",
         [](be_message_kind& k) { (void)k.procedure_name(); }, false},
        {S::END_MODULE_ANNOTATION, "check_counts",
         [](be_message_kind& k) { (void)k.check_counts(); }, true},
        {S::PROCEDURE_ANNOTATION, "check_counts",
         [](be_message_kind& k) { (void)k.check_counts(); }, false},
        {S::PRECONDITION_ANNOTATION, "soft", [](be_message_kind& k) { (void)k.soft(); }, true},
        {S::PRESUMPTION_ANNOTATION, "soft", [](be_message_kind& k) { (void)k.soft(); }, false},
        {S::PRESUMPTION_ANNOTATION, "index", [](be_message_kind& k) { (void)k.index(); }, true},
        {S::POSTCONDITION_ANNOTATION, "index", [](be_message_kind& k) { (void)k.index(); }, false},
        {S::PRECONDITION_CHECK, "callee", [](be_message_kind& k) { (void)k.callee(); }, true},
        {S::INVALID_CHECK, "callee", [](be_message_kind& k) { (void)k.callee(); }, false},
        {S::INVALID_CHECK, "bad", [](be_message_kind& k) { (void)k.bad(); }, true},
        {S::PROCEDURE_DOES_NOT_RETURN_ERROR, "bad", [](be_message_kind& k) { (void)k.bad(); },
         false},
        {S::UNKNOWN_CALL_WARNING, "unknown_callee",
         [](be_message_kind& k) { (void)k.unknown_callee(); }, true},
        {S::DEAD_BLOCK_CONTINUATION_WARNING, "dead_bb",
         [](be_message_kind& k) { (void)k.dead_bb(); }, true},
        {S::DEAD_EDGE_WARNING, "dead_bb", [](be_message_kind& k) { (void)k.dead_bb(); }, false},
        {S::LOCAL_LOCK_OF_GLOBAL_OBJECT, "updated_obj",
         [](be_message_kind& k) { (void)k.updated_obj(); }, true},
        {S::MISMATCHED_LOCKED_UPDATE_ERROR, "updated_obj",
         [](be_message_kind& k) { (void)k.updated_obj(); }, false},
        {S::POTENTIALLY_DEAD_STORE_WARNING, "store_srcpos",
         [](be_message_kind& k) { (void)k.store_srcpos(); }, true},
        {S::DEAD_STORE_WARNING, "store_srcpos", [](be_message_kind& k) { (void)k.store_srcpos(); },
         false},
    };
    for (auto& c : cases) {
        // A new kind for each case ensures that the outcome depends on the subkind alone and not
        // on fields written earlier.
        be_message_kind k(c.subkind);
        if (c.present)
            EXPECT_NO_THROW(c.touch(k)) << image(c.subkind) << "." << c.field;
        else
            EXPECT_THROW(c.touch(k), utils::constraint_error) << image(c.subkind) << "." << c.field;
    }
}

// Equality looks at the subkind and at the fields it carries. One field at a time is changed to
// show that it takes part in the comparison.
TEST_F(BeMessagesTest, StartValuesAndMemberwiseEquality) {
    be_message_kind a(S::PRECONDITION_CHECK), b(S::PRECONDITION_CHECK);
    EXPECT_EQ(a.module_name, utils::spellings::no_spelling);
    EXPECT_EQ(a.procedure_name(), utils::spellings::no_spelling);
    EXPECT_EQ(a.precomputed_attributes().boolean_attributes, 0u);
    EXPECT_EQ(a.callee_srcpos(), utils::messages::null_source_position);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a.same_kind_as(b));
    // The accessor returns a reference into the kind, so assigning to the call changes b. It is
    // set back afterwards so that the next inequality can come only from the module name.
    b.soft_check() = true;
    EXPECT_FALSE(a == b);
    b.soft_check() = false;
    b.module_name = intern("m");
    EXPECT_FALSE(a == b);
    // Different subkinds with the same (empty) payload are different kinds.
    EXPECT_FALSE(be_message_kind(S::DEAD_STORE_WARNING) ==
                 be_message_kind(S::DEAD_OUTPARAM_STORE_WARNING));
    // Comparing with a kind from outside the analyzer gives false instead of an error, so the two
    // families of kinds can be compared freely.
    EXPECT_FALSE(be_message_kind(S::DEAD_STORE_WARNING).same_kind_as(utils::messages::info_kind()));
    be_message_kind c(S::END_MODULE_ANNOTATION), d(S::END_MODULE_ANNOTATION);
    // A single changed count is enough to make the kinds differ, so the array is compared by its
    // contents.
    d.check_counts()[S::TAG_CHECK] = 1;
    EXPECT_FALSE(c == d);
}

TEST_F(BeMessagesTest, LineNumbersLeaveKeys) {
    struct {
        const char* key;
        const char* expected;
    } cases[] = {
        {"x > 0", "x > 0"}, {"x@12 > y@7", "x > y"},     {"@1@2", ""},    {"@@1", ""}, {"a@", "a@"},
        {"a@b", "ab"},      {"v@line ??x + 1", "v + 1"}, {"p@@3q", "pq"},
    };
    for (const auto& c : cases) EXPECT_EQ(strip_line_number_from_key(c.key), c.expected) << c.key;
}

// Fixes the exact key of each group of subkinds. Keys are built from names and images with line
// numbers mostly removed, so a message keeps its key when the code around it moves.
TEST_F(BeMessagesTest, MessageKeys) {
    java();
    auto key = [](const be_message_kind& k, std::string_view text = "") {
        return utils::spellings::to_string(message_of(k, text).message_key);
    };
    // Empty keys, never null.
    for (S s : {S::MODULE_ANNOTATION, S::PROCEDURE_ANNOTATION, S::END_MODULE_ANNOTATION,
                S::END_PROCEDURE_ANNOTATION, S::SUSPICIOUS_PRECONDITION_WARNING,
                S::PROCEDURE_DOES_NOT_RETURN_ERROR, S::CHECK_FAILS_ON_EVERY_CALL_ERROR,
                S::POTENTIALLY_DEAD_STORE_WARNING}) {
        // The text given here contains a line number, but the key comes out empty, so for these
        // subkinds the message text has no influence on it.
        be_message_kind k = in_widget(s);
        // An empty string and a missing spelling are different values. This line checks that a
        // spelling exists, and the next one that it is empty.
        EXPECT_TRUE(utils::spellings::is_proper_spelling(message_of(k, "x@3").message_key))
            << image(s);
        EXPECT_EQ(key(k, "x@3"), "") << image(s);
    }
    // Precondition annotations use their text as it stands, including "@4". The function that
    // strips stored keys has to make the same exception.
    EXPECT_EQ(key(in_widget(S::PRECONDITION_ANNOTATION), "n@4 > 0"), "n@4 > 0");

    be_message_kind call = in_widget(S::NON_ANALYZED_CALL_WARNING);
    call.unknown_callee() = intern("f(I)V");
    EXPECT_EQ(key(call), "f(I)V--call too_complex");
    be_message_kind unknown = in_widget(S::UNKNOWN_CALL_WARNING);
    unknown.unknown_callee() = intern("g()V");
    EXPECT_EQ(key(unknown), "g()V--call unknown");

    // The key of a check is the assertion image without line numbers, then " could be in ", then
    // the bad value set. The value number image is set as well, but it has no effect until
    // old-style keys are chosen.
    be_message_kind check = in_widget(S::ARRAY_INDEXING_CHECK);
    check.assertion_image() = intern("i@31 < n@30");
    check.vn_image() = intern("vn@31");
    check.bad() = intern("{10}");
    EXPECT_EQ(key(check), "i < n could be in {10}");
    // The copy differs only in its line numbers, each 100 higher, as if code had been inserted
    // above it. Both must reduce to "i < n could be in {10}".
    be_message_kind moved = check;
    moved.assertion_image() = intern("i@131 < n@130");
    EXPECT_EQ(key(moved), key(check));
    // With this option the value number image takes the place of the assertion image. It is
    // switched off again right afterwards because the keys that follow in this test expect the new
    // style.
    st::inspection_configuration::inspection().old_style_keys = true;
    EXPECT_EQ(key(check), "vn could be in {10}");
    st::inspection_configuration::inspection().old_style_keys = false;

    // A precondition check adds "-", the callee's module, "." and the callee's name to the usual
    // check key. The profile is cut off, so "check(I)V" contributes just "check", and a soft check
    // ends in an extra "S".
    be_message_kind pre = in_widget(S::PRECONDITION_CHECK);
    pre.assertion_image() = intern("x@7 >= 0");
    pre.bad() = intern("{-1}");
    pre.callee() = intern("check(I)V");
    pre.callee_module() = intern("lib/Guard");
    EXPECT_EQ(key(pre), "x >= 0 could be in {-1}-lib/Guard.check");
    pre.soft_check() = true;
    EXPECT_EQ(key(pre), "x >= 0 could be in {-1}-lib/Guard.checkS");
    // The module is a required part of this key. Without it an error is raised while message_of
    // computes the key, so no partly built key is returned.
    pre.callee_module() = utils::spellings::no_spelling;
    EXPECT_THROW(key(pre), utils::constraint_error);

    be_message_kind race = in_widget(S::UNLOCKED_REENTRANT_UPDATE_ERROR);
    // The object name and the updater name are joined with no separator, which gives "counterrun".
    race.obj_in_trouble_name() = intern("counter");
    race.updater_name() = intern("run");
    EXPECT_EQ(key(race), "counterrun");
    EXPECT_EQ(key(in_widget(S::DEAD_STORE_WARNING), "tmp@12"), "tmp");
    be_message_kind block = in_widget(S::DEAD_BLOCK_CONTINUATION_WARNING);
    // Keys of dead blocks and dead edges begin with a blank before "bb:". Comparisons with stored
    // keys depend on that blank, so it must not be trimmed.
    block.dead_bb() = intern("bb9");
    EXPECT_EQ(key(block), " bb:bb9");
    be_message_kind edge = in_widget(S::DEAD_EDGE_WARNING);
    edge.from_bb() = intern("bb3");
    edge.only_live_edge() = intern("bb4");
    EXPECT_EQ(key(edge), " bb:bb3 => bb4");
    be_message_kind lock = in_widget(S::LOCAL_LOCK_OF_GLOBAL_OBJECT);
    lock.updated_obj() = intern("registry");
    EXPECT_EQ(key(lock), "registry");
}

// The database stores and reads every key through
// strip_line_numbers_by_kind: a key the key rules make, whatever '@' its
// texts hold, is one it keeps as it is, and a key made from texts that
// still carried line numbers becomes the key the rules make now.
TEST_F(BeMessagesTest, KeysKeepEveryAtThatTheKeyRulesKeep) {
    java();
    const std::string at = "a@1 b@c @line ??x d@";
    for (int n = 0; n < subkind_count; ++n) {
        const S s = subkind_from_pos(n);
        SCOPED_TRACE(image(s));
        be_message_kind k = in_widget(s);
        // The branches follow the fields that a subkind carries, as touching another one would
        // raise an error. Subkinds that match no branch get their key from the text alone or have
        // an empty one.
        if (is_check_kind(s)) {
            // The assertion contains " could be in " itself, so the phrase occurs twice in the
            // finished key. Stripping must not treat the first occurrence as the start of the bad
            // set without care, since '@' is kept in the set but removed from the assertion.
            k.assertion_image() = intern("i@31 < n@30 could be in " + at);
            k.vn_image() = intern("vn@31");
            k.bad() = intern("{" + at + "}");
            if (s == S::PRECONDITION_CHECK) {
                k.callee() = intern("f@2(I)V");
                k.callee_module() = intern("lib/G@1");
            }
        } else if (s == S::NON_ANALYZED_CALL_WARNING || s == S::UNKNOWN_CALL_WARNING) {
            k.unknown_callee() = intern("g@4()V");
        } else if (is_race_condition_subkind(s)) {
            k.obj_in_trouble_name() = intern("c@1");
            k.updater_name() = intern("r@2");
        } else if (s == S::DEAD_BLOCK_WARNING || s == S::DEAD_BLOCK_CONTINUATION_WARNING) {
            k.dead_bb() = intern("bb@9");
        } else if (s == S::DEAD_EDGE_WARNING) {
            k.from_bb() = intern("bb@3");
            k.only_live_edge() = intern("bb@4");
        } else if (s == S::LOCAL_LOCK_OF_GLOBAL_OBJECT) {
            k.updated_obj() = intern("o@5");
        }
        const std::string key = utils::spellings::to_string(message_of(k, at).message_key);
        // A key that already follows the rules must come back unchanged; otherwise a key looked up
        // in the database would no longer equal the one computed for the current run.
        EXPECT_EQ(strip_line_numbers_by_kind(s, key), key);
        // Once more: what it gives, it keeps.
        const std::string unchanged = strip_line_numbers_by_kind(s, key + at);
        EXPECT_EQ(strip_line_numbers_by_kind(s, unchanged), unchanged);
    }
    // Keys that older writers stored with line numbers.
    EXPECT_EQ(strip_line_numbers_by_kind(S::DEAD_STORE_WARNING, "x@12 in P@7"), "x in P");
    EXPECT_EQ(strip_line_numbers_by_kind(S::DEAD_OUTPARAM_STORE_WARNING, "y@3"), "y");
    // The part before " could be in " loses its line numbers, while "{@1}" after it is kept. Where
    // the phrase is absent, as in "Z@3" on the next line, the whole key is stripped.
    EXPECT_EQ(strip_line_numbers_by_kind(S::TAG_CHECK, "i@31 < n@30 could be in {@1}"),
              "i < n could be in {@1}");
    EXPECT_EQ(strip_line_numbers_by_kind(S::TAG_CHECK, "Z@3"), "Z");
    EXPECT_EQ(strip_line_numbers_by_kind(S::PRECONDITION_ANNOTATION, "n@3 >= 0"), "n@3 >= 0");
}

// The first half must run before any call to java() or ada(), because it relies on the reset
// having left no language. Phrases shared by the languages work then, and the language-dependent
// ones raise an error.
TEST_F(BeMessagesTest, ReadableSubkindsFollowTheLanguage) {
    // Single phrases need no language.
    EXPECT_EQ(readable_subkind(S::DIVIDE_BY_ZERO_CHECK), "divide by zero");
    EXPECT_EQ(readable_subkind(S::PRE_ASSIGN_STM_CHECK), "overflow");
    for (S s : {S::MODULE_ANNOTATION, S::PROCEDURE_ANNOTATION, S::END_MODULE_ANNOTATION,
                S::END_PROCEDURE_ANNOTATION, S::RAISE_CHECK, S::CONDITIONAL_RAISE_CHECK,
                S::UNKNOWN_CALL_WARNING})
        EXPECT_THROW(readable_subkind(s), utils::constraint_error) << image(s);
    struct {
        S s;
        const char* java;
        const char* ada;
    } cases[] = {
        {S::MODULE_ANNOTATION, "class", "module"},
        {S::PROCEDURE_ANNOTATION, "method", "subp"},
        {S::END_MODULE_ANNOTATION, "end of class", "end of module"},
        {S::END_PROCEDURE_ANNOTATION, "end of method", "end of subp"},
        {S::RAISE_CHECK, "throw exception", "raise exception"},
        {S::CONDITIONAL_RAISE_CHECK, "conditional throw", "conditional raise"},
        {S::UNKNOWN_CALL_WARNING, "method not available - call not analyzed",
         "subp not available - call not analyzed"},
        {S::LOCALLY_UNUSED_STORE_ANNOTATION, "potentially unused assignments",
         "potentially unused assignments"},
    };
    // Asking for the same subkind under both languages in turn shows that the phrase is chosen at
    // each call and not remembered from the first one. The last row has the same wording in both.
    for (const auto& c : cases) {
        java();
        EXPECT_EQ(readable_subkind(c.s), c.java);
        ada();
        EXPECT_EQ(readable_subkind(c.s), c.ada);
    }
}

// Shows how the phrase depends on the payload of a kind. An exception name replaces the phrase of
// a range check, with "throw" in Java and "raise" in Ada.
TEST_F(BeMessagesTest, KindPhrases) {
    java();
    be_message_kind range = in_widget(S::NUMERIC_RANGE_CHECK);
    EXPECT_EQ(readable_message_kind(range, true), "out of range");
    range.exception_id() = intern("IllegalArgumentException");
    EXPECT_EQ(readable_message_kind(range, false), "throw IllegalArgumentException");
    ada();
    range.exception_id() = intern("Constraint_Error");
    EXPECT_EQ(readable_message_kind(range, false), "raise Constraint_Error");
    // A conditional raise check puts its exception before the word "check" instead of after a
    // verb.
    be_message_kind conditional = in_widget(S::CONDITIONAL_RAISE_CHECK);
    conditional.exception_id() = intern("Program_Error");
    EXPECT_EQ(readable_message_kind(conditional, false), "Program_Error check");
    // Raise and array-index checks never show their exception.
    be_message_kind raise = in_widget(S::RAISE_CHECK);
    raise.exception_id() = intern("Program_Error");
    EXPECT_EQ(readable_message_kind(raise, false), "raise exception");
    be_message_kind pre = in_widget(S::PRECONDITION_ANNOTATION);
    // The index shows up only when the second argument is true: "pre #4" against plain "pre".
    pre.index() = 4;
    EXPECT_EQ(readable_message_kind(pre, true), "pre #4");
    EXPECT_EQ(readable_message_kind(pre, false), "pre");
}

// The readable text finds its kind through the message's pointer. Depending on the subkind it is
// the message text itself, a sentence around that text, or a sentence built from the kind's
// fields.
TEST_F(BeMessagesTest, ReadableTexts) {
    java();
    auto text = [](const be_message_kind& k, std::string_view t = "") {
        return readable_text(message_of(k, t));
    };
    // The colon and blank belong to the text because it continues the phrase for the subkind:
    // "class" followed by this gives "class: com.acme.Widget".
    EXPECT_EQ(text(in_widget(S::MODULE_ANNOTATION)), ": com.acme.Widget");
    EXPECT_EQ(text(in_widget(S::END_PROCEDURE_ANNOTATION)), " void resize(int, int)");
    EXPECT_EQ(text(in_widget(S::POSTCONDITION_ANNOTATION), "result >= 0"), "result >= 0");
    EXPECT_EQ(text(in_widget(S::PROCEDURE_DOES_NOT_RETURN_ERROR), "loops"), "loops");
    be_message_kind call = in_widget(S::UNKNOWN_CALL_WARNING);
    // The descriptor is decoded into a return type and short parameter types, so
    // "(Ljava/lang/String;)I" reads as int and String. The callee's module keeps its slash here,
    // while the module in the annotation above is shown with dots.
    call.unknown_callee() = intern("lookup(Ljava/lang/String;)I");
    call.unknown_callee_module() = intern("ext/Registry");
    EXPECT_EQ(text(call), "call on int ext/Registry.lookup(String)");
    be_message_kind sus = in_widget(S::SUSPICIOUS_PRECONDITION_WARNING);
    sus.suspicious_vn_image() = intern("n");
    EXPECT_EQ(text(sus), "The precondition for n is not a contiguous range of values");
    be_message_kind race = in_widget(S::UNLOCKED_REENTRANT_UPDATE_ERROR);
    race.obj_in_trouble_name() = intern("counter");
    race.updater_name() = intern("run");
    EXPECT_EQ(text(race), "Usage of counter via reentrant method run; unlocked usages found");
    be_message_kind daemon = in_widget(S::UNLOCKED_SHARED_DAEMON_UPDATE_ERROR);
    daemon.obj_in_trouble_name() = intern("cache");
    daemon.updater_name() = intern("tick");
    EXPECT_EQ(text(daemon), "Usage of shared object cache via tick; unlocked usages found");
    be_message_kind mismatch = in_widget(S::MISMATCHED_LOCKED_UPDATE_ERROR);
    mismatch.obj_in_trouble_name() = intern("cache");
    mismatch.updater_name() = intern("tick");
    EXPECT_EQ(text(mismatch), "Usage of shared object cache via tick; mismatched locking found");
    EXPECT_EQ(text(in_widget(S::DEAD_STORE_WARNING), "t"), "Unused assignment into t");
    EXPECT_EQ(text(in_widget(S::DEAD_OUTPARAM_STORE_WARNING), "t"),
              "Unused assignment to out-parameter t");
    EXPECT_EQ(text(in_widget(S::POTENTIALLY_DEAD_STORE_WARNING), "t"), "Unused assignment to t");
    be_message_kind dead = in_widget(S::DEAD_BLOCK_WARNING);
    dead.dead_bb() = intern("bb1");
    // With an empty message text the sentence stands alone; a text is treated as the reason and
    // added after "because". The continuation warning follows the same pattern.
    EXPECT_EQ(text(dead), "Dead code begins here");
    EXPECT_EQ(text(dead, "c is false"), "Dead code here because c is false");
    be_message_kind more = in_widget(S::DEAD_BLOCK_CONTINUATION_WARNING);
    more.dead_bb() = intern("bb2");
    EXPECT_EQ(text(more), "Dead code continues");
    EXPECT_EQ(text(more, "c is false"), "Dead code continues because c is false");
    be_message_kind edge = in_widget(S::DEAD_EDGE_WARNING);
    edge.from_bb() = intern("a");
    edge.only_live_edge() = intern("b");
    EXPECT_EQ(text(edge, "c is true"), "Test predetermined because c is true");
    be_message_kind lock = in_widget(S::LOCAL_LOCK_OF_GLOBAL_OBJECT);
    lock.updated_obj() = intern("registry");
    EXPECT_EQ(text(lock), "global registry has a local lock");
    be_message_kind tag = in_widget(S::TAG_CHECK);
    tag.assertion_image() = intern("x'Tag = T'Tag");
    tag.bad() = intern("{}");
    EXPECT_EQ(text(tag), "x'Tag = T'Tag");
    // Another kind of message reads as the generic printer writes it.
    utils::messages::message plain{};
    // This kind comes from the general message library and has no subkind, so the readable text
    // must recognize it before looking for analyzer fields.
    plain.kind = &utils::messages::warning_kind();
    plain.text = intern("x");
    EXPECT_EQ(readable_text(plain), "Warning: x");
}

// Covers display names made from a raw identifier and from a message kind. Options decide whether
// the module, the profile and the HTML form are used, and internal name parts are removed first.
TEST_F(BeMessagesTest, ProcedureDisplayNames) {
    java();
    struct {
        const char* ident;
        bool profile;
        bool html;
        const char* module;
        const char* expected;
    } cases[] = {
        {"__Temp_Initially_a/b", true, false, "m", "a.b"},
        {"_tmp12(x/y + 1)", true, false, "m", "x.y + 1"},
        {"run__frame(I)V", true, false, "", "void run(int)"},
        {"Pkg.__Data.Op(I)V", true, false, "", "void Pkg.Op(int)"},
        {"a/b/C.this$0.f()V", true, false, "", "void a.b.C.f()"},
        {"get()I", false, true, "p.Q", "p.Q:get"},
    };
    // In the first two rows the module "m" is passed and asked for, yet it does not appear,
    // because temporaries are shown as the expression they stand for. The HTML form separates
    // module and procedure with ':' instead of '.'.
    for (const auto& c : cases)
        EXPECT_EQ(
            procedure_name(
                intern(c.ident), c.module,
                {.include_module = true, .include_profile = c.profile, .for_html_display = c.html}),
            c.expected)
            << c.ident;
    // A missing identifier is an error here, unlike a missing flag text, since there is no name
    // that could be shown.
    EXPECT_THROW(procedure_name(utils::spellings::no_spelling, "", {.include_profile = true}),
                 utils::constraint_error);

    // Names asked for again, in another order, with other modules and
    // options in between, read the same: each module and option set keeps
    // its own name, and a module is ignored where it is not shown.
    struct {
        const char* module;
        bool with_module;
        bool profile;
        bool html;
        const char* expected;
    } again[] = {
        {"p.Q", true, false, true, "p.Q:get"},    {"r.S", true, false, true, "r.S:get"},
        {"p.Q", true, false, false, "p.Q.get"},   {"p.Q", false, false, true, "get"},
        {"r.S", false, false, true, "get"},       {"", true, false, true, "get"},
        {"p.Q", false, true, false, "int get()"}, {"r.S", true, true, false, "int r.S.get()"},
    };
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < std::size(again); ++i) {
            // The second round runs through the eight rows backwards, starting at index 7. Each
            // request thus follows a different neighbor than before, which would reveal a
            // remembered name returned for the wrong module or options.
            const auto& c = again[round == 0 ? i : std::size(again) - 1 - i];
            EXPECT_EQ(procedure_name(intern("get()I"), c.module,
                                     {.include_module = c.with_module,
                                      .include_profile = c.profile,
                                      .for_html_display = c.html}),
                      c.expected)
                << c.module << " " << c.with_module << c.profile << c.html << " round " << round;
        }
    // The language decides how a profile reads.
    for (int round = 0; round < 2; ++round) {
        // The same identifier, module and options are used under both languages, twice each. Ada
        // shows no result type and Java puts "int" in front, so a name remembered without its
        // language would fail in one of these comparisons.
        ada();
        EXPECT_EQ(procedure_name(intern("get()I"), "r.S",
                                 {.include_module = true, .include_profile = true}),
                  "r.S.get()");
        java();
        EXPECT_EQ(procedure_name(intern("get()I"), "r.S",
                                 {.include_module = true, .include_profile = true}),
                  "int r.S.get()");
    }

    // This overload takes the identifier and the module from the kind. The HTML profile is more
    // compact than the plain one: it has no result type and no blank after the comma.
    be_message_kind k = in_widget(S::END_PROCEDURE_ANNOTATION);
    EXPECT_EQ(procedure_name(k, all_source_language::JAVA_LANGUAGE, {.include_module = true}),
              "com.acme.Widget.resize");
    EXPECT_EQ(procedure_name(k, all_source_language::JAVA_LANGUAGE,
                             {.include_profile = true, .for_html_display = true}),
              "resize(int,int)");
    // A module annotation has no procedure to name. The module name takes its place if it was
    // asked for, and otherwise the result is empty rather than an error.
    be_message_kind m = in_widget(S::MODULE_ANNOTATION);
    EXPECT_EQ(procedure_name(m, all_source_language::JAVA_LANGUAGE,
                             {.include_module = true, .include_profile = true}),
              "com.acme.Widget");
    EXPECT_EQ(procedure_name(m, all_source_language::JAVA_LANGUAGE, {.include_profile = true}), "");
}

TEST_F(BeMessagesTest, InternalNamesAreStripped) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain", "plain"},
        {"Outer__frame.run", "Outer.run"},
        {"P.__Data.X", "P.X"},
        {"__frame__frame", ""},
        // Temporaries: the group's contents replace the temporary.
        {"f(_tmp_12(a.b))", "f(a.b)"},
        {"f(_tmp_3(x + 1))", "f((x + 1))"},
        {"g(_tmp_7(&obj), y)", "g(obj, y)"},
        {"g(_tmp_7(&a b), y)", "g((a b), y)"},
        {"g(_tmp_7((&obj) z), y)", "g(((&obj) z), y)"},
        // At the very end of the text the '&' stays.
        {"g _tmp_7(&a b)", "g (&a b)"},
        {"h(_tmp_1(k(_tmp_2(m))))", "h(k(m))"},
        {"_tmp_ no parens", "_tmp_ no parens"},
        {"x(_tmp_ab)", "x(tmp_ab)"},
        {"__Temp_Initially_count", "count"},
        // Uplevel references.
        {"Outer.this$0.field", "Outer.field"},
        {"A.this$0.B.this$1.c", "A.B.c"},
        {"A.this$x.c", "A.this$x.c"},
        {"abcd.this$", "abcd.this$"},
        {"this$0.f", "this$0.f"},
    };
    // Parentheses around a replaced temporary vanish when its contents are a plain name, as in
    // "f(a.b)", but stay around "x + 1" so that the grouping is not lost. An uplevel reference is
    // removed only with something before it and a digit after "this$", which is why "this$0.f" and
    // "A.this$x.c" stay as they are.
    for (const auto& c : cases) EXPECT_EQ(strip_internal_names(c.in), c.out) << c.in;
}

// The verbose form of one message of each group of subkinds.
TEST_F(BeMessagesTest, VerboseOutputPerSubkindGroup) {
    java();
    auto verbose = [](const be_message_kind& k, std::string_view text = "",
                      bool ignore_key = false) {
        // The kind is passed beside the message that points to it. The last argument leaves out
        // the key line; the cases that set it expect the text to end with the preceding detail.
        return verbose_text(k, message_of(k, text), ignore_key);
    };

    EXPECT_EQ(verbose(in_widget(S::MODULE_ANNOTATION)), "class: com.acme.Widget");
    EXPECT_EQ(verbose(in_widget(S::PROCEDURE_ANNOTATION)),
              "method: void com.acme.Widget.resize(int, int)");
    EXPECT_EQ(verbose(in_widget(S::POSTCONDITION_ANNOTATION), "result >= 0"),
              "post(void resize(int, int)): result >= 0");

    be_message_kind pre = in_widget(S::PRECONDITION_ANNOTATION);
    pre.index() = 3;
    EXPECT_EQ(verbose(pre, "w > 0"), "pre[3] (void resize(int, int)): w > 0");
    // While this flag is on, index 3 is printed as 9, so the real index does not show in the
    // output. It is turned off again so that the remaining outputs are made without it.
    set_dbg_diff(true);
    EXPECT_EQ(verbose(pre, "w > 0"), "pre[9] (void resize(int, int)): w > 0");
    set_dbg_diff(false);

    // The text line keeps "tmp@12" for the reader, while the key line shows the same name without
    // its line number.
    EXPECT_EQ(verbose(in_widget(S::DEAD_STORE_WARNING), "tmp@12"),
              R"(Warning: unused assignment
    Unused assignment into tmp@12
    severity: LOW
    class: com.acme.Widget
    method: void resize(int, int)
key: tmp)");

    // The callee appears twice in readable form, but the key uses the raw descriptor, so the
    // wording chosen for display does not affect the key.
    be_message_kind call = in_widget(S::NON_ANALYZED_CALL_WARNING);
    call.unknown_callee() = intern("lookup(Ljava/lang/String;)I");
    call.unknown_callee_module() = intern("ext/Registry");
    EXPECT_EQ(verbose(call), R"(Warning: call too complex - analysis skipped
    call on int ext/Registry.lookup(String)
    severity: INFORMATIONAL
    class: com.acme.Widget
    method: void resize(int, int)
    unanalyzed callee: int ext/Registry.lookup(String)
key: lookup(Ljava/lang/String;)I--call too_complex)");

    be_message_kind sus = in_widget(S::SUSPICIOUS_PRECONDITION_WARNING);
    sus.suspicious_vn_image() = intern("n");
    sus.suspicious_precondition_index() = 2;
    EXPECT_EQ(verbose(sus), R"(Warning: suspicious precondition
    The precondition for n is not a contiguous range of values
    severity: LOW
    class: com.acme.Widget
    method: void resize(int, int)
    suspicious precondition index: [2]
key: )");

    be_message_kind edge = in_widget(S::DEAD_EDGE_WARNING);
    edge.from_bb() = intern("bb3");
    edge.only_live_edge() = intern("bb4");
    edge.tested_vn() = intern("flag");
    edge.tested_vn_values() = intern("{1}");
    // The reason is part of the text line and is absent from the key, which names just the two
    // blocks. Rewording a reason therefore leaves the key of this warning alone.
    EXPECT_EQ(verbose(edge, "flag is always true"), R"(Warning: test always goes same way
    Test predetermined because flag is always true
    severity: LOW
    class: com.acme.Widget
    method: void resize(int, int)
    from bb: bb3
    live edge: bb4
    tested vn: flag
    tested vn values: {1}
key:  bb:bb3 => bb4)");

    be_message_kind dead = in_widget(S::DEAD_BLOCK_CONTINUATION_WARNING);
    dead.dead_bb() = intern("bb7");
    EXPECT_EQ(verbose(dead, "", true), R"(Warning: dead code continues
    Dead code continues
    severity: INFORMATIONAL
    class: com.acme.Widget
    method: void resize(int, int)
    dead bb: bb7)");

    be_message_kind null_check = in_widget(S::INVALID_OR_NULL_CHECK);
    // The likelihood selects the prefix of the header: "?!" when the check will fail, "?" when it
    // might fail, and "OK: " when it cannot.
    null_check.likelihood() = error_likelihood_enum::CHECK_WILL_FAIL;
    null_check.basic_block_id() = intern("bb2");
    null_check.assertion_image() = intern("p@12 /= null");
    null_check.vn_image() = intern("vn4");
    null_check.expected() = intern("{1..max}");
    null_check.bad() = intern("{null}");
    // Attributes are printed as short labels on one line in place of their enumerator names. With
    // no flag set, as in the Ada case below, the bare "Attribs:" remains.
    null_check.precomputed_attributes().set(precomputed_message_attribute_kind::IS_POINTER, true);
    null_check.precomputed_attributes().set(
        precomputed_message_attribute_kind::BAD_SET_INCLUDES_NULL_LITERAL, true);
    EXPECT_EQ(verbose(null_check), R"(?!null dereference
    p@12 /= null
    severity: LOW
    class: com.acme.Widget
    method: void resize(int, int)
    basic block: bb2
    assertion: p@12 /= null
    VN: vn4
    Expected: {1..max}
    Bad: {null}
    Attribs:  Ptr  null in Bad
key: p /= null could be in {null})");

    be_message_kind pre_check = in_widget(S::PRECONDITION_CHECK);
    pre_check.likelihood() = error_likelihood_enum::CHECK_MIGHT_FAIL;
    pre_check.basic_block_id() = intern("bb1");
    pre_check.assertion_image() = intern("x@7 >= 0");
    pre_check.vn_image() = intern("v1");
    pre_check.expected() = intern("{0..}");
    pre_check.bad() = intern("{-1}");
    pre_check.precomputed_attributes().set(precomputed_message_attribute_kind::CHECK_IS_SOFT, true);
    // For a precondition check the second line describes the callee and its own assertion, "x >=
    // 0", while the caller's version with the line number follows in the "assertion" line.
    pre_check.callee() = intern("check(I)V");
    pre_check.callee_module() = intern("lib/Guard");
    pre_check.callee_assertion() = intern("x >= 0");
    pre_check.callee_file_name() = intern("src/lib/Guard.java");
    pre_check.callee_precondition_index() = 2;
    // With an unknown column the position is printed as the line alone, "40", without a separator
    // or a placeholder.
    pre_check.callee_srcpos() =
        utils::messages::source_position(40, utils::messages::unknown_column_number);
    // Distinct from the CHECK_IS_SOFT attribute set above: this field is what adds the final "S"
    // to the key.
    pre_check.soft_check() = true;
    EXPECT_EQ(verbose(pre_check), R"(?precondition failure
    lib/Guard.check: x >= 0
    severity: LOW
    class: com.acme.Widget
    method: void resize(int, int)
    basic block: bb1
    assertion: x@7 >= 0
    VN: v1
    Expected: {0..}
    Bad: {-1}
    Attribs:  Soft
    callee: void lib/Guard.check(int)
    callee assertion: x >= 0
    callee file: Guard.java
    callee precondition index: [2]
    callee srcpos: 40
key: x >= 0 could be in {-1}-lib/Guard.checkS)");
    // Only '/' separates the callee file's folders from its name.
    pre_check.callee_file_name() = intern("src/lib/c:Guard\\1.java");
    EXPECT_NE(verbose(pre_check).find("\n    callee file: c:Guard\\1.java\n"), std::string::npos)
        << verbose(pre_check);

    ada();
    be_message_kind range = in_widget(S::NUMERIC_RANGE_CHECK);
    // Replaces the Java descriptor from in_widget by a plain name, which the Ada output shows
    // unchanged.
    range.procedure_name() = intern("Widget__Resize");
    range.likelihood() = error_likelihood_enum::CHECK_CANNOT_FAIL;
    range.basic_block_id() = intern("bb5");
    range.assertion_image() = intern("N in 1 .. 10");
    range.vn_image() = intern("N");
    range.expected() = intern("{1..10}");
    range.bad() = intern("{}");
    range.exception_id() = intern("Constraint_Error");
    EXPECT_EQ(verbose(range, "", true), R"(OK: raise Constraint_Error
    N in 1 .. 10
    severity: LOW
    module: com.acme.Widget
    subp: Widget__Resize
    basic block: bb5
    assertion: N in 1 .. 10
    VN: N
    Expected: {1..10}
    Bad: {}
    Attribs:)");
    // The expected texts below speak of classes and methods again, so the language must be
    // switched back first.
    java();

    // This error is a single line with no severity, class or method. The key line is still printed
    // although the key is empty, because leaving it out depends on the argument and not on the
    // key.
    EXPECT_EQ(verbose(in_widget(S::PROCEDURE_DOES_NOT_RETURN_ERROR), "loops forever"),
              "?never returns: loops forever\nkey: ");

    be_message_kind race = in_widget(S::UNLOCKED_SHARED_DAEMON_UPDATE_ERROR);
    race.obj_in_trouble_name() = intern("counter");
    race.updater_name() = intern("worker");
    // The header carries the message text, "counter", and not the longer "Usage of shared object"
    // sentence that readable_text gives for this subkind.
    EXPECT_EQ(verbose(race, "counter"), R"(?unlocked shared daemon update: counter
    severity: LOW
    class: com.acme.Widget
    method: void resize(int, int)
key: counterworker)");

    be_message_kind lock = in_widget(S::LOCAL_LOCK_OF_GLOBAL_OBJECT);
    lock.updated_obj() = intern("registry");
    // This subkind has a layout of its own: the updated object comes first, and neither the class
    // and method nor the key line follow, even though the key was not suppressed.
    EXPECT_EQ(verbose(lock), R"(?local lock of global object
    Object_Being_Updated: registry
    severity: LOW)");
}

// The level is not stored in the message. It is worked out whenever it is asked for, either by the
// default rule or by the installed function.
TEST_F(BeMessagesTest, LevelComesFromTheInstalledFunction) {
    java();
    be_message_kind dead = in_widget(S::DEAD_STORE_WARNING);
    utils::messages::message m = message_of(dead, "t");
    EXPECT_EQ(current_run_message_level(m), message_severity_level::LOW);
    be_message_kind info = in_widget(S::UNKNOWN_CALL_WARNING);
    info.unknown_callee() = intern("f()V");
    EXPECT_EQ(current_run_message_level(message_of(info)), message_severity_level::INFORMATIONAL);
    set_message_level_function(
        [](const utils::messages::message&) { return message_severity_level::HIGH; });
    // The same message object was LOW before the function was installed, so its level must not
    // have been remembered. The verbose text goes through the same function and shows HIGH as
    // well.
    EXPECT_EQ(current_run_message_level(m), message_severity_level::HIGH);
    EXPECT_NE(verbose_text(dead, m, true).find("    severity: HIGH\n"), std::string::npos);
    // Only analyzer messages have a level.
    utils::messages::message plain{};
    plain.kind = &utils::messages::info_kind();
    // The installed function would return HIGH for any message, so the error shows that the kind
    // is checked in spite of it.
    EXPECT_THROW(current_run_message_level(plain), utils::constraint_error);
}

}  // namespace
