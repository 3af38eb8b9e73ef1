/*
 * Builds the annotation pages of a run and the per-file counts behind them.
 * prepare_annotations_report drives the work: it registers the files gone since the base
 * inspection, then the current ones, pairs a current file with a gone one when both have the same
 * page path, and then has prepare_file handle each file. prepare_file merges the annotations of
 * both inspections, works out a lineage for each, lets handle_annotation count it and passes the
 * result to the HTML writer. The rename and count maps belong to the caller and are filled along
 * the way, so the pairing must be complete before the first page is made.
 */
#include "st/annotations.hpp"

#include <algorithm>
#include <exception>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "db/command_arguments.hpp"
#include "db/comparison.hpp"
#include "db/db_handle.hpp"
#include "st/annotations/html.hpp"
#include "st/db_message_leveling_and_suppression.hpp"
#include "st/logging.hpp"
#include "st/message_leveling_and_suppression.hpp"
#include "st/page_names.hpp"
#include "std_output/impure.hpp"
#include "utils/debugging.hpp"
#include "utils/exceptions.hpp"
#include "utils/files.hpp"
#include "utils/files/operations.hpp"
#include "utils/program_exit.hpp"
#include "utils/spellings.hpp"
#include "utils/strings.hpp"
#include "utils/utils.hpp"
#include "utils/zip_files.hpp"

namespace st::annotations {

namespace {

namespace mt = message_tables;
using db::message_record;
using db::message_seqs;
using utils::spellings::spelling;

// Set by initialize and false until then; it switches the debug lines of this unit.
bool debug_flag = false;

// Position of the kind in counted_kinds, which is also its column in the count array. A kind
// outside that table raises constraint_error, so callers that may hold another kind ask
// is_counted_kind first.
std::size_t kind_index(subkind kind) {
    for (std::size_t i = 0; i < std::size(counted_kinds); ++i)
        if (counted_kinds[i] == kind) return i;
    utils::exceptions::raise_exception<utils::constraint_error>("not a counted annotation kind");
}

bool is_counted_kind(subkind kind) {
    return std::find(std::begin(counted_kinds), std::end(counted_kinds), kind) !=
           std::end(counted_kinds);
}

// The messages of both lists, sorted by message id with each id once (the
// first kept), then stably by the key: equal keys stay in id order.
template <class Key>
message_seqs::seq sorted_unique(std::vector<message_record*> messages, Key&& key) {
    // The sort by id brings duplicates next to each other, which std::unique needs. It must be
    // stable: callers append the current inspection's messages before those of the base, so for an
    // id in both lists the current record is the one kept.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const message_record* a, const message_record* b) {
                         return a->message_id < b->message_id;
                     });
    messages.erase(std::unique(messages.begin(), messages.end(),
                               [](const message_record* a, const message_record* b) {
                                   return a->message_id == b->message_id;
                               }),
                   messages.end());
    // Each key is computed once here rather than at every comparison. Only views are stored, so
    // the key function must return text that outlives this call, not a view of a temporary string.
    std::vector<std::pair<std::string_view, message_record*>> keyed;
    keyed.reserve(messages.size());
    for (message_record* m : messages) keyed.emplace_back(key(*m), m);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The erase above left messages and keyed the same size, so the pointers can be written back
    // in place.
    for (std::size_t i = 0; i < keyed.size(); ++i) messages[i] = keyed[i].second;
    return message_seqs::to_seq(std::span<message_record* const>(messages));
}

// Accepts the result of an optional lookup directly: a null pointer or a null sequence adds
// nothing.
void append(std::vector<message_record*>& to, const message_seqs::seq* from) {
    if (from == nullptr || message_seqs::is_null_seq(*from)) return;
    for (message_record* m : message_seqs::view(*from)) to.push_back(m);
}

// The lists of one inspection's queries.
struct inspection_annotations {
    db::locator_to_messages::mapping by_procedure;
    db::files_to_messages::mapping subp_by_file;
    // The annotations by the source file that reports them.
    db::files_to_messages::mapping by_file;

