// Adding 100,000 messages of 2,000 source files to the history database's
// tables (locator, message identity and occurrence for each), beside the
// same inserts into std::unordered_map / std::unordered_set in the same run
// (id mappings and the occurrence sets of each message included).
// The ratio of the two times is the cost of the tables' fixed bucket order.
#include "db/xml/database.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "st/inspection_configuration.hpp"
#include "utils/arithmetic/number_sets.hpp"
#include "utils/spellings.hpp"

namespace {

namespace dbx = db::xml::database;
using be::be_messages::be_message_subkind;

constexpr int file_count = 2'000;
constexpr int messages_per_file = 50;
// With 50 messages per file this gives five procedures per file, and so 10,000 locators in all,
// each looked up ten times.
constexpr int messages_per_proc = 10;

// One prepared insert. The spellings are interned beforehand, so the timed loops build no strings.
struct message_input {
    // Index into inputs::files, counted from 0. It is not a database id; BM_DatabaseTables
    // translates it through file_ids and version_ids.
    int file;
    db::spelling module;
    db::spelling proc;
    db::spelling key;
    be_message_subkind kind;
    utils::natural seq;
    utils::messages::source_position srcpos;
};

struct inputs {
    std::vector<db::spelling> files;
    std::vector<message_input> messages;
};

// Built on the first call and shared, so both benchmarks insert the same messages in the same
// order: file by file, and within a file procedure by procedure.
const inputs& the_inputs() {
    static const inputs in = [] {
        inputs r;
        for (int f = 0; f < file_count; ++f) {
            r.files.push_back(utils::spellings::intern("src/pkg" + std::to_string(f % 40) +
                                                       "/file" + std::to_string(f) + ".adb"));
            const db::spelling module = utils::spellings::intern("Pkg" + std::to_string(f));
            for (int m = 0; m < messages_per_file; ++m) {
                message_input mi;
                mi.file = f;
                mi.module = module;
                mi.proc = utils::spellings::intern("Proc" + std::to_string(m / messages_per_proc));
                // For m = 8 the key is x1 >= 0@18. The number after the @ differs for each message
                // of a file, and the module differs for each file, so no two inputs have the same
                // identity and each insert adds a new message.
                std::string key = "x";
                key += std::to_string(m % 7);
                key += " >= 0@";
                key += std::to_string(10 + m);
                mi.key = utils::spellings::intern(key);
                mi.kind = be::be_messages::subkind_from_pos(12 + m % 18);
                mi.seq = 1;
                mi.srcpos = utils::messages::source_position(10 + m, 1 + m % 40);
                r.messages.push_back(mi);
            }
        }
        return r;
    }();
    return in;
}

void BM_DatabaseTables(benchmark::State& state) {
    const inputs& in = the_inputs();
    st::inspection_configuration::inspection().library_file_name =
        utils::spellings::intern("/lib/lib.lib");
    for (auto _ : state) {
        // Emptying the tables and adding the files is kept out of the time. Each pass needs the
        // reset, since otherwise the messages would be found from the pass before instead of being
        // added.
        state.PauseTiming();
        dbx::reset();
        dbx::the_tables().current_id_record = {1, 1, false};
        std::vector<db::source_file_id_type> file_ids;
        std::vector<db::source_history_id_type> version_ids;
        for (db::spelling f : in.files) {
            file_ids.push_back(dbx::get_source_file_id(f));
            // The version id is taken from the count right after the file's own call, so these two
            // lines must stay together in this order.
            version_ids.push_back(dbx::the_tables().source_history_count);
        }
        state.ResumeTiming();
        for (const message_input& m : in.messages) {
            // The three steps form a chain: the locator id is part of the message's key, and the
            // id returned for the message is needed to add its occurrence.
            const db::message_locator_id_type loc = dbx::message_locator_id(m.module, m.proc);
            const auto added = dbx::add_one_message(m.key, utils::spellings::no_spelling,
                                                    file_ids[m.file], {loc, m.kind, m.key}, m.seq);
            benchmark::DoNotOptimize(dbx::add_one_message_history(
                db::message_table_enum::ERROR, added.message_id, m.srcpos, 1, version_ids[m.file]));
        }
    }
    // The cast makes the whole product 64 bits wide. Ten passes give 1,000,000 items.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * file_count *
                            messages_per_file);
}

