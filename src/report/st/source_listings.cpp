#include "st/source_listings.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>
#include <vector>

#include "be/be_messages.hpp"
#include "db/db.hpp"
#include "db/db_handle.hpp"
#include "st/html_listings.hpp"
#include "st/inspection_configuration.hpp"
#include "st/lister_utils.hpp"
#include "st/output_paths.hpp"
#include "st/page_files.hpp"
#include "st/page_names.hpp"
#include "st/page_paths.hpp"
#include "utils/exceptions.hpp"
#include "utils/files.hpp"
#include "utils/files/operations.hpp"
#include "utils/messages.hpp"
#include "utils/messages/format.hpp"
#include "utils/output/files.hpp"
#include "utils/output/guarded_folders.hpp"
#include "utils/output/streams/files.hpp"
#include "utils/output/streams/storage.hpp"
#include "utils/statistics.hpp"
#include "utils/storage_management/gc_pools.hpp"
#include "utils/storage_management/subpools.hpp"
#include "utils/storage_management/varying_pools.hpp"
#include "utils/strings.hpp"

namespace st::source_listings {

namespace {

namespace mio = be::be_messages::message_input_output;
using utils::spellings::spelling;

// The decimal image with "," between groups of three digits.
std::string image_with_thousands(std::int32_t n) {
    utils::output::streams::storage::stream s;
    utils::output::streams::put(s, n, ',');
    return s.contents();
}

// The text of a spelling that may be null.
std::string_view text(spelling s) {
    return utils::spellings::is_proper_spelling(s) ? utils::spellings::string_ref(s)
                                                   : std::string_view();
}

// The position prefix of a message: empty for messages that are not the
// analyzer's and for input, output, new-object, precondition, presumption
// and postcondition annotations; otherwise "<nick>:<line>:<col>: ".
std::string maybe_srcpos(const utils::messages::message& m, std::string_view nick_name) {
    const auto* kind = dynamic_cast<const be::be_messages::be_message_kind*>(m.kind);
    if (kind == nullptr) return {};
    using enum be::be_messages::be_message_subkind;
    switch (kind->subkind()) {
        case INPUT_ANNOTATION:
        case OUTPUT_ANNOTATION:
        case NEW_OBJ_ANNOTATION:
        case PRECONDITION_ANNOTATION:
        case PRESUMPTION_ANNOTATION:
        case POSTCONDITION_ANNOTATION:
            return {};
        default:
            return utils::messages::full_srcpos_image(nick_name, m.srcpos) + ": ";
    }
}

// Writes what is put onto it to another stream with `prefix` in front of
// every line and LF at the end of every line: a line ends at LF, CR, CR LF
// or LF CR (its partner taken even when it comes in a later put), and a
// last line without a line end gets LF from finish().  Nothing put, nothing
// written.
class prefixed_lines final : public utils::output::streams::stream {
public:
    prefixed_lines(utils::output::streams::stream& out, std::string_view prefix)
        : out_(out), prefix_(prefix) {}

