#!/usr/bin/env bash
# A whole trindle run, measured beside the I/O floor of the same run.
#
#   bash bench/trindle_run.sh [BUILD_DIR] [WORK_DIR]
#
# Writes a generated inspection of 2,000 source files (400,000 lines) and
# 100,000 messages, fills a history database with 10 earlier runs of it
# (each with its lines shifted), then times, in one go:
#   - trindle on the eleventh run (wall time and peak memory);
#   - the I/O floor: the message file and the sources read with cat, and as
#     many bytes as trindle wrote (listings, report, database) written with
#     cat from /dev/zero;
#   - trindle on a tenth of the messages (200 files, same database kind), so
#     the cost of 10x the messages can be read off.
# Nothing is asserted; the figures go to standard output.
set -euo pipefail
build=$(realpath "${1:-build}")
work=${2:-$(mktemp -d /tmp/trindle_bench_XXXXXX)}
mkdir -p "$work"
work=$(realpath "$work")
bin=$build/bin
[ -x "$bin/trindle" ] && [ -x "$bin/generate_messages" ] || {
  echo "build trindle and generate_messages first (cmake --build $build)" >&2
  exit 2
}

# Message directory N of `files` files with `messages` messages each.
generate() {
  local dir=$1 files=$2 messages=$3 shift=$4 day=$5 db=$6 sources=$7
  local source_args=(--no-sources)
  [ "$sources" = yes ] && source_args=(--sources "$work/src")
  "$bin/generate_messages" --out "$dir" "${source_args[@]}" --source-prefix "$work/src" \
    --files "$files" --lines 200 --messages "$messages" --shift "$shift" \
    --record Database_Path="$db" --record Output_Directory= --record Cutoff_Id= \
    --record Logging_Output=FALSE --record Minimize_Screen_Output=TRUE --record Annotations=FALSE \
    --record Auditra_Env_Var_Spelling="$build/bin/data" \
    --record Library_File_Name="$work/project.lib" --record Original_Library_File="$work/project.lib" \
    --record "Start_Time=2026-01-$(printf %02d "$day") 07:00:00" >/dev/null
}

# Runs trindle on the directory; prints "seconds peak_kbytes".
timed_trindle() {
  local dir=$1
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$bin/trindle" "$dir" >/dev/null 2>&1 || true
  tail -1 "$work/time.txt"
}

echo "generating in $work"
rm -rf "$work/src" "$work/db" "$work"/run* "$work/small"*
generate "$work/run01" 2000 50 0 1 "$work/db" yes
for n in $(seq 2 11); do
  generate "$work/run$(printf %02d "$n")" 2000 50 $((n - 1)) "$n" "$work/db" no
done
for n in $(seq 1 10); do
  "$bin/trindle" "$work/run$(printf %02d "$n")" >/dev/null 2>&1
done
generate "$work/small01" 200 50 0 1 "$work/db-small" no
for n in $(seq 2 11); do
  generate "$work/small$(printf %02d "$n")" 200 50 $((n - 1)) "$n" "$work/db-small" no
done
for n in $(seq 1 10); do
  "$bin/trindle" "$work/small$(printf %02d "$n")" >/dev/null 2>&1
done

# Arithmetic on decimal figures.
calc() { awk "BEGIN { print $1 }"; }

message_bytes=$(stat -c %s "$work"/run11/*msgs.xml | awk '{s += $1} END {print s}')
read -r seconds peak_kb < <(timed_trindle "$work/run11")
written_bytes=$(du -sb "$work/run11/list" "$work/run11/html" "$work/db/DB" | awk '{s += $1} END {print s}')

floor_start=$(date +%s.%N)
cat "$work"/run11/*msgs.xml > /dev/null
find "$work/src" -type f -exec cat {} + > /dev/null
head -c "$written_bytes" /dev/zero > "$work/floor.out"
sync "$work/floor.out"
floor_end=$(date +%s.%N)
rm -f "$work/floor.out"
floor=$(calc "$floor_end - $floor_start")

read -r small_seconds small_peak_kb < <(timed_trindle "$work/small11")

printf 'inspection: 2000 files, 400000 lines, 100000 messages, %s bytes of messages, 10 earlier runs\n' "$message_bytes"
printf 'trindle:            %8.2f s, peak %d KiB (%.2fx the message files), wrote %s bytes\n' \
  "$seconds" "$peak_kb" "$(calc "$peak_kb * 1024 / $message_bytes")" "$written_bytes"
printf 'I/O floor:          %8.2f s (trindle %.2fx the floor)\n' "$floor" "$(calc "$seconds / $floor")"
printf 'tenth of messages:  %8.2f s, peak %d KiB (10x the messages costs %.2fx the time)\n' \
  "$small_seconds" "$small_peak_kb" "$(calc "$seconds / $small_seconds")"
