// What the writers of a source file's pages share: the level and kind of
// a stored message, the images of a level, a line and a method's anchor,
// and the names of the page stream they write through.  The pages are
// written by one class, source_pages, whose members are spread over one
// file per page: source_pages_messages.cpp (the message tables),
// source_pages_summary.cpp (the file summary page), source_pages_listing.cpp
// (the listing and the messages page) and source_pages.cpp (the page set
// of a file).  Each page's fixed text is in named sections at the top of
// its file.
#pragma once

#include <string>
#include <string_view>

#include "be/be_messages.hpp"
#include "db/db.hpp"
#include "st/db_message_leveling_and_suppression.hpp"
#include "st/html_output/fragments.hpp"
#include "st/html_output/page_stream.hpp"
#include "st/message_tables.hpp"
#include "utils/strings/html.hpp"
#include "utils/utils.hpp"

namespace st::html_listings::source_pages_detail {

using namespace html_output::fragments;
using severity = be::be_messages::message_severity_level;
using utils::image;
namespace html = utils::strings::html;
namespace ps = html_output::page_stream;
using namespace ps::writing;
namespace bm = be::be_messages;
using message_tables::lineage_enum;
using message_tables::proc_rec;
using subkind = bm::be_message_subkind;

constexpr severity levels_low_to_high[] = {severity::LOW, severity::MEDIUM, severity::HIGH};
constexpr int unknown_line = message_tables::max_line;

inline severity level_of(const db::message_record& m) {
    return db_message_leveling_and_suppression::calculate_message_probability_level(m);
}

inline subkind kind_of(const db::message_record& m) { return m.message_key.message_kind; }

inline std::string readable(severity sev) { return bm::readable_severity(sev); }

inline std::string method_anchor(int proc_index) { return "Method_Sum_Table_" + image(proc_index); }

inline int line_of(utils::messages::source_position p) { return static_cast<int>(p.line()); }

}  // namespace st::html_listings::source_pages_detail
