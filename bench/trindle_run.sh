#!/usr/bin/env bash
# A whole trindle run, measured beside the time to copy what it wrote.
#
#   bash bench/trindle_run.sh [BUILD_DIR] [WORK_DIR]
#
# Environment:
#   CPU=N            the CPU trindle is pinned to with taskset (default: the
#                    last one; unpinned when taskset is missing)
#   REPEAT=N         timed runs of each case, the best figures kept (default 1)
#   ANNOTATIONS=TRUE the generated records ask for the annotation report, so
#                    trindle starts its child annotations (default FALSE)
#
# Writes a generated inspection of 2,000 source files (400,000 lines) and
# 100,000 messages, as eleven runs of it (each with its lines shifted), and
# measures two cases:
#   - first run: the first run on an empty history database;
#   - 10-run history: the eleventh run, on the database the ten before it
#     filled (the history is saved once and restored before each repetition);
#     each timed run starts without the listings and pages of an earlier one;
#   - rerun: the same eleventh run, written over the listings and pages of
#     the one before it (as when an inspection is reported again), so that
#     what writing over an existing report costs can be read off.
# For each case it reports:
#   - trindle's wall and CPU (user + system) time, pinned to one CPU; the
#     figures include the annotations child when it runs, since trindle
#     waits for it;
#   - the time to copy the tree that run wrote (the listings in list/, the
#     report pages in html/, the database set P/DB), tar to tar into a fresh
#     directory, after one warm-up copy so the page cache holds the tree
#     (the best of three copies); the copy is not pinned (its two tar
#     processes run side by side);
#   - the ratio trindle / copy, of wall time and of CPU time to copy wall time;
#   - trindle's peak resident memory and that peak per message (with the
#     annotations child, the higher of the two processes' peaks);
#   - with ANNOTATIONS=TRUE, the child's own share: annotations run alone on
#     the same directory afterwards, pinned the same way (over the pages it
#     wrote inside the run, so a little dearer than the child itself);
# then trindle on a tenth of the messages (200 files, 10-run history), so the
# cost of 10x the messages can be read off.
# Nothing is asserted; the figures go to standard output.  With REPEAT=1 the
# whole script takes a few minutes, most of it generating and filling the
# history.
set -euo pipefail
build=$(realpath "${1:-build}")
work=${2:-$(mktemp -d /tmp/trindle_bench_XXXXXX)}
repeat=${REPEAT:-1}
annotations=${ANNOTATIONS:-FALSE}
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh"
bench_setup trindle annotations generate_messages

# Runs PROGRAM on DIR pinned; prints "wall_seconds cpu_seconds peak_kbytes".
# A run that fails is timed all the same, and said so on standard error.
timed() {
  local program=$1 dir=$2 status=0
  /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "${pin[@]}" "$bin/$program" "$dir" \
    >"$work/run.out" 2>&1 || status=$?
  if [ "$status" != 0 ]; then
    echo "warning: $program $dir ended with status $status; its times are not a whole run:" >&2
    grep -v '^Command exited' "$work/run.out" | tail -3 >&2
  fi
  tail -1 "$work/time.txt" | awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }'
}

# Copies the tree the run in DIR wrote (and the database set of P), tar to
# tar into a fresh directory; prints the best seconds of three copies made
# after a warm-up one.
copy_time() {
  local dir=$1 db=$2 copy=$work/copy start end pass best=''
  for pass in warm 1 2 3; do
    rm -rf "$copy"
    mkdir -p "$copy"
    start=$(date +%s.%N)
    tar -cf - -C "$dir" list html -C "$db" DB | tar -C "$copy" -xf -
    end=$(date +%s.%N)
    [ "$pass" = warm ] || best=$(min "$(calc "$end - $start")" "$best")
  done
  rm -rf "$copy"
  echo "$best"
}

# Times REPEAT runs of trindle on DIR, each after PREPARE, keeping the best
# figures, then the copy of what it wrote; sets the case_* variables.  With
# OVER=over each run writes over the tree the run before it left (the first
# repetition over one written untimed), else each starts without one.
measure_case() {
  local dir=$1 db=$2 prepare=$3 over=${4:-fresh} wall cpu peak
  case_wall='' case_cpu='' case_peak=''
  if [ "$over" = over ] && [ ! -d "$dir/html" ]; then
    "$prepare"
    untimed_run "$dir"
  fi
  for _ in $(seq "$repeat"); do
    [ "$over" = over ] || rm -rf "$dir/list" "$dir/html"
    "$prepare"
    read -r wall cpu peak < <(timed trindle "$dir")
    case_wall=$(min "$wall" "$case_wall")
    case_cpu=$(min "$cpu" "$case_cpu")
    case_peak=$(min "$peak" "$case_peak")
  done
  case_written=$(du -scb "$dir/list" "$dir/html" "$db/DB" | tail -1 | cut -f1)
  case_copy=$(copy_time "$dir" "$db")
  case_child=''
  if [ "$annotations" = TRUE ]; then
    read -r _ case_child _ < <(timed annotations "$dir")
  fi
}

