#!/usr/bin/env bash
# A long suppression list over one inspection split into 4, 16 and 100
# partitions: a whole trindle run on each, with the list and with the four
# rules of it that match alone, and how its CPU time and peak memory grow
# with the partitions.
#
#   bash bench/many_rules_partitions_run.sh [BUILD_DIR] [WORK_DIR]
#
# Environment:
#   RULES=N          the rules that match nothing (default 200000)
#   PARTITIONS="..." the partition counts, the first one the reference
#                    (default "4 16 100")
#   FILES=N          source files of the inspection (default 1563)
#   MESSAGES=N       messages of each source file (default 51)
#   REPEAT=N         timed runs of each case, the best figures kept (default 3)
#   CPU=N            the CPU trindle is pinned to with taskset (default: the
#                    last one; unpinned when taskset is missing)
#
# The generator writes the same source files with the same messages
# whatever the partition count; only which message file holds a file
# changes.  The patterns files are those of bench/many_rules_run.sh
# (write_rules_file in bench/common.sh): RULES rules that match nothing
# before four that match, and the four alone.  Every timed run starts on an
# empty history database, without the listings and pages of an earlier
# one, and gets the patterns file with -message_patterns_file; the
# repetitions go round the counts and cases in turn.
#
# For each count it prints trindle's CPU time (user + system) and peak
# resident memory with the four rules and with the long list, the long
# list's figures as a ratio to the first count's, and the cost of the list
# (its figures over the four rules' at the same count).  A run that fails
# is shown with its exit status and the last line it wrote, and the
# figures it reached.  Nothing is asserted.
set -euo pipefail
build=$(realpath "${1:-build}")
work=${2:-$(mktemp -d /tmp/many_rules_partitions_XXXXXX)}
repeat=${REPEAT:-3}
rules=${RULES:-200000}
files=${FILES:-1563}
messages=${MESSAGES:-51}
read -r -a counts <<<"${PARTITIONS:-4 16 100}"
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh"
bench_setup trindle generate_messages

echo "generating in $work"
rm -rf "$work/src"
sources=yes
for p in "${counts[@]}"; do
  generate "$work/msgs$p" "$files" "$messages" 0 1 "$work/db$p" "$sources" --seed 1 --partitions "$p"
  sources=no
done
write_rules_file "$rules" "$work/many.xml"
write_rules_file 0 "$work/four.xml"

# timed P PATTERNS: one run of trindle on the P-partition inspection with
# the patterns file PATTERNS, pinned; prints "cpu_seconds peak_kbytes
# status".  Standard output and error go to WORK_DIR/run.out.
timed() {
  local p=$1 patterns=$2 status=0
  rm -rf "$work/msgs$p/list" "$work/msgs$p/html" "$work/db$p"
  /usr/bin/time -f "%U %S %M" -o "$work/time.txt" "${pin[@]}" "$bin/trindle" \
    -message_patterns_file "$patterns" "$work/msgs$p" >"$work/run.out" 2>&1 || status=$?
  tail -1 "$work/time.txt" | awk -v s="$status" '{ printf "%.2f %s %s\n", $1 + $2, $3, s }'
}

# The lower CPU time and peak of each case's runs, and the status and last
# line of a failed one.
declare -A best_cpu=() best_peak=() failure=()
for _ in $(seq "$repeat"); do
  for p in "${counts[@]}"; do
    for patterns in four many; do
      name=$patterns$p
      read -r cpu peak status < <(timed "$p" "$work/$patterns.xml")
      best_cpu[$name]=$(min "$cpu" "${best_cpu[$name]:-}")
      best_peak[$name]=$(min "$peak" "${best_peak[$name]:-}")
      if [ "$status" != 0 ]; then
        failure[$name]="status $status: $(grep -v '^Command exited' "$work/run.out" | tail -1)"
      fi
    done
  done
done

printf 'inspection: %d files, %d messages, split into %s partitions\n' \
  "$files" "$((files * messages))" "${counts[*]}"
printf 'patterns: %d + 4 rules, beside the 4 alone; best of %d run(s)' "$rules" "$repeat"
if [ ${#pin[@]} -gt 0 ]; then printf ', pinned with: %s\n' "${pin[*]}"; else printf ', not pinned\n'; fi
reference=many${counts[0]}
for p in "${counts[@]}"; do
  printf '%3d partitions: 4 rules %7.2f s CPU, peak %7d KiB; %d + 4 rules %7.2f s CPU, peak %7d KiB\n' \
    "$p" "${best_cpu[four$p]}" "${best_peak[four$p]}" "$rules" "${best_cpu[many$p]}" "${best_peak[many$p]}"
  printf '                %5.2fx the CPU, %5.2fx the peak of %d partitions; the rules cost %5.2fx the CPU, %5.2fx the peak\n' \
    "$(calc "${best_cpu[many$p]} / ${best_cpu[$reference]}")" \
    "$(calc "${best_peak[many$p]} / ${best_peak[$reference]}")" "${counts[0]}" \
    "$(calc "${best_cpu[many$p]} / ${best_cpu[four$p]}")" \
    "$(calc "${best_peak[many$p]} / ${best_peak[four$p]}")"
  for patterns in four many; do
    if [ -n "${failure[$patterns$p]:-}" ]; then
      printf '                the run with the %s rules FAILED, %s\n' "$patterns" "${failure[$patterns$p]}"
    fi
  done
done
