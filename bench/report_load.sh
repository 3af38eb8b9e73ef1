#!/usr/bin/env bash
# How fast the HTML report of a large inspection loads in headless Chromium,
# and what choosing a file in its source list costs (CLICKS).
#
#   bash bench/report_load.sh [BUILD_DIR] [WORK_DIR]
#
# Environment:
#   CPU=N             the CPU that node, its server and Chromium are pinned
#                     to with taskset (default: the last one; unpinned when
#                     taskset is missing)
#   REPEAT=N          loads of each page, the fastest kept (default 3)
#   CLICKS=N          files then chosen in the source list, each click's
#                     main-thread time measured (default 0: none)
#   FILES=N           source files of the inspection (default 1600)
#   INSTALLATION=DIR  the installation files measured (javascript/index.js,
#                     style.css, the images; default: data/ of the source
#                     tree), for instance a copy of data/ from an older
#                     commit, to measure before and after
#
# Writes a generated inspection of FILES source files in four partitions
# (Java and Ada, 120 lines and a dozen messages each) and reports it twice
# over a history database, the second time with some files gone and the
# messages changed, as a real history does: a tab strip of three blocks a
# file, a hot-spot table of every file.  Then bench/report_load.js loads
# the report's index.html (see there for the figures).  The report is kept
# in WORK_DIR, so that a second call with the same WORK_DIR measures it
# again without writing it.  Nothing is asserted; needs node, Chromium and
# the npm packages of tests/browser (scripts/install-deps).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
work=${2:-$(mktemp -d /tmp/report_load_XXXXXX)}
files=${FILES:-1600}
installation=$(realpath "${INSTALLATION:-$here/../data}")
# shellcheck source=bench/common.sh
. "$here/common.sh"
bench_setup trindle generate_messages

inspect() {
  local start=$1
  shift
  rm -f "$work"/msgs/*msgs.xml
  "$bin/generate_messages" --out "$work/msgs" --sources "$work/src" --partitions 4 --lines 120 \
    --jar-every 0 --record "Database_Path=$work/db" --record Output_Directory= \
    --record "Auditra_Env_Var_Spelling=$bin/data" --record Unique_Window_Id=000 --record Cutoff_Id= \
    --record Logging_Output=FALSE --record Minimize_Screen_Output=TRUE \
    --record "Start_Time=$start" "$@" >/dev/null
  "$bin/trindle" "$work/msgs" >"$work/run.out" 2>&1 || {
    echo "trindle failed:" >&2
    tail -3 "$work/run.out" >&2
    exit 1
  }
}

if [ ! -f "$work/msgs/html/index.html" ]; then
  rm -rf "$work/msgs" "$work/src" "$work/db"
  mkdir -p "$work/db"
  inspect "2026-12-01 09:00:00" --files "$files" --messages 12 --seed 1
  inspect "2026-12-02 09:00:00" --files $((files - files / 80)) --messages 13 --seed 2 --shift 2
fi
tabs=$work/msgs/html/overview_tabs.html
echo "report: $work/msgs/html ($(grep -c -- '-overview"></A>' "$tabs") files in the tab strip," \
  "overview_tabs.html $(du -k "$tabs" | cut -f1) KB);" \
  "installation: $installation"
"${pin[@]}" node "$here/report_load.js" --report "$work/msgs/html" --installation "$installation" \
  --repeat "${REPEAT:-3}" --clicks "${CLICKS:-0}"