    void put(char c) override { put_chars(std::string_view(&c, 1)); }
    void flush() override {}

private:
    void put_chars_beyond_room(std::string_view text) override {
        while (!text.empty()) {
            if (partner_ != '\0') {
                if (text.front() == partner_) text.remove_prefix(1);
                partner_ = '\0';
                continue;
            }
            if (!in_line_) {
                out_.put_chars(prefix_);
                in_line_ = true;
            }
            // The first LF, then a CR before it: two scans of one character
            // each, where find_first_of would look every character up in
            // the set with a call of its own.
            std::size_t end = std::min(text.find('\n'), text.size());
            end = std::min(text.substr(0, end).find('\r'), end);
            if (end == text.size()) {
                out_.put_chars(text);
                return;
            }
            out_.put_chars(text.substr(0, end));
            out_.put('\n');
            in_line_ = false;
            partner_ = text[end] == '\n' ? '\r' : '\n';
            text.remove_prefix(end + 1);
        }
    }

public:
    void finish() {
        if (in_line_) out_.put('\n');
        in_line_ = false;
        partner_ = '\0';
    }

private:
    utils::output::streams::stream& out_;
    std::string_view prefix_;
    bool in_line_ = false;
    // The character that would complete the last line end, or NUL.
    char partner_ = '\0';
};

// What tells a source file from every other: its name as the history
// database keeps it (relative to the library's folder), so that its
// listing and its pages take the same distinct path when they need one.
std::string identity_of(std::string_view file_name) {
    return std::string(utils::spellings::string_ref(
        db::path_relative_to_library(utils::spellings::intern(file_name))));
}

// The file with its plain listing path (package/nick name, the nick name
// alone without a package); nothing when the names make no path (the
// listing then fails on them, naming the file).
std::optional<st::page_paths::source_file> listing_file(std::string_view file_name,
                                                        const mio::messages_per_file& info) {
    const std::string_view package = text(info.package_name);
    const std::string_view nick = text(info.nick_name);
    try {
        st::output_paths::check_package_name(package);
        st::output_paths::check_nick_name(nick);
    } catch (const utils::constraint_error&) {
        return std::nullopt;
    }
    std::string plain(package);
    if (!plain.empty()) plain += '/';
    plain += nick;
    return st::page_paths::source_file{identity_of(file_name), std::move(plain)};
}

// The run's listings follow the paths the files' listings had in the
// inspections stored before this one; that history is read from the
// database once, before the first listing path is chosen.  The listings
// are written while the message files are read, before the run's report
// settings exist: the configuration tells whether a history is kept.
void read_listing_history(st::page_paths::listing_paths& listings) {
    namespace pp = st::page_paths;
    if (listings.has_history() || db::inspection_database_handle == nullptr ||
        !utils::spellings::is_proper_spelling(
            st::inspection_configuration::inspection().database_path))
        return;
    const db::db_handle& handle = db::the_handle();
    const db::inspection_id_type current = handle.current_id();
    const db::inspection_id_type first = handle.first_stored_id();
    if (!db::is_valid_inspection_id(current) || !db::is_valid_inspection_id(first)) return;
    listings.set_history(
        st::page_names::file_histories(handle, first, current - 1, pp::path_kind::LISTINGS),
        current - 1);
}

// The path of the file's listing below the list folder, without ".txt":
// the one chosen for it in this run, chosen now when none was.
std::string listing_path_of(std::string_view file_name, const mio::messages_per_file& info,
                            st::page_paths::listing_paths& listings) {
    const std::string identity = identity_of(file_name);
    const std::string* chosen = listings.path_of(identity);
    if (chosen == nullptr) {
        if (const auto file = listing_file(file_name, info)) {
            read_listing_history(listings);
            listings.choose({*file});
        }
        chosen = listings.path_of(identity);
    }
    if (chosen != nullptr) return *chosen;
    std::string path(text(info.package_name));
    if (!path.empty()) path += '/';
    path += text(info.nick_name);
    return path;
}

// Makes the folder of a listing below the list folder (`folder`, a path
// of folders; empty for the list folder itself) when it is missing, and
// tells `listings` which of its folders the run made and which it found:
// a folder made for listings whose paths are not yet decided may go again
// once they are moved out of it.
void make_listing_folder(const std::string& list, const std::string& folder,
                         st::page_paths::listing_paths& listings) {
    const std::string whole = folder.empty() ? list : list + "/" + folder;
    if (folder.empty() || listings.knows_folder(folder)) {
        utils::files::make_directory_if_nonexistent(whole);
        return;
    }
    // Below the first folder missing, every folder is missing.
    std::vector<std::string> missing;
    for (std::size_t end = folder.find('/');; end = folder.find('/', end + 1)) {
        std::string f = folder.substr(0, end);
        if (!listings.knows_folder(f)) {
            if (missing.empty() && utils::files::is_directory(list + "/" + f))
                listings.folder_of_listings(std::move(f), false);
            else
                missing.push_back(std::move(f));
        }
        if (end == std::string::npos) break;
    }
    utils::files::make_directory_if_nonexistent(whole);
    for (std::string& f : missing) listings.folder_of_listings(std::move(f), true);
}

}  // namespace

std::string list_dir_name(spelling package_name) {
    return st::html_listings::dir_name(st::html_listings::dir_kind::LIST, package_name);
}

void lister_all_files(const mio::file_name_to_messages_mapping& files,
                      st::page_paths::listing_paths& listings,
                      page_files::pages_not_written* not_written) {
    // The names of all the message file's listings are chosen before the
    // first is written.
    read_listing_history(listings);
    std::vector<st::page_paths::source_file> listed;
    mio::file_name_to_messages_mappings::iterate(
        files, [&](spelling name, mio::messages_per_file* info) {
            if (auto file = listing_file(utils::spellings::string_ref(name), *info))
                listed.push_back(std::move(*file));
        });
    // The list folder is every listing's: a failure there is no one
    // listing's, and it leaves out every listing, kept once for the run.
    const std::string& list = st::output_paths::current().list_directory();
    if (!listed.empty() && (not_written == nullptr || !not_written->left_out(list)))
        page_files::output_folder(list, not_written);
    listings.choose(std::move(listed));
    mio::file_name_to_messages_mappings::iterate(
        files, [&](spelling name, mio::messages_per_file* info) {
            lister_one_file(name, *info, listings, not_written);
        });
}

void lister_one_file(spelling file_name, mio::messages_per_file& info,
                     st::page_paths::listing_paths& listings,
                     page_files::pages_not_written* not_written) {
    (void)gen_text_listing(utils::spellings::string_ref(file_name), info, listings, not_written);
}

std::vector<std::exception_ptr> move_listings_to_their_paths(
    st::page_paths::listing_paths& listings) {
    std::vector<std::pair<std::string, std::string>> moves = listings.settle();
    // The listings that could not be written where they were chosen are
    // written now and placed like the others: the moves from `on_disk` on
    // are theirs, from the path chosen to the path decided.
    const std::vector<st::page_paths::kept_listing> kept = listings.take_kept_listings();
    std::vector<std::exception_ptr> refused;
    if (moves.empty() && kept.empty()) return refused;
    const std::size_t on_disk = moves.size();
    for (const st::page_paths::kept_listing& k : kept) moves.emplace_back(k.written_under, k.path);
    const std::string& list = st::output_paths::current().list_directory();
    const auto listing_file = [&](const std::string& path) {
        return list + "/" + path + std::string(st::page_paths::listing_suffix);
    };
    std::vector<std::string> targets;
    targets.reserve(moves.size());
    for (const auto& [from, to] : moves) targets.push_back(listing_file(to));
    // The paths decided for the listings that move, in order: a folder that
    // one of them lies in stays.
    std::vector<std::string> decided;
    decided.reserve(moves.size());
    for (const auto& [from, to] : moves) decided.push_back(to);
    std::sort(decided.begin(), decided.end());
    const auto keeps = [&](const std::string& folder) {
        const std::string below = folder + "/";
        const auto at = std::lower_bound(decided.begin(), decided.end(), below);
        return at != decided.end() && at->starts_with(below);
    };
    // The folder a listing was written in, and each folder it lies in, goes
    // once empty when the run made it for listings written before their
    // paths were decided and no decided path keeps it.
    const auto clear_folders = [&](const std::string& written) {
        std::string folder = written;
        for (std::size_t slash; (slash = folder.rfind('/')) != std::string::npos;) {
            folder.resize(slash);
            if (!listings.made_folder(folder) || keeps(folder) ||
                utils::output::guarded_folders::remove_folder(list + "/" + folder) != 0)
                return;
            listings.folder_removed(folder);
        }
    };
    // A listing that cannot reach its path is kept under no other name
    // (`at`, where it was set aside, is removed), so that its folder may go
    // as well; it is named with the reason, unless what keeps it out is a
    // folder on its way that could not be made (`folders` names that).
    const auto drop = [&](std::size_t i, const std::string& at) {
        if (!at.empty()) (void)utils::output::guarded_folders::remove_entry(at);
        clear_folders(moves[i].first);
    };
    std::vector<std::string> reasons(moves.size());
    const auto refuse = [&](std::size_t i, const std::string& at) {
        try {
            utils::exceptions::raise_exception<utils::cannot_create_file>(
                targets[i] +
                (i < on_disk ? ": cannot move the listing there"
                             : ": cannot write the listing there") +
                reasons[i]);
        } catch (const utils::cannot_create_file&) {
            refused.push_back(std::current_exception());
        }
        drop(i, at);
    };
    // The folders of the listings' paths, made through the page step: what
    // keeps one from being made (a file at list/a for the folder list/a/b)
    // is named once, and every listing below it is left out with it.
    st::page_files::pages_not_written folders;

    // Each listing is first set aside under a name that is no listing's
    // (which all end in ".txt") and lies on the way to none, so that no
    // listing is moved over another that is still to move.  A kept listing
    // is written aside in the list folder itself, as what kept it from its
    // own folder may be there still.
    std::vector<std::string> aside(moves.size());
    std::vector<std::size_t> pending;
    pending.reserve(moves.size());
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const std::string written = listing_file(moves[i].first);
        const std::string beside =
            i < on_disk ? written : list + "/" + utils::files::last_part(written);
        std::string& place = aside[i];
        for (int n = 1;; ++n) {
            place = beside + "~" + std::to_string(n);
            const bool on_the_way = std::any_of(targets.begin(), targets.end(), [&](const auto& t) {
                return t.starts_with(place) && t.size() > place.size() && t[place.size()] == '/';
            });
            if (!on_the_way && !utils::files::file_exists(place)) break;
        }
        if (i >= on_disk) {
            try {
                utils::output::streams::files::stream out(place);
                out.put_chars(kept[i - on_disk].text);
                utils::output::streams::files::close(out);
                pending.push_back(i);
            } catch (const utils::exceptions::exception& e) {
                // The file that could not be finished is gone already.
                reasons[i] = ":" + e.message();
                refuse(i, {});
            }
        } else if (utils::output::guarded_folders::rename_entry(written, place) == 0) {
            pending.push_back(i);
        } else {
            reasons[i] = utils::exceptions::system_reason(errno);
            refuse(i, written);
        }
    }
    // Then each is moved to its path.  One whose path is still a folder
    // that the run made for listings waits until they are moved out of it.
    while (!pending.empty()) {
        std::vector<std::size_t> waiting;
        bool changed = false;
        for (const std::size_t i : pending) {
            const std::string& target = targets[i];
            try {
                if (!st::page_files::page_folder(target.substr(0, target.rfind('/')), &folders)) {
                    for (std::exception_ptr& failure : folders.take())
                        refused.push_back(std::move(failure));
                    drop(i, aside[i]);
                    changed = true;
                    continue;
                }
                if (utils::output::guarded_folders::rename_entry(aside[i], target) == 0) {
                    clear_folders(moves[i].first);
                    changed = true;
                    continue;
                }
                reasons[i] = utils::exceptions::system_reason(errno);
            } catch (const utils::exceptions::exception& e) {
                reasons[i] = ":" + e.message();
            }
            if (listings.made_folder(moves[i].second +
                                     std::string(st::page_paths::listing_suffix))) {
                waiting.push_back(i);
                continue;
            }
            refuse(i, aside[i]);
            changed = true;
        }
        // Folders that no move empties any more stay where they are.
        if (!changed) {
            for (const std::size_t i : waiting) refuse(i, aside[i]);
            break;
        }
        pending = std::move(waiting);
    }
    return refused;
}

