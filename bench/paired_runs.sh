#!/usr/bin/env bash
# Two builds of trindle side by side on the 2,000-file inspection of
# trindle_run.sh: paired runs, the order alternating from pair to pair, so
# that what the machine does meanwhile falls on both alike.
#
#   bash bench/paired_runs.sh BEFORE_BIN AFTER_BIN [WORK_DIR]
#
# BEFORE_BIN and AFTER_BIN are folders holding a `trindle` (and its
# `annotations`); the inspection is written with AFTER_BIN's
# generate_messages when it has one (else BUILD's, see below) and takes
# its installation files from AFTER_BIN/data.
#
# Environment:
#   CPU=N     the CPU both are pinned to with taskset (default: the last one;
#             unpinned when taskset is missing)
#   PAIRS=N   pairs of each case (default 12)
#   BUILD=DIR the build whose generate_messages writes the inspection when
#             AFTER_BIN has none (default: build)
#   STRACE=1  also counts the system calls of one fresh run of each build
#             (strace -c -f), when strace is there
#
# Cases, each pair made of one run of each build:
#   - fresh: the run on an empty history database, without list/ and html/;
#   - rerun: the same run again, over the database and report it just wrote.
# For each case it prints the medians of each build's CPU (user + system)
# and wall seconds, and the median of the pairs' ratios after / before.
# Nothing is asserted.
set -euo pipefail
before=$(realpath "$1")
after=$(realpath "$2")
work=${3:-$(mktemp -d /tmp/trindle_pairs_XXXXXX)}
pairs=${PAIRS:-12}
mkdir -p "$work"
work=$(realpath "$work")
pin=()
if command -v taskset >/dev/null 2>&1; then
  pin=(taskset -c "${CPU:-$(($(nproc) - 1))}")
fi
generator=$after/generate_messages
[ -x "$generator" ] || generator=$(realpath "${BUILD:-build}")/bin/generate_messages

msgs=$work/msgs
db=$work/db
rm -rf "$msgs" "$db" "$work/src"
"$generator" --out "$msgs" --sources "$work/src" --source-prefix "$work/src" \
  --files 2000 --lines 200 --messages 50 \
  --record Database_Path="$db" --record Output_Directory= --record Cutoff_Id= \
  --record Logging_Output=FALSE --record Minimize_Screen_Output=TRUE --record Annotations=FALSE \
  --record Auditra_Env_Var_Spelling="$after/data" \
  --record Library_File_Name="$work/project.lib" --record Original_Library_File="$work/project.lib" \
  --record "Start_Time=2026-01-01 07:00:00" >/dev/null

# Runs BIN's trindle pinned; prints "cpu_seconds wall_seconds".
timed() {
  local status=0
  /usr/bin/time -f "%U %S %e" -o "$work/time.txt" "${pin[@]}" "$1/trindle" "$msgs" \
    >"$work/run.out" 2>&1 || status=$?
  [ "$status" = 0 ] || { echo "$1/trindle ended with status $status:" >&2; tail -3 "$work/run.out" >&2; }
  tail -1 "$work/time.txt" | awk '{ printf "%.3f %.3f\n", $1 + $2, $3 }'
}

fresh() { rm -rf "$db" "$msgs/list" "$msgs/html"; }

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$work/fresh.txt"
: >"$work/rerun.txt"
for pair in $(seq "$pairs"); do
  order=("$before" "$after")
  [ $((pair % 2)) = 0 ] && order=("$after" "$before")
  for bin in "${order[@]}"; do
    fresh
    read -r f_cpu f_wall < <(timed "$bin")
    read -r r_cpu r_wall < <(timed "$bin")
    which=before
    [ "$bin" = "$after" ] && which=after
    echo "$pair $which $f_cpu $f_wall" >>"$work/fresh.txt"
    echo "$pair $which $r_cpu $r_wall" >>"$work/rerun.txt"
  done
done

report() {
  local file=$1 title=$2
  printf '%s (%d pairs)\n' "$title" "$pairs"
  for which in before after; do
    printf '  %-6s CPU %6.3f s, wall %6.3f s (medians)\n' "$which" \
      "$(awk -v w="$which" '$2 == w { print $3 }' "$file" | median)" \
      "$(awk -v w="$which" '$2 == w { print $4 }' "$file" | median)"
  done
  printf '  after / before: CPU %.3fx, wall %.3fx (medians of the pair ratios)\n' \
    "$(awk '$2 == "before" { c[$1] = $3 } $2 == "after" { a[$1] = $3 } END { for (p in a) print a[p] / c[p] }' "$file" | median)" \
    "$(awk '$2 == "before" { c[$1] = $4 } $2 == "after" { a[$1] = $4 } END { for (p in a) print a[p] / c[p] }' "$file" | median)"
}
if [ ${#pin[@]} -gt 0 ]; then echo "pinned with: ${pin[*]}"; else echo "not pinned"; fi
report "$work/fresh.txt" "fresh run on an empty database"
report "$work/rerun.txt" "rerun over its own report"

if [ "${STRACE:-0}" = 1 ] && command -v strace >/dev/null 2>&1; then
  for which in before after; do
    bin=$before
    [ "$which" = after ] && bin=$after
    fresh
    strace -c -f -o "$work/strace-$which.txt" "$bin/trindle" "$msgs" >/dev/null 2>&1 || true
    printf 'system calls of one fresh run, %s: ' "$which"
    awk '/ total$/ { print $4 " calls, " $2 " s in calls as strace counts it"; exit }' \
      "$work/strace-$which.txt" 2>/dev/null || echo
  done
  echo "(the tables are in $work/strace-before.txt and $work/strace-after.txt)"
fi
