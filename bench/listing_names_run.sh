#!/usr/bin/env bash
# The cost of naming the listings of a partitioned run whose files share
# names: one inspection split into many partitions, some of its classes in
# two source roots, reported over a stored history.  A whole trindle run on
# it, timed in each build given, in turn, so that the builds' figures pair.
#
#   bash bench/listing_names_run.sh [BUILD_DIR...] [-- WORK_DIR]
#
# (default: build).  The last build's generate_messages writes the
# inspections (it must know --copies); every build runs the same message
# files over a history database of its own, and the figures of each are
# given as ratios to the first's: name the builds before a change first.
#
# Environment:
#   FILES=N        source files of the inspection (default 1563)
#   COPIES=N       of them, the first N again in a second source root, so
#                  that 2N files share their names (default 150)
#   PARTITIONS=N   message files of each inspection (default 100)
#   MESSAGES=N     messages of each source file (default 10)
#   HISTORY=N      untimed runs before the timed one, each storing an
#                  inspection of the same files, lines shifted (default 3)
#   REPEAT=N       timed runs of each build, the best CPU time kept
#                  (default 3)
#   CALLGRIND=0    leaves out the count of instructions (one run of each
#                  build under valgrind's callgrind, when valgrind is there)
#   CPU=N          the CPU trindle is pinned to with taskset (default: the
#                  last one; unpinned when taskset is missing)
#
# Every timed run starts from the database the history left, without the
# listings and pages of an earlier run.  For each build it prints trindle's
# CPU time (user + system, best of REPEAT) and peak resident memory, the
# instructions callgrind counts and the share of them spent naming the
# listings (reading their history, choosing and deciding their names,
# inclusive), and the figures as
# ratios to the first build's.  A run that fails ends the benchmark with its
# last lines.  Nothing is asserted.
set -euo pipefail
builds=()
work=''
while [ $# -gt 0 ]; do
  if [ "$1" = -- ]; then
    work=${2:-}
    break
  fi
  builds+=("$(realpath "$1")")
  shift
done
[ ${#builds[@]} -gt 0 ] || builds=("$(realpath build)")
[ -n "$work" ] || work=$(mktemp -d /tmp/listing_names_XXXXXX)
files=${FILES:-1563}
copies=${COPIES:-150}
partitions=${PARTITIONS:-100}
messages=${MESSAGES:-10}
history=${HISTORY:-3}
repeat=${REPEAT:-3}
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh"
for build in "${builds[@]}"; do bench_setup trindle; done
build=${builds[$((${#builds[@]} - 1))]}
bench_setup trindle generate_messages

echo "generating in $work"
rm -rf "$work/src"
# For each build, the message directories of the runs of the history and
# of the timed one, over its own database and with its own installation.
sources=yes
for b in "${!builds[@]}"; do
  for run in $(seq "$((history + 1))"); do
    generate "$work/b$b/msgs$run" "$files" "$messages" "$((run - 1))" "$run" "$work/b$b/db" \
      "$sources" --seed 1 --partitions "$partitions" --copies "$copies" \
      --record Auditra_Env_Var_Spelling="${builds[$b]}/bin/data"
    sources=no
  done
done

# The history of each build, stored once and kept aside.
for b in "${!builds[@]}"; do
  bin=${builds[$b]}/bin
  rm -rf "$work/b$b/db" "$work/b$b/db.history"
  for run in $(seq "$history"); do untimed_run "$work/b$b/msgs$run"; done
  cp -a "$work/b$b/db" "$work/b$b/db.history"
done

timed_dir() { echo "$work/b$1/msgs$((history + 1))"; }
# fresh B: the timed run's message directory of build B without output, and
# its database as the history left it.
fresh() {
  rm -rf "$(timed_dir "$1")/list" "$(timed_dir "$1")/html" "$work/b$1/db"
  cp -a "$work/b$1/db.history" "$work/b$1/db"
}

# timed B: one pinned run of build B; prints "cpu_seconds peak_kbytes".
timed() {
  local b=$1 status=0
  fresh "$b"
  /usr/bin/time -f "%U %S %M" -o "$work/time.txt" "${pin[@]}" "${builds[$b]}/bin/trindle" \
    "$(timed_dir "$b")" >"$work/run.out" 2>&1 || status=$?
  if [ "$status" != 0 ]; then
    echo "trindle of ${builds[$b]} failed with status $status:" >&2
    tail -3 "$work/run.out" >&2
    exit 1
  fi
  tail -1 "$work/time.txt" | awk '{ printf "%.2f %s\n", $1 + $2, $3 }'
}

declare -A best_cpu=() best_peak=() instructions=() naming=()
for _ in $(seq "$repeat"); do
  for b in "${!builds[@]}"; do
    read -r cpu peak < <(timed "$b")
    best_cpu[$b]=$(min "$cpu" "${best_cpu[$b]:-}")
    best_peak[$b]=$(min "$peak" "${best_peak[$b]:-}")
  done
done

if [ "${CALLGRIND:-1}" != 0 ] && command -v valgrind >/dev/null 2>&1; then
  for b in "${!builds[@]}"; do
    fresh "$b"
    out=$work/callgrind.$b
    valgrind --tool=callgrind --callgrind-out-file="$out" "${builds[$b]}/bin/trindle" \
      "$(timed_dir "$b")" >"$work/run.out" 2>&1 || {
      echo "trindle of ${builds[$b]} failed under callgrind:" >&2
      tail -3 "$work/run.out" >&2
      exit 1
    }
    instructions[$b]=$(awk '/^(summary|totals):/ { print $2; exit }' "$out")
    # The inclusive instructions of the calls that name the listings, none
    # of which calls another: reading their history from the database,
    # choosing a message file's names, and deciding the run's at its end.
    naming[$b]=$(callgrind_annotate --inclusive=yes --threshold=100 "$out" 2>/dev/null |
      awk '/(read_listing_history|listing_paths::choose|move_listings_to_their_paths)\(/ {
             gsub(",", "", $1); sum += $1 } END { print sum + 0 }')
  done
fi

printf 'inspection: %d files, %d of them again in a second root, %d messages each, %d partitions,\n' \
  "$files" "$copies" "$messages" "$partitions"
printf '            over a history of %d inspections; best of %d run(s)' "$history" "$repeat"
if [ ${#pin[@]} -gt 0 ]; then printf ', pinned with: %s\n' "${pin[*]}"; else printf ', not pinned\n'; fi
for b in "${!builds[@]}"; do
  printf '%s\n' "${builds[$b]}"
  printf '    %7.2f s CPU (%5.2fx), peak %7d KiB' "${best_cpu[$b]}" \
    "$(calc "${best_cpu[$b]} / ${best_cpu[0]}")" "${best_peak[$b]}"
  if [ -n "${instructions[$b]:-}" ]; then
    printf '; %d instructions (%5.3fx), %.1f%% of them naming the listings' "${instructions[$b]}" \
      "$(calc "${instructions[$b]} / ${instructions[0]}")" \
      "$(calc "100 * ${naming[$b]} / ${instructions[$b]}")"
  fi
  printf '\n'
done