    // Fills the three maps for one inspection. When there is no base inspection this is not called
    // for the base object, whose maps then stay empty.
    void query(db::db_handle& handle, db::inspection_id_type id) {
        handle.annotations_for_procedures(id, by_procedure);
        handle.subp_annotations_for_files(id, subp_by_file);
        handle.annotation_messages_for_files(id, by_file);
    }
};

// The messages a file reported in one inspection, by id: those of its own
// source file, and for the base inspection those of the gone file whose
// page it takes over.
class held_messages {
public:
    // May be called several times to merge lists, but only before finish. An id added twice does
    // no harm, as has only asks whether it is present.
    void add(const message_seqs::seq* list) {
        if (list == nullptr || message_seqs::is_null_seq(*list)) return;
        for (const message_record* m : message_seqs::view(*list)) ids_.push_back(m->message_id);
    }
    // Must run after the last add and before the first has, since the binary search relies on
    // sorted ids.
    void finish() { std::sort(ids_.begin(), ids_.end()); }
    bool has(db::message_id_type id) const {
        return std::binary_search(ids_.begin(), ids_.end(), id);
    }

private:
    std::vector<db::message_id_type> ids_;
};

// An annotation's lineage in one file: unchanged when the file reports it
// now and reported it in the base inspection (itself or the gone file it
// takes over), added when only now, dropped when only then.  A message
// that moved to another file is so dropped here and added there, and
// counts once in each inspection.
struct file_lineage {
    held_messages now;
    held_messages base;

    // Whether the file reported the message in either inspection.
    bool holds(db::message_id_type id) const { return now.has(id) || base.has(id); }
    // With now holding 4 and 7 and base holding 7 and 9, message 4 is ADDED, 7 is UNCHANGED and 9
    // is DROPPED. An id in neither list also comes out as UNCHANGED, so callers should pass only
    // ids for which holds is true.
    lineage_enum of(db::message_id_type id) const {
        const bool is_now = now.has(id);
        const bool was = base.has(id);
        return is_now && !was   ? lineage_enum::ADDED
               : !is_now && was ? lineage_enum::DROPPED
                                : lineage_enum::UNCHANGED;
    }
};

std::string_view text_of(spelling s) { return db::text(s); }

// The text is built by the caller even when the flag is off; only the output is skipped.
void debug_line(std::string_view s) {
    if (debug_flag) std_output::impure::put_line(s);
}