report_case() {
  local title=$1 messages=$2
  printf '%s\n' "$title"
  printf '  trindle:        %7.2f s wall, %7.2f s CPU, peak %d KiB (%.0f bytes per message)\n' \
    "$case_wall" "$case_cpu" "$case_peak" "$(calc "$case_peak * 1024 / $messages")"
  printf '  copy of output: %7.2f s (%s bytes: list, html, P/DB)\n' "$case_copy" "$case_written"
  printf '  trindle / copy: %7.2f (wall), %.2f (CPU / copy wall)\n' \
    "$(calc "$case_wall / $case_copy")" "$(calc "$case_cpu / $case_copy")"
  if [ -n "$case_child" ]; then
    printf '  annotations:    %7.2f s CPU alone (%.0f%% of the run CPU)\n' \
      "$case_child" "$(calc "100 * $case_child / $case_cpu")"
  else
    printf '  annotations:    not run (the generated records say Annotations=%s)\n' "$records_annotations"
  fi
}

echo "generating in $work"
rm -rf "$work/src" "$work/db" "$work/db.history" "$work"/run* "$work/small"* "$work/db-small" "$work/copy"
for n in $(seq 1 11); do
  sources=no
  [ "$n" = 1 ] && sources=yes
  generate "$work/run$(printf %02d "$n")" 2000 50 $((n - 1)) "$n" "$work/db" "$sources"
done
generate "$work/small01" 200 50 0 1 "$work/db-small" no
for n in $(seq 2 11); do
  generate "$work/small$(printf %02d "$n")" 200 50 $((n - 1)) "$n" "$work/db-small" no
done

messages=100000
message_bytes=$(cat "$work"/run11/*msgs.xml | wc -c)
records_annotations=$(grep -o -m1 'Annotations="[A-Z]*"' "$work"/run11/*msgs.xml | head -1 | cut -d'"' -f2)
records_annotations=${records_annotations:-absent}

empty_history() { rm -rf "$work/db"; }
measure_case "$work/run01" "$work/db" empty_history
report_first=$(report_case "first run (empty history):" "$messages")

for n in $(seq 2 10); do
  untimed_run "$work/run$(printf %02d "$n")"
done
cp -a "$work/db" "$work/db.history"
ten_run_history() { rm -rf "$work/db" && cp -a "$work/db.history" "$work/db"; }
measure_case "$work/run11" "$work/db" ten_run_history
report_ten=$(report_case "eleventh run (10-run history):" "$messages")
wall_ten=$case_wall cpu_ten=$case_cpu
measure_case "$work/run11" "$work/db" ten_run_history over
report_rerun=$(report_case "eleventh run again, over its own report (10-run history):" "$messages")
wall_rerun=$case_wall

for n in $(seq 1 10); do
  untimed_run "$work/small$(printf %02d "$n")"
done
read -r small_wall small_cpu small_peak < <(timed trindle "$work/small11")

printf 'inspection: 2000 files, 400000 lines, %d messages, %s bytes of messages\n' "$messages" "$message_bytes"
if [ ${#pin[@]} -gt 0 ]; then
  printf 'trindle pinned with: %s; best of %d run(s)\n' "${pin[*]}" "$repeat"
else
  printf 'trindle not pinned (no taskset); best of %d run(s)\n' "$repeat"
fi
printf '%s\n%s\n%s\n' "$report_first" "$report_ten" "$report_rerun"
printf '  over an existing report: %.2fx the wall time of a fresh one\n' \
  "$(calc "$wall_rerun / $wall_ten")"
printf 'tenth of messages (200 files, 10-run history): %.2f s wall, %.2f s CPU, peak %d KiB\n' \
  "$small_wall" "$small_cpu" "$small_peak"
printf '  10x the messages costs %.2fx the wall time, %.2fx the CPU time\n' \
  "$(calc "$wall_ten / $small_wall")" "$(calc "$cpu_ten / $small_cpu")"
