/*
 * Checks the level a message gets from a patterns file, on the two paths that lead there: messages
 * of the current run, built by kind_of and message_of, and records as the database stores them,
 * built by stored. The Leveling fixture sets the current inspection to 3 and the comparison
 * inspection to 2, and its read puts a small rules file in force. The level and comparison
 * functions are hooks shared by the whole process, which initialize() installs and TearDown
 * clears. A test therefore reads its rules first and then asks for levels.
 */
#include "st/message_leveling_and_suppression.hpp"

#include <gtest/gtest.h>

#include <string>

#include "db/add_messages.hpp"
#include "db/xml/database.hpp"
#include "st/be_message_leveling_and_suppression.hpp"
#include "st/db_message_leveling_and_suppression.hpp"
#include "st/db_message_patterns.hpp"
#include "support/report_state.hpp"
#include "support/scratch_directory.hpp"
#include "utils/arithmetic/number_sets.hpp"

namespace {

using namespace st::message_leveling_and_suppression;
namespace dbx = db::xml::database;
using S = be::be_messages::be_message_subkind;
using L = be::be_messages::message_severity_level;
using E = be::be_messages::error_likelihood_enum;
using flag = st::message_attributes::precomputed_message_attribute_kind;
using utils::spellings::intern;

// The whole text has to be a likelihood's name: case is ignored, but a leading blank or a missing
// CHECK_ prefix makes it unknown. Unknown and empty texts are no error and decode to
// CHECK_CANNOT_FAIL.
TEST(DecodeLikelihood, NamesInAnyCaseElseCannotFail) {
    const struct {
        const char* text;
        E expected;
    } cases[] = {
        {"CHECK_WILL_FAIL", E::CHECK_WILL_FAIL},
        {"check_might_fail", E::CHECK_MIGHT_FAIL},
        {"Check_Might_Fail", E::CHECK_MIGHT_FAIL},
        {"CHECK_CANNOT_FAIL", E::CHECK_CANNOT_FAIL},
        {"", E::CHECK_CANNOT_FAIL},
        {" CHECK_WILL_FAIL", E::CHECK_CANNOT_FAIL},
        {"WILL_FAIL", E::CHECK_CANNOT_FAIL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode_likelihood(c.text), c.expected) << '"' << c.text << '"';
}

TEST(SuppressedLevel, OnlySuppressedInTheHtmlDisplay) {
    // Runs over the numeric values from 0 up to SUPPRESSED. A level added with a higher value than
    // SUPPRESSED would not be covered by this loop.
    for (int l = 0; l <= static_cast<int>(L::SUPPRESSED); ++l) {
        const L level = static_cast<L>(l);
        EXPECT_EQ(is_message_level_suppressed(suppression_context_kind::HTML_DISPLAY, level),
                  level == L::SUPPRESSED);
        // In the listing and under a mouse click even SUPPRESSED counts as not suppressed.
        EXPECT_FALSE(is_message_level_suppressed(suppression_context_kind::LISTING_DISPLAY, level));
        EXPECT_FALSE(is_message_level_suppressed(
            suppression_context_kind::UNDER_MOUSE_CLICK_DISPLAY, level));
    }
}

// The arguments are pasted into the XML as they are, here and in the three helpers below, so a
// text with <, & or a quote must be passed already escaped.
std::string rule(std::string_view level, std::string_view specifiers) {
    return "<Message_Rule Matching_Probability=\"" + std::string(level) + "\"><Message_Pattern>" +
           std::string(specifiers) + "</Message_Pattern></Message_Rule>";
}
std::string flag_is(std::string_view name) {
    return "<Bool_Specifier Name_Of_Boolean_Attribute=\"" + std::string(name) + "\"/>";
}
std::string string_is(std::string_view name, std::string_view pattern) {
    return "<String_Specifier Name_Of_String_Attribute=\"" + std::string(name) +
           "\" String_To_Match=\"" + std::string(pattern) + "\"/>";
}
std::string computed_is(std::string_view name) {
    return "<Computed_Specifier Name_Of_Computed_Attribute=\"" + std::string(name) + "\"/>";
}

// Builds a kind with enough fields set for a message key and for matching. The procedure name is
// "resize(II)V", with its signature, which is why a rule for it is written resize* and not resize.
be::be_messages::be_message_kind kind_of(S s) {
    be::be_messages::be_message_kind k(s);
    k.module_name = intern("com/acme/Widget");
    // The two module annotation kinds are left without a procedure name.
    if (s != S::MODULE_ANNOTATION && s != S::END_MODULE_ANNOTATION)
        k.procedure_name() = intern("resize(II)V");
    // Check kinds have seven more spellings; all get the same "x", since no test here depends on
    // their values.
    if (be::be_messages::is_check_kind(s)) {
        for (db::spelling* field :
             {&k.assertion_image(), &k.vn_image(), &k.il_image(), &k.expected(), &k.bad(),
              &k.basic_block_id(), &k.exception_id()})
            *field = intern("x");
    }
    if (s == S::SUSPICIOUS_PRECONDITION_WARNING) k.suspicious_vn_image() = intern("n");
    return k;
}

// The message keeps a pointer to the kind, so the kind must outlive it: callers pass a named local
// and not a temporary.
utils::messages::message message_of(const be::be_messages::be_message_kind& kind) {
    utils::messages::message m{};
    m.kind = &kind;
    m.file_name = intern("src/com/acme/Widget.java");
    m.srcpos = utils::messages::source_position(12, 5);
    m.primary_key = 1;
    m.secondary_key = 1;
    m.text = intern("");
    // Comes last because create_message_key is handed the message itself, with its file, position
    // and keys already filled in.
    m.message_key = kind.create_message_key(m);
    return m;
}

class Leveling : public test_support::report_state_test {
protected:
    // The base class sets up the report state first, and TearDown ends with the base class, so
    // this fixture's changes lie inside that state's lifetime.
    void SetUp() override {
        report_state_test::SetUp();
        dbx::the_tables().current_id_record = {1, 3, false};
        // The setter returns the function it replaces. It is kept in previous_ and put back by
        // TearDown.
        previous_ = st::db_message_patterns::set_comparison_inspection_function([] { return 2; });
    }
    void TearDown() override {
        // Clears the two hooks that tests install through initialize(). Left in place, they would
        // carry over into the next test of the process.
        be::be_messages::set_message_level_function(nullptr);
        db::set_higher_probability_function(nullptr);
        st::db_message_patterns::set_comparison_inspection_function(previous_);
        report_state_test::TearDown();
    }
    void read(const std::string& rules) {
        read_message_pattern_configuration_files(
            dir.write_file("patterns.xml", "<Message_Patterns>" + rules + "</Message_Patterns>"));
    }
    // Builds a record as the database holds it: ids are the inspections the message was seen in,
    // gathered into one number set, and attributes is the database form of the flags. Here the
    // method is stored as plain "resize", without a signature.
    static db::message_record stored(S s, std::initializer_list<db::inspection_id_type> ids,
                                     db::spelling attributes = {}) {
        db::message_record m;
        m.message_key.message_kind = s;
        m.message_key.locator_id =
            dbx::message_locator_id(intern("com/acme/Widget"), intern("resize"));
        m.message_attributes = attributes;
        for (db::inspection_id_type id : ids)
            m.inspection_range = utils::arithmetic::number_sets::int_insert(m.inspection_range,
                                                                            db::id_to_big_int(id));
        return m;
    }

    test_support::scratch_directory dir{"leveling"};
    st::db_message_patterns::comparison_inspection_function previous_ = nullptr;
};

TEST_F(Leveling, CurrentRunMessagesAreMatchedWithTheirKindsFlags) {
    // HIGH needs the soft flag together with CHECK_CANNOT_FAIL, MEDIUM needs CHECK_WILL_FAIL and a
    // method beginning with resize. The third rule would suppress a dropped message, and as no
    // case expects SUPPRESSED, it also shows that messages of the current run do not count as
    // dropped.
    read(rule("HIGH", flag_is("CHECK_IS_SOFT") + string_is("Likelihood", "CHECK_CANNOT_FAIL")) +
         rule("MEDIUM",
              string_is("Likelihood", "CHECK_WILL_FAIL") + string_is("Method", "resize*")) +
         rule("SUPPRESSED", computed_is("MESSAGE_IS_DROPPED")));

    be::be_messages::be_message_kind suspicious = kind_of(S::SUSPICIOUS_PRECONDITION_WARNING);
    // A suspicious precondition carries its flags in the precondition's own record, and a check in
    // precomputed_attributes(). Both must reach the same CHECK_IS_SOFT condition.
    suspicious.precond_precomputed_attributes().set(flag::CHECK_IS_SOFT, true);
    be::be_messages::be_message_kind plain_suspicious = kind_of(S::SUSPICIOUS_PRECONDITION_WARNING);
    be::be_messages::be_message_kind dead_store = kind_of(S::DEAD_STORE_WARNING);
    be::be_messages::be_message_kind will_fail = kind_of(S::NON_NEG_CHECK);
    will_fail.likelihood() = E::CHECK_WILL_FAIL;
    be::be_messages::be_message_kind soft_check = kind_of(S::NON_NEG_CHECK);
    soft_check.precomputed_attributes().set(flag::CHECK_IS_SOFT,
                                            true);  // likelihood CHECK_MIGHT_FAIL

    const struct {
        const char* what;
        const be::be_messages::be_message_kind* kind;
        L expected;
    } cases[] = {
        {"suspicious precondition: its precondition's flags, CHECK_CANNOT_FAIL", &suspicious,
         L::HIGH},
        {"suspicious precondition without flags", &plain_suspicious, L::LOW},
        {"dead store: no flags", &dead_store, L::LOW},
        {"check: its likelihood and procedure", &will_fail, L::MEDIUM},
        {"check: its own likelihood, not CHECK_CANNOT_FAIL", &soft_check, L::LOW},
    };
    for (const auto& c : cases) {
        const utils::messages::message m = message_of(*c.kind);
        EXPECT_EQ(st::be_message_leveling_and_suppression::level_by_message_patterns(m), c.expected)
            << c.what;
    }
    // Installed at start-up, the patterns give the level the analyzer
    // messages' writers print.
    const utils::messages::message m = message_of(suspicious);
    // Before initialize() this call does not consult the patterns and gives LOW; after it the same
    // message gives HIGH. The two checks must stay in this order, on either side of the
    // installation.
    EXPECT_EQ(st::be_message_leveling_and_suppression::calculate_message_probability_level(m),
              L::LOW);
    st::be_message_leveling_and_suppression::initialize();
    EXPECT_EQ(st::be_message_leveling_and_suppression::calculate_message_probability_level(m),
              L::HIGH);
}

TEST_F(Leveling, StoredMessagesAgeAgainstTheComparisonInspection) {
    // The three rules give each age a level of its own, so the level read back tells which age was
    // computed.
    read(rule("HIGH", computed_is("MESSAGE_IS_NEW")) +
         rule("MEDIUM", computed_is("MESSAGE_IS_UNCHANGED")) +
         rule("NOT_AN_ERROR", computed_is("MESSAGE_IS_DROPPED")));
    // Current inspection 3, comparison inspection 2.
    const struct {
        // The age depends on inspections 2 and 3 alone. In the last case the message was seen in 1
        // and 3 but not in 2, so it counts as added although it is older.
        const char* what;
        std::initializer_list<db::inspection_id_type> ids;
        L expected;
    } cases[] = {
        {"in both: unchanged", {2, 3}, L::MEDIUM},
        {"only in the comparison: dropped", {2}, L::NOT_AN_ERROR},
        {"only in the current: added", {3}, L::HIGH},
        {"back again: added", {1, 3}, L::HIGH},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(st::db_message_leveling_and_suppression::calculate_message_probability_level(
                      stored(S::NON_NEG_CHECK, c.ids)),
                  c.expected)
            << c.what;
    }
}

TEST_F(Leveling, StoredMessagesAreMatchedWithTheirStoredFields) {
    // All four conditions must hold together. The rule's texts differ in case from the stored
    // message ("*null*" against "p might be NULL"), which must not matter.
    read(rule("HIGH", string_is("Likelihood", "check_will_fail") + flag_is("IS_POINTER") +
                          string_is("Text", "*null*") + string_is("Subp", "resize")));
    db::message_record m =
        stored(S::INVALID_OR_NULL_CHECK, {3},
               be::be_messages::convert_precomputed_attributes_to_database_form([] {
                   st::message_attributes::precomputed_record r{};
                   r.set(flag::IS_POINTER, true);
                   return r;
               }()));
    m.message = intern("p might be NULL");
    m.message_likelihood = intern("check_will_fail");
    EXPECT_EQ(st::db_message_leveling_and_suppression::calculate_message_probability_level(m),
              L::HIGH);
    // Taking away the flags breaks one of the four conditions, which is enough to fall back to the
    // default LOW.
    m.message_attributes = utils::spellings::no_spelling;  // all flags False
    EXPECT_EQ(st::db_message_leveling_and_suppression::calculate_message_probability_level(m),
              L::LOW);

    // Attribute names are found in any case, METHOD and subp are two names for one value, and an
    // unknown name gives the empty text.
    const struct {
        const char* name;
        const char* value;
    } attributes[] = {{"TEXT", "p might be NULL"},
                      {"likelihood", "check_will_fail"},
                      {"Check_Kind", "INVALID_OR_NULL_CHECK"},
                      {"METHOD", "resize"},
                      {"subp", "resize"},
                      {"Colour", ""}};
    for (const auto& a : attributes)
        EXPECT_EQ(st::db_message_patterns::get_string_attribute_from_message(m, a.name), a.value)
            << a.name;
}

TEST_F(Leveling, HigherProbabilityIsStrictlyHigher) {
    // The flags choose the level: IS_BIG_INT makes a message HIGH and IS_POINTER makes it
    // SUPPRESSED. Both sides use the same message kind, so the flag alone makes the difference.
    read(rule("HIGH", flag_is("IS_BIG_INT")) + rule("SUPPRESSED", flag_is("IS_POINTER")));
    auto form = [](flag f) {
        st::message_attributes::precomputed_record r{};
        r.set(f, true);
        return be::be_messages::convert_precomputed_attributes_to_database_form(r);
    };
    be::be_messages::be_message_kind big = kind_of(S::NUMERIC_OVERFLOW_CHECK);
    big.precomputed_attributes().set(flag::IS_BIG_INT, true);
    be::be_messages::be_message_kind pointer = kind_of(S::NUMERIC_OVERFLOW_CHECK);
    pointer.precomputed_attributes().set(flag::IS_POINTER, true);
    using st::db_message_leveling_and_suppression::is_higher_probability;
    EXPECT_FALSE(is_higher_probability(
        message_of(big), stored(S::NUMERIC_OVERFLOW_CHECK, {3}, form(flag::IS_BIG_INT))))
        << "equal levels";
    // SUPPRESSED ranks above HIGH here, so the new message counts as higher than the stored one.
    // With the two sides exchanged the answer is false, as it is for equal levels.
    EXPECT_TRUE(is_higher_probability(
        message_of(pointer), stored(S::NUMERIC_OVERFLOW_CHECK, {3}, form(flag::IS_BIG_INT))))
        << "SUPPRESSED against HIGH";
    EXPECT_FALSE(is_higher_probability(
        message_of(big), stored(S::NUMERIC_OVERFLOW_CHECK, {3}, form(flag::IS_POINTER))));
    // Installed at start-up, it is the comparison the database merge uses.
    st::db_message_leveling_and_suppression::initialize();
    // The setter returns the function installed before, so this one call both reads what
    // initialize() installed and removes it.
    EXPECT_EQ(db::set_higher_probability_function(nullptr), &is_higher_probability);
}

}  // namespace