// The pages' writer for one file, after its procedures and their
// annotations are gathered.  Without a base inspection (`with_base` false)
// the file's messages now are its messages then.
void prepare_file(const run_context& run, mt::file_info* file,
                  const inspection_annotations& current, const inspection_annotations& base,
                  bool with_base,
                  const rename_to_original_file_mappings::mapping& rename_file_mapping,
                  file_to_counts::mapping& all_file_counts) {
    db::db_handle& h = run.database();
    const std::string file_name(text_of(file->file_name));
    // A gone file whose page path was taken over by a current file gets no page of its own. Its
    // messages are merged below when that current file is handled, under base_id.
    if (mt::has_been_renamed(file->presence)) {
        debug_line(file_name + " (renamed)");
        return;
    }
    debug_line("building list of procs for " + file_name +
               (mt::is_dropped(file->presence) ? "(dropped)" : ""));
    const db::source_file_id_type src_id = file->file_rec.source_id;
    const db::source_file_id_type* original =
        rename_to_original_file_mappings::lookup_optional_ptr(rename_file_mapping, src_id);
    // The id to look under in the base inspection. If source 12 took over the page of gone source
    // 8, base_id is 8; without such a pairing it equals src_id, which is also the case for a
    // dropped file.
    const db::source_file_id_type base_id = original != nullptr ? *original : src_id;
    const message_seqs::seq* subp_now =
        db::files_to_messages::lookup_optional_ptr(current.subp_by_file, src_id);
    const message_seqs::seq* subp_then =
        db::files_to_messages::lookup_optional_ptr(base.subp_by_file, base_id);

    // What the file reported in each inspection, procedures and annotations.
    file_lineage procs_held;
    file_lineage annots_held;
    const message_seqs::seq* annots_now =
        db::files_to_messages::lookup_optional_ptr(current.by_file, src_id);
    procs_held.now.add(subp_now);
    annots_held.now.add(annots_now);
    if (with_base) {
        procs_held.base.add(subp_then);
        // The base annotations are looked up under the file's own id and, if it differs, under the
        // gone file's id, so an annotation counts as reported then whichever of the two reported
        // it. The test below avoids adding the same list twice.
        annots_held.base.add(db::files_to_messages::lookup_optional_ptr(base.by_file, src_id));
        if (base_id != src_id)
            annots_held.base.add(db::files_to_messages::lookup_optional_ptr(base.by_file, base_id));
    } else {
        // Using the present lists for both sides makes everything UNCHANGED. With an empty base
        // side every message would be shown as ADDED.
        procs_held.base.add(subp_now);
        annots_held.base.add(annots_now);
    }
    // All four lists have to be sorted before the first call of holds or of below.
    procs_held.now.finish();
    procs_held.base.finish();
    annots_held.now.finish();
    annots_held.base.finish();

    std::vector<message_record*> procs;
    std::vector<message_record*> gathered;
    // Current messages go first, so that sorted_unique keeps the current record of a procedure
    // known to both inspections.
    append(gathered, subp_now);
    append(gathered, subp_then);
    // The queried lists can be filtered by kind here because procs_held keeps its own ids; only
    // PROCEDURE_ANNOTATION messages become entries of the page.
    for (message_record* m : gathered)
        if (m->message_key.message_kind == subkind::PROCEDURE_ANNOTATION) procs.push_back(m);
    const message_seqs::seq proc_list = sorted_unique(
        std::move(procs), [&](const message_record& m) { return text_of(h.message_procedure(m)); });
    // The lineage of the file's procedures and annotations in this file.
    message_to_age_mappings::mapping ages;
    for (const message_record* p : message_seqs::view(proc_list)) {
        debug_line(text_of(h.message_procedure(*p)));
        // The map is still empty and proc_list has each id once, so no key is inserted twice.
        message_to_age_mappings::insert(ages, p->message_id, procs_held.of(p->message_id));
    }

    proc_to_annotations::mapping annot_mapping;
    for (const message_record* p : message_seqs::view(proc_list)) {
        const db::message_locator_id_type locator = p->message_key.locator_id;
        // The procedure's annotations that this file reported: another
        // file with a procedure of that name shows its own.
        std::vector<message_record*> annots;
        // The lookup is by the procedure's locator, not by file, so it can return annotations
        // reported by other files; the erase_if below removes those. As with the procedures, the
        // current inspection goes first so that its record is kept.
        append(annots, db::locator_to_messages::lookup_optional_ptr(current.by_procedure, locator));
        append(annots, db::locator_to_messages::lookup_optional_ptr(base.by_procedure, locator));
        std::erase_if(annots,
                      [&](const message_record* a) { return !annots_held.holds(a->message_id); });
        // Sorted by message text, with equal texts in id order, which keeps the order on the page
        // the same from run to run.
        const message_seqs::seq list = sorted_unique(
            std::move(annots), [](const message_record& m) { return text_of(m.message); });
        debug_line("Proc annotations for " + std::string(text_of(h.message_procedure(*p))));
        // The lineage is put into ages before handle_annotation is called, because that function
        // looks it up there. If the id is already present, the annotation was counted under an
        // earlier procedure and is only listed again.
        for (const message_record* a : message_seqs::view(list)) {
            // Counted once in the file, even when two of its procedures
            // share the annotations of one name.
            if (message_to_age_mappings::insert_if_absent(ages, a->message_id,
                                                          annots_held.of(a->message_id)))
                handle_annotation(*a, src_id, all_file_counts, ages);
            // Tested here as well as in debug_line so that the line is not assembled for every
            // annotation of a normal run.
            if (debug_flag) {
                std::string line(" ");
                line += utils::image(a->message_id);
                line += "   ";
                line += be::be_messages::readable_subkind(a->message_key.message_kind);
                line += "  ";
                line += text_of(a->message);
                debug_line(line);
            }
        }
        debug_line(" ");
        // Stored under the procedure's message id even when the list is empty, so each procedure
        // in proc_list has an entry for the page writer.
        proc_to_annotations::insert(annot_mapping, p->message_id, list);
    }
    if (debug_flag) {
        // The lookup relies on the entry that prepare_annotations_report made for the file, with
        // zero counts, when it registered it.
        const annotation_count_array& counts = file_to_counts::lookup(all_file_counts, src_id);
        const auto count = [&](lineage_enum l) {
            return utils::image(counts.at(l, subkind::PRECONDITION_ANNOTATION));
        };
        debug_line("dropped precondition count => " + count(lineage_enum::DROPPED));
        debug_line("unchanged precondition count => " + count(lineage_enum::UNCHANGED));
        debug_line("added precondition count => " + count(lineage_enum::ADDED));
    }
    // The file and the gone file whose page it takes over: an annotation is
    // dated by the first inspection in which one of them reported it.
    std::vector<db::source_file_id_type> lineage_files{src_id};
    // The current id stays first, and an id is listed twice in no case.
    if (base_id != src_id) lineage_files.push_back(base_id);
    html::process_one_file_for_annotations(run, file, proc_list, annot_mapping, ages,
                                           lineage_files);
    // Only after the page is written, since the writer reads the lineages from this map.
    message_to_age_mappings::remove_all(ages);
}

