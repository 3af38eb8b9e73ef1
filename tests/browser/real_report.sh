#!/usr/bin/env bash
# Writes a real report and checks it in headless Chromium:
#   real_report.sh --generator GENERATE_MESSAGES --trindle TRINDLE
#                  --installation DATA_DIR --scenarios NAME [--extra DIR]
# A generated inspection of two partitions (Java sources in partition 1,
# Ada in partition 2) is reported by trindle with a history database; then
# a second inspection of the same program, one Ada file gone and the
# messages changed, is reported on top of it, so the report has a history,
# a dropped file and new and dropped messages, and the annotation report.
# The records give the window id 000, which the stand-ins use.  check_report.js then serves
# the html folder on 127.0.0.1 and runs the scenarios.  The files of the
# folder DIR are copied into the html folder first: stand-ins for pages
# that the analyzer writes there and the report links.  Exits 77 (skipped)
# when check_report.js cannot run here (run.sh says why).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

generator='' trindle='' installation='' scenarios='' extra=''
while [ $# -gt 0 ]; do
  case "$1" in
    --generator) generator=$2 ;;
    --trindle) trindle=$2 ;;
    --installation) installation=$2 ;;
    --scenarios) scenarios=$2 ;;
    --extra) extra=$2 ;;
    *) echo "real_report.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
  shift 2
done
if [ -z "$generator" ] || [ -z "$trindle" ] || [ -z "$installation" ] || [ -z "$scenarios" ]; then
  echo "usage: real_report.sh --generator PROGRAM --trindle PROGRAM --installation DATA_DIR --scenarios NAME [--extra DIR]" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/real-report-XXXXXX")
trap 'rm -rf "$work"' EXIT

# One inspection: the message files of both partitions, replacing those of
# the run before, and the sources they name.
inspect() {
  local start=$1
  shift
  rm -f "$work"/msgs/*msgs.xml
  "$generator" --out "$work/msgs" --sources "$work/src" --partitions 2 --lines 40 --jar-every 0 \
    --record "Database_Path=$work/db" --record Output_Directory= \
    --record "Auditra_Env_Var_Spelling=$installation" \
    --record Class_List=FALSE --record Unique_Window_Id=000 --record Cutoff_Id= \
    --record Logging_Output=FALSE --record Minimize_Screen_Output=TRUE \
    --record "Start_Time=$start" "$@"
  # The preconditions the messages check lie in a file of the program.
  sed -i -e "s#Callee_File_Name=\"lib/Helper.java\"#Callee_File_Name=\"$work/src/com/acme/Widget0.java\"#g" \
    -e 's#Callee_Module="lib/Helper"#Callee_Module="com/acme/Widget0"#g' "$work"/msgs/*msgs.xml
  local status=0
  "$trindle" "$work/msgs" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "trindle ended with status $status" >&2
    exit 1
  fi
}

mkdir -p "$work/db"
inspect "2026-12-01 09:00:00" --files 4 --messages 30 --seed 1
inspect "2026-12-02 09:00:00" --files 3 --messages 34 --seed 2 --shift 2

if [ -n "$extra" ]; then
  cp "$extra"/*.html "$work/msgs/html/"
fi
status=0
bash "$here/run.sh" --report "$work/msgs/html" --scenarios "$scenarios" || status=$?
exit "$status"
