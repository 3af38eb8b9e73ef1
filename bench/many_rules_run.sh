#!/usr/bin/env bash
# A whole trindle run with a long suppression list, beside the same run with
# the few rules of the list that match any message.
#
#   bash bench/many_rules_run.sh [BUILD_DIR] [WORK_DIR]
#
# Environment:
#   RULES="N..."  the numbers of rules that match nothing (default
#                 "2000 20000 200000")
#   REPEAT=N      timed runs of each case, the best kept (default 3)
#   CPU=N         the CPU trindle is pinned to with taskset (default: the
#                 last one; unpinned when taskset is missing)
#
# Writes a generated inspection of 60 source files and 3,000 messages of
# every kind, and patterns files of four rules that match some of them (a
# literal prefix, a pattern that begins with a wildcard, a check kind and a
# procedure name) after N rules whose text pattern is a plain text
# ("zz123q17") or a literal prefix ("zz123q18*") that no message has.  For
# each N it runs trindle on a fresh history database and reports the wall
# and CPU (user + system) time and the peak resident memory of the run,
# their ratios to the run with the four rules alone, and a digest of the
# listings, pages and database files it wrote.  Those files hold the paths
# of WORK_DIR (never of BUILD_DIR: trindle's data files are copied into
# WORK_DIR), and the order of some records follows how many names were read
# before them (the patterns file's texts among them), so the digests of two
# builds are compared for the same WORK_DIR and the same N.  Nothing is
# asserted; the figures go to standard output.
set -euo pipefail
build=$(realpath "${1:-build}")
work=${2:-$(mktemp -d /tmp/many_rules_bench_XXXXXX)}
repeat=${REPEAT:-3}
rules_list=${RULES:-"2000 20000 200000"}
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh"
bench_setup trindle generate_messages

msgs=$work/msgs
db=$work/db
rm -rf "$msgs" "$work/src" "$db" "$work/data"
# The installation files are named in what a run writes: a copy in WORK_DIR
# keeps the build directory out of it.
cp -a "$bin/data" "$work/data"
"$bin/generate_messages" --out "$msgs" --sources "$work/src" --source-prefix "$work/src" \
  --files 60 --lines 200 --messages 50 \
  --record Database_Path="$db" --record Output_Directory= --record Cutoff_Id= \
  --record Logging_Output=FALSE --record Minimize_Screen_Output=TRUE --record Annotations=FALSE --record Diffable=TRUE \
  --record Auditra_Env_Var_Spelling="$work/data" \
  --record Library_File_Name="$work/project.lib" --record Original_Library_File="$work/project.lib" \
  --record "Start_Time=2026-01-01 07:00:00" >/dev/null
# The database keeps the sources' time stamps: fixed ones keep the digests
# of two generations alike.
find "$work/src" "$msgs" -exec touch -h -d '2026-01-01 07:00:00' {} +

# The patterns file of N rules that match nothing and the four that match.
write_patterns() { write_rules_file "$1" "$work/patterns.xml"; }

# A digest of the listings, pages and database files of the last run.
digest() {
  (cd "$work" && find msgs/list msgs/html db -type f -print0 | sort -z | xargs -0 sha256sum) |
    sha256sum | cut -c1-16
}

# Runs trindle REPEAT times on a fresh database with the patterns file in
# place, keeping the best wall time, CPU time and peak.  Sets run_wall,
# run_cpu, run_peak (KiB) and run_digest.
measure() {
  local wall cpu peak status
  run_wall='' run_cpu='' run_peak=''
  for _ in $(seq "$repeat"); do
    rm -rf "$db" "$msgs/list" "$msgs/html"
    status=0
    /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "${pin[@]}" "$bin/trindle" \
      -message_patterns_file "$work/patterns.xml" "$msgs" >"$work/run.out" 2>&1 || status=$?
    if [ "$status" != 0 ]; then
      echo "trindle ended with status $status:" >&2
      grep -v '^Command exited' "$work/run.out" | tail -3 >&2
      exit 1
    fi
    read -r wall cpu peak < <(tail -1 "$work/time.txt" | awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }')
    run_wall=$(min "$wall" "$run_wall")
    run_cpu=$(min "$cpu" "$run_cpu")
    run_peak=$(min "$peak" "$run_peak")
  done
  run_digest=$(digest)
}

messages=$(grep -c '<One_Message' "$msgs"/*msgs.xml)
printf 'inspection: 60 files, %d messages; best of %d run(s)' "$messages" "$repeat"
if [ ${#pin[@]} -gt 0 ]; then printf ', pinned with: %s\n' "${pin[*]}"; else printf ', not pinned\n'; fi

write_patterns 0
measure
alone_wall=$run_wall alone_cpu=$run_cpu alone_peak=$run_peak
printf '%-17s %6.2f s wall, %6.2f s CPU, peak %6d KiB; output %s\n' "4 matching rules:" \
  "$alone_wall" "$alone_cpu" "$alone_peak" "$run_digest"
for n in $rules_list; do
  write_patterns "$n"
  measure
  printf '%-17s %6.2f s wall, %6.2f s CPU, peak %6d KiB; output %s\n' "$n + 4 rules:" \
    "$run_wall" "$run_cpu" "$run_peak" "$run_digest"
  printf '%-17s %6.2fx the wall time, %.2fx the CPU time, %.2fx the peak (%.0f bytes a rule)\n' '' \
    "$(calc "$run_wall / $alone_wall")" "$(calc "$run_cpu / $alone_cpu")" \
    "$(calc "$run_peak / $alone_peak")" "$(calc "($run_peak - $alone_peak) * 1024 / $n")"
done