// Runs one file's step: on failure the log line, then the failure passes
// on unless the run is fault tolerant.
template <class Step>
void guarded(const run_context& run, std::string_view file_name, Step&& step) {
    // An exit request is caught first and passed on untouched; otherwise the general handler would
    // log it as a tool limitation and, in a fault tolerant run, swallow it and carry on.
    try {
        step();
    } catch (const utils::program_exit::exit_request&) {
        throw;
    } catch (...) {
        if (run.settings().logging_output) {
            logging::add_to_log_file(
                "Tool limitation " +
                utils::program_exit::failure_information(std::current_exception()) +
                " encountered generating annotations for " + std::string(file_name));
        }
        // In a fault tolerant run control returns normally and the caller's loop goes on with the
        // next file. Whatever the step had done before failing, such as counts already added,
        // stays in place.
        if (!utils::debugging::fault_tolerant) throw;
    }
}

}  // namespace

// The row is the lineage's enum value and the column the kind's position in counted_kinds. A kind
// that is not counted raises constraint_error.
utils::natural& annotation_count_array::at(lineage_enum lineage, subkind kind) {
    return counts[static_cast<std::size_t>(lineage)][kind_index(kind)];
}
utils::natural annotation_count_array::at(lineage_enum lineage, subkind kind) const {
    return counts[static_cast<std::size_t>(lineage)][kind_index(kind)];
}
// Total in the base inspection. With 5 unchanged, 2 dropped and 1 added, base gives 7 and now
// gives 6.
utils::natural annotation_count_array::base(subkind kind) const {
    return at(lineage_enum::UNCHANGED, kind) + at(lineage_enum::DROPPED, kind);
}
utils::natural annotation_count_array::now(subkind kind) const {
    return at(lineage_enum::UNCHANGED, kind) + at(lineage_enum::ADDED, kind);
}

