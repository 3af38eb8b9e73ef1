#!/usr/bin/env bash
# One inspection split into 4, 16 and 100 partitions: a whole trindle run on
# each, and the ratio of its CPU time and peak memory to the 4-partition run.
#
#   bash bench/partitions_run.sh [BUILD_DIR] [WORK_DIR]
#
# Environment:
#   CPU=N            the CPU trindle is pinned to with taskset (default: the
#                    last one; unpinned when taskset is missing)
#   REPEAT=N         timed runs of each case, the best figures kept (default 5)
#   FILES=N          source files of the inspection (default 1563)
#   MESSAGES=N       messages of each source file (default 51: 79,713 in all)
#   PARTITIONS="..." the partition counts, the first one the reference
#                    (default "4 16 100")
#   ANNOTATIONS=TRUE the records ask for the annotation report, so trindle
#                    starts its child annotations (default FALSE)
#
# The generator writes the same source files with the same messages
# whatever the partition count (each file's messages come from the seed and
# the file's number); only which message file holds a file changes.  Each
# count is measured in two cases:
#   - first run: on an empty history database;
#   - second run: the same inspection with every line shifted, on a history
#     holding one earlier, unpartitioned run of it with 2% more files (so
#     the second run has dropped files and a comparison inspection); the
#     history is restored before each repetition.
# Each timed run starts without the listings and pages of an earlier one;
# the repetitions go round the counts and cases in turn.
# For each case it prints trindle's CPU time (user + system) and peak
# resident memory, pinned to one CPU (with the annotations child when it
# runs: its time counts, and the higher of the two peaks), and both as a
# ratio to the first partition count's.  Nothing is asserted.
set -euo pipefail
build=$(realpath "${1:-build}")
work=${2:-$(mktemp -d /tmp/trindle_partitions_XXXXXX)}
repeat=${REPEAT:-5}
files=${FILES:-1563}
messages=${MESSAGES:-51}
read -r -a counts <<<"${PARTITIONS:-4 16 100}"
annotations=${ANNOTATIONS:-FALSE}
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh"
bench_setup trindle annotations generate_messages

# partitioned DIR FILES PARTITIONS SHIFT DAY DB SOURCES: one message
# directory of the inspection; PARTITIONS 0 writes one unpartitioned
# message file.
partitioned() {
  local partition_args=()
  [ "$3" -gt 0 ] && partition_args=(--partitions "$3")
  generate "$1" "$2" "$messages" "$4" "$5" "$6" "$7" --seed 1 "${partition_args[@]}"
}

# Runs trindle on DIR pinned; prints "cpu_seconds peak_kbytes".  A run that
# fails ends the benchmark.
timed() {
  local dir=$1
  /usr/bin/time -f "%U %S %M" -o "$work/time.txt" "${pin[@]}" "$bin/trindle" "$dir" \
    >"$work/run.out" 2>&1 || {
    echo "trindle $dir failed:" >&2
    grep -v '^Command exited' "$work/run.out" | tail -3 >&2
    exit 1
  }
  # The times include the annotations child's, and the peak is the higher
  # of the two processes' peaks.
  tail -1 "$work/time.txt" | awk '{ printf "%.2f %s\n", $1 + $2, $3 }'
}

# keep_best NAME CPU PEAK: the lower CPU time and the lower peak of NAME's
# runs so far, in best_cpu[NAME] and best_peak[NAME].
declare -A best_cpu=() best_peak=()
keep_best() {
  best_cpu[$1]=$(min "$2" "${best_cpu[$1]:-}")
  best_peak[$1]=$(min "$3" "${best_peak[$1]:-}")
}

echo "generating in $work"
rm -rf "$work/src"
extra_files=$((files + files / 50))
rm -rf "$work/db" "$work/db.history"
partitioned "$work/earlier" "$extra_files" 0 0 1 "$work/db" yes
untimed_run "$work/earlier"
mv "$work/db" "$work/db.history"
for p in "${counts[@]}"; do
  partitioned "$work/first$p" "$files" "$p" 0 1 "$work/db-first$p" no
  partitioned "$work/second$p" "$files" "$p" 1 2 "$work/db" no
done

# The repetitions go round the partition counts, so that a change in the
# machine's load falls on every count alike.
for _ in $(seq "$repeat"); do
  for p in "${counts[@]}"; do
    rm -rf "$work/first$p/list" "$work/first$p/html" "$work/db-first$p"
    read -r cpu peak < <(timed "$work/first$p") && [ -n "$cpu" ] || exit 1
    keep_best "first$p" "$cpu" "$peak"
    rm -rf "$work/second$p/list" "$work/second$p/html" "$work/db"
    cp -a "$work/db.history" "$work/db"
    read -r cpu peak < <(timed "$work/second$p") && [ -n "$cpu" ] || exit 1
    keep_best "second$p" "$cpu" "$peak"
  done
done

printf 'inspection: %d files, %d messages, split into %s partitions\n' \
  "$files" "$((files * messages))" "${counts[*]}"
if [ ${#pin[@]} -gt 0 ]; then
  printf 'trindle pinned with: %s; best of %d run(s); annotations child: %s\n' "${pin[*]}" "$repeat" "$annotations"
else
  printf 'trindle not pinned (no taskset); best of %d run(s); annotations child: %s\n' "$repeat" "$annotations"
fi
report() {
  local title=$1 case_name=$2 reference=$2${counts[0]} p
  printf '%s\n' "$title"
  for p in "${counts[@]}"; do
    printf '  %3d partitions: %7.2f s CPU, peak %7d KiB; %5.2fx the CPU, %5.2fx the peak of %d\n' \
      "$p" "${best_cpu[$case_name$p]}" "${best_peak[$case_name$p]}" \
      "$(calc "${best_cpu[$case_name$p]} / ${best_cpu[$reference]}")" \
      "$(calc "${best_peak[$case_name$p]} / ${best_peak[$reference]}")" "${counts[0]}"
  done
}
report "first run (empty history):" first
report "second run (one earlier run, dropped files):" second
