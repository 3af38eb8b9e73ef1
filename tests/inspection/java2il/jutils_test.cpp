/*
 * Checks how method identifiers, type descriptors and allocation names become readable text in
 * Java or Ada terms. Tables of inputs go through the conversion functions and the resulting
 * strings are compared. The wording depends on a shared current language, so the fixture clears it
 * around each test, and a test that needs one selects it first. The last test uses the cleared
 * state to see the failure.
 */
#include "java2il/jutils.hpp"

#include <gtest/gtest.h>

#include "st/languages.hpp"
#include "utils/exceptions.hpp"

namespace {

using namespace java2il::jutils;
using st::languages::all_source_language;

class JutilsTest : public ::testing::Test {
protected:
    // Clearing before as well as after keeps a language left by earlier code from deciding a
    // test's result.
    void SetUp() override { st::languages::reset(); }
    void TearDown() override { st::languages::reset(); }
    static void java() { st::languages::set_current_language(all_source_language::JAVA_LANGUAGE); }
    static void ada() { st::languages::set_current_language(all_source_language::ADA_LANGUAGE); }
};

struct identifier_case {
    const char* identifier;
    bool include_profile;
    bool for_html_display;
    // Given with slashes. Html display turns them into dots and puts a colon before the method;
    // plain display keeps them and joins with a dot. An empty module adds no prefix.
    const char* module;
    all_source_language language;
    const char* expected;
};

TEST_F(JutilsTest, MethodIdentifiers) {
    const auto J = all_source_language::JAVA_LANGUAGE;
    const auto A = all_source_language::ADA_LANGUAGE;
    const identifier_case cases[] = {
        {"foo(ILjava/lang/String;)V", true, false, "", J, "void foo(int, String)"},
        {"foo(ILjava/lang/String;)V", true, true, "", J, "foo(int,String)"},
        {"foo(ILjava/lang/String;)V", true, true, "com/acme/Widget", J,
         "com.acme.Widget:foo(int,String)"},
        {"foo(ILjava/lang/String;)V", true, false, "com/acme/Widget", J,
         "void com/acme/Widget.foo(int, String)"},
        {"foo(ILjava/lang/String;)V", false, false, "", J, "foo"},
        {"foo(ILjava/lang/String;)V", false, false, "p/C", J, "p/C.foo"},
        // A module name's "__frame" tail is not part of the prefix.
        {"run()V", false, false, "p/Task__frame", J, "p/Task.run"},
        {"run()V", false, true, "p/Task__frame", J, "p.Task:run"},
        // No descriptor: the identifier itself.
        {"plain", true, false, "p/C", J, "p/C.plain"},
        {"elided(...)", true, false, "p/C", J, "p/C.elided(...)"},
        {"\"quoted(I)V", true, false, "p/C", J, "\"quoted(I)V"},
        // Arrays, wrappers and returns.
        {"get([[IJ)Ljava/util/List;", true, false, "", J, "List get(int[][], long)"},
        {"f(NLa/B;TZ)[B", true, false, "", J, "byte[] f(non-null B, bool)"},
        // Ada: Ada type names and no return type, also without html.
        {"Put(IC)V", true, false, "", A, "Put(Integer, uns_short)"},
        {"Put(DFJSZB)V", true, false, "", A,
         "Put(Long_Float, Float, Long_Integer, Short_Integer, Boolean, Character)"},
        // Allocation identifiers without the profile.
        {"new__<init>:Foo_array__12", false, false, "", J, "new Foo[](init#12)"},
    };
    for (const auto& c : cases) {
        st::languages::set_current_language(c.language);
        EXPECT_EQ(method_identifier_to_java(c.identifier, c.include_profile, c.for_html_display,
                                            c.module),
                  c.expected)
            << c.identifier << " profile=" << c.include_profile << " html=" << c.for_html_display;
    }
}

TEST_F(JutilsTest, TypeCodes) {
    java();
    struct {
        const char* sig;
        const char* field;
        const char* user;
    } cases[] = {
        {"I", "int", "int"},
        {"V", "void", "void"},
        {"[I", "int[]", "int_array"},
        {"[[I", "int[][]", "int_2D_array_"},
        {"[[[[[[[[[[I", "int[][][][][][][][][][]", "int_10D_array_"},
        {"[[[[[[[[[[[I", "int[][][][][][][][][][][]", "[[[[[[[[[[[I"},
        {"Ljava/lang/String;", "String", "String"},
        {"LString;", "String", "String"},
        {"NI", "non-null int", "non-null int"},
        {"TJ", "long", "long"},
        {"PV", "proc_ptr void", "proc_ptr"},
        {"U", "univ_int", "univ_int"},
        {"Q", "Q", "Q"},
    };
    for (const auto& c : cases) {
        // parse_field_descriptor advances this index, so it must start at zero again for each row.
        std::size_t position = 0;
        EXPECT_EQ(parse_field_descriptor(c.sig, position), c.field) << c.sig;
        EXPECT_EQ(user_sig_name(c.sig), c.user) << c.sig;
    }
    // The position is left after the descriptor.
    std::size_t position = 0;
    EXPECT_EQ(parse_field_descriptor("Lp/A;I", position), "A");
    EXPECT_EQ(position, 5u);
    ada();
    // Under Ada void has no name, so the result is empty where Java gives void.
    EXPECT_EQ(user_sig_name("V"), "");
    EXPECT_EQ(user_sig_name("[C"), "uns_short_array");
}

TEST_F(JutilsTest, AllocationIdentifiers) {
    java();
    struct {
        const char* id;
        // The method before the colon moves into the parentheses without its angle brackets,
        // clinit becoming static_init, and the trailing number follows the #. Without a method, as
        // in new__Node__4*, the parentheses hold just the number.
        const char* expected;
    } cases[] = {
        {"new__<init>:Foo_array__12", "new Foo[](init#12)"},
        {"new__<clinit>:int_2D_array__3", "new int_[][](static_init#3)"},
        {"new__bar:java/lang/Object__7", "new java/lang/Object(bar#7)"},
        {"new__Node__4*", "new Node(#4*)"},
        // A type whose name ends in D is not a dimension count.
        {"new__m:RecordD_array__5", "new RecordD[](m#5)"},
        // More dimensions than the analyzer writes: shown as a plain allocation.
        {"new__m:int_11D_array__5", "new int_11D_array(m#5)"},
        {"12*3", "12*3"},
    };
    for (const auto& c : cases) EXPECT_EQ(heap_array_identifier(c.id), c.expected) << c.id;
}

TEST_F(JutilsTest, PackageNames) {
    EXPECT_EQ(strip_package_name("java/lang/String"), "String");
    EXPECT_EQ(strip_package_name("a.b.C"), "C");
    EXPECT_EQ(strip_package_name("C"), "C");
}

TEST_F(JutilsTest, UndefinedLanguageFails) {
    // SetUp has cleared the language and none is selected here, so naming a type throws
    // constraint_error.
    EXPECT_THROW(user_sig_name("I"), utils::constraint_error);
    EXPECT_THROW(method_identifier_to_java("f(I)V", true, false, ""), utils::constraint_error);
    // Nothing language-dependent is consulted without a profile.
    EXPECT_EQ(method_identifier_to_java("f(I)V", false, false, ""), "f");
}

}  // namespace
