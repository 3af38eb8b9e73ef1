// Named failures of the system.
//
// Every failure the system raises is an exception whose class carries a
// dotted upper-case name ("UTILS.FILE_NOT_FOUND", "CONSTRAINT_ERROR", ...)
// and a message.  Handlers that report failures print `name()` and
// `message()`; handlers that only care about the kind catch the class.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace utils::exceptions {

// Base of every named failure.
class exception : public std::exception {
public:
    explicit exception(std::string message = {}) : message_(std::move(message)) {}
    // The exception's name exactly as reported, e.g. "UTILS.FAILED".
    virtual const char* name() const noexcept = 0;
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Raises E with the message behind one blank, as every service of the
// system reports its failures (" name: file not found").
template <class E>
[[noreturn]] void raise_exception(std::string_view message) {
    std::string text;
    text.reserve(message.size() + 1);
    text += ' ';
    text += message;
    throw E(std::move(text));
}

// ": " and the system's text for an error number ("No space left on
// device"), to follow the fixed text of a failure the operating system
// reported, so that the message says why.
std::string system_reason(int error_number);

// The first max_length characters of s with every LF and CR made a blank.
std::string single_line(std::string_view s, int max_length);

// For one of the eight root failures other than UTILS.SIMULATE_ABORT:
// " -- failed: " and its message.  For anything else: " -- failed?: " and
// single_line of its name and message, cut at 1,000,000 characters.
std::string exc_message(const std::exception& e);
std::string exc_message(std::exception_ptr occurrence);

}  // namespace utils::exceptions

// Declares a named failure class `cls` derived from `base` whose name() is
// `text`.  Use at namespace scope.
#define UTILS_DECLARE_EXCEPTION(cls, base, text)                             \
    class cls : public base {                                                \
    public:                                                                  \
        explicit cls(std::string message = {}) : base(std::move(message)) {} \
        const char* name() const noexcept override { return text; }          \
    }

namespace utils {

// The three general failures: a value out of range, an index out of bounds
// or a null handle; an operation used against its rules; memory exhausted.
UTILS_DECLARE_EXCEPTION(constraint_error, exceptions::exception, "CONSTRAINT_ERROR");
UTILS_DECLARE_EXCEPTION(program_error, exceptions::exception, "PROGRAM_ERROR");
UTILS_DECLARE_EXCEPTION(storage_error, exceptions::exception, "STORAGE_ERROR");

// The root module's failures, raised by the file, stream and process services.
UTILS_DECLARE_EXCEPTION(file_not_found, exceptions::exception, "UTILS.FILE_NOT_FOUND");
UTILS_DECLARE_EXCEPTION(cannot_create_file, exceptions::exception, "UTILS.CANNOT_CREATE_FILE");
UTILS_DECLARE_EXCEPTION(file_already_exists, exceptions::exception, "UTILS.FILE_ALREADY_EXISTS");
UTILS_DECLARE_EXCEPTION(directory_already_exists, exceptions::exception,
                        "UTILS.DIRECTORY_ALREADY_EXISTS");
UTILS_DECLARE_EXCEPTION(read_past_eof, exceptions::exception, "UTILS.READ_PAST_EOF");
UTILS_DECLARE_EXCEPTION(file_too_big, exceptions::exception, "UTILS.FILE_TOO_BIG");
UTILS_DECLARE_EXCEPTION(command_failed, exceptions::exception, "UTILS.COMMAND_FAILED");
UTILS_DECLARE_EXCEPTION(failed, exceptions::exception, "UTILS.FAILED");
UTILS_DECLARE_EXCEPTION(simulate_abort, exceptions::exception, "UTILS.SIMULATE_ABORT");

}  // namespace utils
