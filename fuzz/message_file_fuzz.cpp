// One message file through both readers: the inspection record alone, then
// the whole file with every source file's messages.
#include <cstddef>
#include <cstdint>

#include "be/be_messages/message_input_output.hpp"
#include "fuzz_support.hpp"
#include "st/inspection_configuration.hpp"
#include "st/languages.hpp"
#include "utils/messages.hpp"
#include "utils/spellings.hpp"
#include "utils/storage_management/subpools.hpp"
#include "utils/storage_management/varying_pools.hpp"

namespace mio = be::be_messages::message_input_output;
namespace sm = utils::storage_management;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::start_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz_support::write_input("msgs.xml", data, size);
    // The fuzzer calls this function many times in one process, so both are reset before either
    // reader sees the new input.
    st::inspection_configuration::reset();
    st::languages::reset();
    // Declared before in_region, and so destroyed after it and after the working pool.
    sm::subpools::subpool region("Fuzz_File_Pool");
    sm::varying_pools::within_pool in_region(region);
    utils::messages::message_pool working(utils::spellings::intern("Fuzz_Working_Pool"));
    fuzz_support::refusal_allowed([&] { mio::read_inspection_info(path); });
    // Has its own refusal_allowed, so the whole-file reader still runs when the first reader has
    // refused the input.
    fuzz_support::refusal_allowed([&] {
        mio::inspection_info_record read = mio::read_all_messages(path, &working);
        // A refusal thrown by the read skips this call, so only a returned record is freed here.
        mio::free_all_messages(read.all_messages);
    });
    return 0;
}