// The same inserts per message into the standard containers: locator,
// message with its id mapping, occurrence with its id mapping, and the
// message's set of occurrences.
struct locator_key {
    db::spelling module, proc;
    bool operator==(const locator_key&) const = default;
};
struct locator_hash {
    std::size_t operator()(const locator_key& k) const {
        // Hashes the addresses of the spellings' records and not their characters, which requires
        // equal spellings to share one record. The shift keeps the two parts from cancelling out
        // when module and proc are the same, and tells swapped pairs apart.
        return std::hash<const void*>()(k.module.rec()) ^
               (std::hash<const void*>()(k.proc.rec()) << 1);
    }
};
struct message_hash {
    // Uses the database's own hash for the record, so both benchmarks spend the same kind of work
    // on hashing a message.
    std::size_t operator()(const db::message_record& m) const { return db::computed_hash(m); }
};
// An occurrence is identified by source version and message, so the same message in the same
// version has one history record.
struct history_key {
    db::source_history_id_type history;
    db::message_id_type message;
    bool operator==(const history_key&) const = default;
};
struct history_hash {
    std::size_t operator()(const history_key& k) const {
        // Message ids here stay at or below 100,000, less than the factor, so different pairs give
        // different values: history 2 with message 5 gives 2,000,011.
        return static_cast<std::size_t>(k.history) * 1'000'003u +
               static_cast<std::size_t>(k.message);
    }
};

void BM_StandardContainers(benchmark::State& state) {
    const inputs& in = the_inputs();
    const auto run = db::id_to_big_int(1);
    for (auto _ : state) {
        // The containers start empty in each pass, as the reset does for the tables. They are
        // destroyed at the end of the loop body, within the timed part.
        std::unordered_map<locator_key, db::message_locator_id_type, locator_hash> locators;
        std::unordered_set<db::message_record, message_hash> messages;
        std::unordered_map<history_key, db::message_history_record, history_hash> histories;
        // The pointers lead to elements of messages and, below, of histories. They stay valid
        // while those containers grow, because rehashing the standard unordered containers does
        // not move their elements.
        std::unordered_map<db::message_id_type, const db::message_record*> id_to_message;
        std::unordered_map<db::message_history_id_type, const db::message_history_record*>
            id_to_history;
        std::unordered_map<db::message_id_type, std::unordered_set<db::message_history_id_type>>
            occurrences;
        db::message_id_type message_count = 0;
        db::message_history_id_type history_count = 0;
        for (const message_input& m : in.messages) {
            // The size before the insert becomes the id, so the first locator gets 0. If the pair
            // is already there, try_emplace leaves it alone and returns the earlier id, as for
            // nine of ten messages of a procedure.
            const auto loc =
                locators
                    .try_emplace({m.module, m.proc},
                                 static_cast<db::message_locator_id_type>(locators.size()))
                    .first->second;
            // Only the fields that identify a message are set before the insert; the rest is
            // filled in on the stored element.
            db::message_record probe;
            probe.message_key = {loc, m.kind, m.key};
            probe.message_key_seq = m.seq;
            auto [it, added] = messages.insert(probe);
            // Set elements are read-only because a change could spoil their place. The cast is
            // valid only as long as the fields written below take no part in the hash or the
            // equality of message_record.
            auto& stored = const_cast<db::message_record&>(*it);
            if (added) {
                // Ids start at 1 and are given only to new messages, so a repeated one would keep
                // its id and its entry in id_to_message.
                stored.message_id = ++message_count;
                id_to_message.emplace(stored.message_id, &stored);
            }
            stored.message = m.key;
            stored.inspection_range =
                utils::arithmetic::number_sets::int_insert(stored.inspection_range, run);
            stored.source_id = m.file;
            // The file index stands in for the version id, since each file has one version here. A
            // new record starts out value-initialized and gets its id just below.
            auto [h, new_history] = histories.try_emplace({m.file, stored.message_id});
            if (new_history) {
                h->second.message_history_id = ++history_count;
                id_to_history.emplace(h->second.message_history_id, &h->second);
            }
            // The subscript creates an empty set for a message seen for the first time.
            occurrences[stored.message_id].insert(h->second.message_history_id);
            h->second.inspection_range =
                utils::arithmetic::number_sets::int_insert(h->second.inspection_range, run);
            h->second.srcpos = m.srcpos;
            benchmark::DoNotOptimize(h->second.message_history_id);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * file_count *
                            messages_per_file);
}

// Both run the same fixed number of passes, so their times can be compared directly.
BENCHMARK(BM_DatabaseTables)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StandardContainers)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
