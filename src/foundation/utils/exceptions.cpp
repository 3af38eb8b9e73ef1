/*
 * Turns exceptions and system error numbers into report texts. The exception_ptr form of
 * exc_message rethrows what it holds to learn its type and hands standard exceptions to the
 * reference form. That one prints root failures plainly and sends everything else through
 * other_failure, which flattens name and message onto one line.
 */
#include "utils/exceptions.hpp"

#include <algorithm>
#include <cxxabi.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <typeinfo>

namespace utils::exceptions {

std::string system_reason(int error_number) {
    // The GNU form returns the text, in `buffer` or in static storage.
    char buffer[256];
    const char* text = ::strerror_r(error_number, buffer, sizeof buffer);
    std::string reason = ": ";
    if (text != nullptr && *text != '\0')
        reason += text;
    else
        reason += "error " + std::to_string(error_number);
    return reason;
}

std::string single_line(std::string_view s, int max_length) {
    // The sign is tested before the cast, since a negative limit would become a huge size_t. With
    // limit 4, "ab\ncd" gives "ab c".
    const size_t n = max_length <= 0 ? 0 : std::min(s.size(), static_cast<size_t>(max_length));
    std::string result(s.substr(0, n));
    for (char& c : result) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return result;
}

namespace {

bool is_root_failure(const std::exception& e) {
    return dynamic_cast<const file_not_found*>(&e) || dynamic_cast<const cannot_create_file*>(&e) ||
           dynamic_cast<const file_already_exists*>(&e) ||
           dynamic_cast<const directory_already_exists*>(&e) ||
           dynamic_cast<const read_past_eof*>(&e) || dynamic_cast<const file_too_big*>(&e) ||
           dynamic_cast<const command_failed*>(&e) || dynamic_cast<const failed*>(&e);
}

std::string type_name(const std::type_info& t) {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(t.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(t.name());
}

constexpr int information_limit = 1000000;

std::string other_failure(std::string_view name, std::string_view message) {
    std::string info = "Exception name: ";
    info += name;
    info += "\nMessage: ";
    info += message;
    info += '\n';
    // The limit counts the labels, name and message, but not the " -- failed?: " prefix.
    return " -- failed?: " + single_line(info, information_limit);
}

}  // namespace

std::string exc_message(const std::exception& e) {
    if (is_root_failure(e)) {
        // The unchecked cast holds because each class tested in is_root_failure derives from
        // exception; a class added there must do so too.
        return " -- failed: " + static_cast<const exception&>(e).message();
    }
    if (auto named = dynamic_cast<const exception*>(&e)) {
        return other_failure(named->name(), named->message());
    }
    if (dynamic_cast<const std::bad_alloc*>(&e)) {
        return other_failure("STORAGE_ERROR", e.what());
    }
    // std::exception is polymorphic, so typeid gives the thrown class, not the static type of the
    // reference.
    return other_failure(type_name(typeid(e)), e.what());
}

std::string exc_message(std::exception_ptr occurrence) {
    try {
        if (occurrence) std::rethrow_exception(occurrence);
    } catch (const std::exception& e) {
        return exc_message(e);
    } catch (...) {
        // Valid only inside a handler; a thrown int is reported as "int" with an empty message.
        const std::type_info* t = abi::__cxa_current_exception_type();
        return other_failure(t ? type_name(*t) : std::string("unknown"), "");
    }
    // Reached only when occurrence is null.
    return other_failure("no exception", "");
}

}  // namespace utils::exceptions
