// The Ada lexer on any text, given with its final NUL.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "st/a/lexical_analysis.hpp"
#include "utils/storage_management/subpools.hpp"
#include "utils/storage_management/varying_pools.hpp"

namespace lex = st::a::lexical_analysis;
namespace sm = utils::storage_management;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::start_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The fuzzer's bytes are read-only and sized, so they are copied before the NUL is appended;
    // NULs inside the input survive, and an empty input becomes one NUL.
    std::string text(reinterpret_cast<const char*>(data), size);
    text.push_back('\0');
    // Declared before in_region and the tokens, so it is destroyed after both.
    sm::subpools::subpool region("Fuzz_Tokens_Pool");
    sm::varying_pools::within_pool in_region(region);
    fuzz_support::refusal_allowed([&] {
        // The callback discards the position and text it is given; the loop below counts tokens
        // from 1 to the length inclusive.
        const lex::tokens_type tokens =
            lex::get_all_tokens(text, [](utils::messages::source_position, std::string_view) {});
        // Every token's text is there to be read.
        for (lex::token_index i = 1; i <= lex::token_seqs::length(tokens); ++i) {
            (void)lex::token_text(lex::token_seqs::nth(tokens, i)).size();
        }
    });
    return 0;
}
