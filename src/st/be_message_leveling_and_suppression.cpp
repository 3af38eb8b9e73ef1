/*
 * Gives a message its level through one function pointer shared by the whole process.
 * calculate_message_probability_level calls the installed function, or the default while the
 * pointer is null; set_level_hook swaps it and hands back the old one, so that a caller can
 * restore it.
 */
#include "st/be_message_leveling_and_suppression.hpp"

namespace st::be_message_leveling_and_suppression {

namespace {
level_function& hook() {
    // Allocated once and never deleted, so the hook stays usable while other statics are destroyed
    // at exit.
    static level_function& f = *new level_function(nullptr);
    return f;
}
}  // namespace

be::be_messages::message_severity_level default_message_probability_level(const utils::messages::message& m) {
    const auto& kind = be::be_messages::be_kind(m);
    return be::be_messages::is_informational(kind.subkind()) ? be::be_messages::message_severity_level::INFORMATIONAL
                                                             : be::be_messages::message_severity_level::LOW;
}

be::be_messages::message_severity_level calculate_message_probability_level(const utils::messages::message& m) {
    be::be_messages::be_kind(m);  // the class check comes first, whatever the hook
    level_function f = hook();
    return f != nullptr ? f(m) : default_message_probability_level(m);
}

level_function set_level_hook(level_function f) {
    level_function previous = hook();
    hook() = f;
    return previous;
}

}  // namespace st::be_message_leveling_and_suppression