check_counts gen_text_listing(std::string_view source_file_name, mio::messages_per_file& info,
                              st::page_paths::listing_paths& listings,
                              page_files::pages_not_written* not_written) {
    const std::string nick_name(text(info.nick_name));
    // The names come from the message file; a name that would lead out of
    // the list folder is refused, naming the source file it belongs to.
    std::string list;
    // Below the list folder; empty for the list folder itself.
    std::string listing_folder;
    std::string listing_name;
    try {
        const st::output_paths::run_paths& paths = st::output_paths::current();
        (void)paths.listing_directory(text(info.package_name));
        (void)paths.listing_path(text(info.package_name), nick_name);
        // The listing's folder is its package's unless a folder of it had to
        // take another name.
        const std::string path = listing_path_of(source_file_name, info, listings);
        const std::size_t slash = path.rfind('/');
        list = paths.list_directory();
        listing_name = list;
        if (slash != std::string::npos) {
            listing_folder.assign(path, 0, slash);
            listing_name += '/';
            listing_name += listing_folder;
        }
        listing_name += '/';
        listing_name.append(path, slash == std::string::npos ? 0 : slash + 1);
        listing_name += st::page_paths::listing_suffix;
    } catch (const utils::constraint_error& e) {
        utils::exceptions::raise_exception<utils::constraint_error>(
            "the listing of " + std::string(source_file_name) + ":" + e.message());
    }

    st::languages::all_source_language language{};
    if (!st::languages::value(text(info.language_name), language) ||
        language == st::languages::all_source_language::UNDEFINED_LANGUAGE)
        throw utils::constraint_error(" no source language for a listing: " +
                                      std::string(text(info.language_name)));

    utils::storage_management::subpools::subpool lister_pool(source_file_name);
    utils::storage_management::varying_pools::within_pool in_lister(lister_pool);

    check_counts counts;
    std::string source = st::lister_utils::read_source_file(source_file_name);
    // The reader ends the text with one NUL that is not part of the file.
    if (!source.empty()) source.pop_back();
    counts.got_text = true;
    if (utils::statistics::statistics_verbosity() > 0)
        counts.num_lines = utils::strings::num_lines(source);

    // Something the run did not make at the listing's name, or on its way
    // below the list folder, blocks this listing alone: it is kept, to be
    // written under the path decided for it with the run's other listings
    // (move_listings_to_their_paths), which that may not block.  A write
    // that fails for this listing alone is the same to it.  In a list
    // folder left out, the listing is written nowhere and not kept.
    const bool list_left_out = not_written != nullptr && not_written->left_out(list);
    utils::output::streams::files::unopened_stream listing;
    bool created = false;
    if (!list_left_out) {
        try {
            make_listing_folder(list, listing_folder, listings);
            utils::output::streams::files::create(listing, listing_name);
            created = true;
        } catch (const utils::exceptions::exception&) {
            // A listing without a path among the run's could not be kept.
            if (listings.path_of(identity_of(source_file_name)) == nullptr) throw;
        }
    }
    st::languages::set_current_language(utils::files::get_file_ext(nick_name));
    if (created) {
        try {
            gen_one_text_listing(listing, language, info, source);
            utils::output::streams::files::close(listing);
            listings.written(identity_of(source_file_name));
            return counts;
        } catch (const utils::output::files::write_failure& e) {
            // The file that could not be finished is gone already; a full
            // disk fails every listing after it as well.
            if (e.disk_full() || listings.path_of(identity_of(source_file_name)) == nullptr) throw;
            listing.empty_buffer();
            try {
                utils::output::files::close(listing.f);
            } catch (const utils::exceptions::exception&) {
            }
        }
    }
    utils::output::streams::storage::stream kept;
    gen_one_text_listing(kept, language, info, source);
    if (!list_left_out) listings.not_written(identity_of(source_file_name), kept.contents());
    return counts;
}

