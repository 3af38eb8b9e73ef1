// The base-inspection key of the per-source pages, the table of source
// time stamps at their foot and the order of generated files.
#pragma once

#include <string_view>

#include "db/db.hpp"
#include "st/html_listings/fragments.hpp"

namespace st::html_listings {

// The cell naming the base inspection: its date and id.
void gen_key_for_old_new(out_stream& s, db::inspection_id_type old_inspection_id);
// One row for the file, then one per generated file, with their time
// stamps ("0000-00-00" under diffable output).
void put_all_source_timestamps(out_stream& s, const db::source_history_record& file_rec,
                               db::gen_file_seqs::seq generated_source_list);
// Generated files by their lower-cased nick name without extension; equal
// keys keep their order.
db::gen_file_seqs::seq sort_root_source_files(db::gen_file_seqs::seq s);

}  // namespace st::html_listings