// Adds one message to the counts of src_id and returns its lineage, also when the message was not
// counted. The message id must already be in message_age_mapping; prepare_file inserts it just
// before the call.
lineage_enum handle_annotation(const message_record& msg, db::source_file_id_type src_id,
                               file_to_counts::mapping& all_file_counts,
                               const message_to_age_mappings::mapping& message_age_mapping) {
    namespace mls = message_leveling_and_suppression;
    const auto level =
        db_message_leveling_and_suppression::calculate_message_probability_level(msg);
    const lineage_enum lineage =
        message_to_age_mappings::lookup(message_age_mapping, msg.message_id);
    const subkind kind = msg.message_key.message_kind;
    // Annotations suppressed for HTML display are left out of the counts. The kind has to be
    // checked before at is reached, which would raise for a kind that is not counted; a message
    // failing either test also creates no entry for the file.
    if (!mls::is_message_level_suppressed(mls::suppression_context_kind::HTML_DISPLAY, level) &&
        is_counted_kind(kind))
        ++file_to_counts::lookup_or_insert_ptr(all_file_counts, src_id)->at(lineage, kind);
    return lineage;
}

// Pairs a current file with a gone one when both lead to the same page path. The gone file is
// marked so that prepare_file skips it, and the map gets the current source id as key and the gone
// one as value.
void check_for_renamed_file(const run_context& run, mt::file_info* file,
                            rename_to_original_file_mappings::mapping& rename_file_mapping,
                            const html_root_to_files::mapping& the_dropped_file_mapping) {
    // The path is interned just as the keys of the dropped map were, so the same path gives the
    // same key.
    const spelling root = utils::spellings::intern(page_names::page_path(run, file->file_rec));
    mt::file_info* dropped = html_root_to_files::lookup(the_dropped_file_mapping, root, false);
    // No gone file had this page path, so the file keeps its own id for the base inspection.
    if (dropped == nullptr) return;
    dropped->presence = mt::dropped_enum::HAS_BEEN_RENAMED;
    rename_to_original_file_mappings::insert(rename_file_mapping, file->file_rec.source_id,
                                             dropped->file_rec.source_id);
}

// Tells whether the source text can really be read, not just whether its name is known. Any
// failure on the way, such as an archive that cannot be opened or lacks the member, counts as
// NOT_AVAILABLE; only an exit request passes through.
mt::availability_enum file_exists(db::inspection_id_type current_id, const mt::file_info* file) {
    try {
        const std::string name(text_of(db::source_file_long_name(current_id, file->file_rec)));
        const utils::files::zip_location where = utils::files::check_in_zip_archive(name);
        if (where.is_zip) {
            // The slash separates the archive from the member inside it: for lib.zip/a.adb it is
            // at 7, giving lib.zip and a.adb. The member is extracted only as a test and the
            // result is dropped.
            const auto slash = static_cast<std::size_t>(where.slash_loc);
            (void)utils::zip_files::get_zip_file(std::string_view(name).substr(0, slash))
                .extract_file(std::string_view(name).substr(slash + 1), false);
            return mt::availability_enum::AVAILABLE;
        }
        if (!utils::files::file_exists(name)) return mt::availability_enum::NOT_AVAILABLE;
        // A file can exist and still not be readable, so it is opened once as a test.
        std::ifstream in(name, std::ios::binary);
        if (!in.is_open()) return mt::availability_enum::NOT_AVAILABLE;
        in.close();
        return mt::availability_enum::AVAILABLE;
    } catch (const utils::program_exit::exit_request&) {
        throw;
    } catch (...) {
        return mt::availability_enum::NOT_AVAILABLE;
    }
}