void gen_one_text_listing(utils::output::streams::stream& listing,
                          st::languages::source_language language, mio::messages_per_file& info,
                          std::string_view source) {
    const std::string_view marker =
        language == st::languages::all_source_language::JAVA_LANGUAGE ? "//#" : "--#";
    const std::string prefix = "    " + std::string(marker);
    const std::string nick_name(text(info.nick_name));

    utils::messages::message_pool& pool = info.messages;
    utils::messages::format(listing, "%1 %2 errors, %3 messages%n%4%n", marker,
                            image_with_thousands(pool.error_count),
                            image_with_thousands(pool.message_count), marker);

    utils::storage_management::gc_pools::pinned keep(pool);
    if (!pool.frozen) pool.freeze_messages();

    lister_utils::line_reader reader(source);
    // Whether the last line written lacks its line end.
    bool open_line = false;
    std::int64_t line = 1;
    auto copy_line = [&] {
        bool ended = false;
        const std::string_view text = reader.next(ended);
        listing.put_chars(text);
        if (ended) listing.put('\n');
        open_line = !ended;
        ++line;
    };

    for (const utils::messages::message& m : utils::messages::message_seqs::view(pool.messages)) {
        while (!reader.exhausted() && line <= m.srcpos.line()) copy_line();
        // A message never continues a source line that has no line end.
        if (open_line) {
            listing.put('\n');
            open_line = false;
        }
        prefixed_lines commented(listing, prefix);
        commented.put_chars(maybe_srcpos(m, nick_name));
        utils::messages::put_message(commented, m, /*ignore_key=*/true);
        commented.finish();
    }
    while (!reader.exhausted()) copy_line();
}

}  // namespace st::source_listings