// Fills the two maps of the caller and returns the file and directory lists for the overview. The
// steps depend on each other: page paths are decided before any is used as a key, and gone files
// are registered before current files are compared with them.
mt::overview_lists prepare_annotations_report(
    run_context& run, rename_to_original_file_mappings::mapping& rename_file_mapping,
    file_to_counts::mapping& all_file_counts) {
    db::db_handle& h = run.database();
    const db::inspection_id_type current_id = run.current_id();
    const db::inspection_id_type comparison_id = run.comparison_id();
    const db::source_history_seqs::seq files = h.source_files_in_inspection(current_id);
    mt::var_file_info_seq all_files;
    mt::var_dir_seq all_dirs;
    mt::dir_to_dir_info_mapping dirs;
    html_root_to_files::mapping dropped_files;
    inspection_annotations current;
    inspection_annotations base;
    // The same paths as trindle's pages, which these pages link.
    page_names::decide_page_paths(run);

    // Files of the base inspection that are gone.
    const bool with_base = run.settings().has_history_database && comparison_id != current_id;
    if (with_base) {
        base.query(h, comparison_id);
        for (const db::source_history_record& rec :
             db::source_history_seqs::view(h.source_files_in_inspection(comparison_id))) {
            // A file whose inspection range still covers the current inspection is not gone and is
            // registered with the current files below. With the current inspection at 7, a range
            // of 3 to 5 means dropped, while 3 to 7 is skipped here.
            if (db::is_in_range(current_id, h.source_file_inspection_range(rec))) continue;
            mt::dir_ptr dir = mt::get_dir_info(h.source_file_name(rec), all_dirs, dirs);
            mt::file_info* file =
                mt::create_new_file_info(run, rec, dir, all_files, mt::dropped_enum::IS_DROPPED);
            // Zero counts are entered at once, so that a file without any counted annotation still
            // has an entry.
            file_to_counts::include(all_file_counts, rec.source_id, annotation_count_array{});
            html_root_to_files::insert(
                dropped_files, utils::spellings::intern(page_names::page_path(run, rec)), file);
        }
    }

    // The current files.
    current.query(h, current_id);
    std::int32_t i = 0;
    for (const db::source_history_record& rec : db::source_history_seqs::view(files)) {
        // Counted outside the guarded step, so the progress numbers stay in line with the file
        // list even if a file fails.
        ++i;
        const spelling name = h.source_file_name(rec);
        guarded(run, text_of(name), [&] {
            if (!run.settings().minimize_screen_output) {
                // Blanks out 79 columns so that no remainder of a longer previous name stays
                // visible. The progress line itself ends with a carriage return, so the next one
                // is written over it.
                std_output::impure::put_string("\r" + std::string(40, ' ') + std::string(39, ' ') +
                                               "\r");
                std_output::impure::put_string(utils::image(i, 5) + ". Annotations for " +
                                               utils::strings::shorten(text_of(name), -40) + "\r");
            }
            mt::dir_ptr dir = mt::get_dir_info(name, all_dirs, dirs);
            (void)mt::create_new_file_info(run, rec, dir, all_files, mt::dropped_enum::IN_CURRENT);
            (void)file_to_counts::insert_if_absent(all_file_counts, rec.source_id,
                                                   annotation_count_array{});
        });
    }
    const mt::overview_lists lists = mt::finish_overview_preparation(all_files, all_dirs);

    // A separate loop, finished before any page is made: a gone file may come earlier in the list
    // than the current file that takes over its page, and prepare_file must already see it marked
    // as renamed.
    for (mt::file_info* file : mt::file_info_seqs::view(lists.all_files)) {
        if (!mt::is_dropped(file->presence))
            check_for_renamed_file(run, file, rename_file_mapping, dropped_files);
        // Set for gone files too, as they stay in the lists.
        mt::set_file_availability(file, file_exists(current_id, file));
    }

    // Each file's procedures, annotations, counts and page.
    for (mt::file_info* file : mt::file_info_seqs::view(lists.all_files))
        guarded(run, text_of(file->file_name), [&] {
            // Guarded for each file, so in a fault tolerant run one failing page does not stop the
            // others.
            prepare_file(run, file, current, base, with_base, rename_file_mapping, all_file_counts);
        });
    return lists;
}

// Reads the debug switch and initializes the map types used by the report; meant to run before
// prepare_annotations_report.
void initialize() {
    debug_flag = db::command_arguments::debug_flag_is_on("annotations_", false);
    file_to_counts::initialize();
    message_to_age_mappings::initialize();
    proc_to_annotations::initialize();
    rename_to_original_file_mappings::initialize();
    html_root_to_files::initialize();
}

// Gives other units read access to the switch, which only initialize sets.
bool debug() { return debug_flag; }

}  // namespace st::annotations
