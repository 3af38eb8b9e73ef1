#!/usr/bin/env bash
# Writes the report of the bundled example as scripts/run-example does and
# checks it in headless Chromium:
#   example_report.sh --trindle TRINDLE --installation DATA_DIR --examples DIR
# The three inspections of examples/ are reported in a row over a history
# database, without -dbg-diff; their records give the window id "w7q" and
# ask for the annotation report.  check_report.js then serves the html
# folder of the last run on 127.0.0.1 and runs the scenarios of
# scenarios/example_report.js.  The records show the Race Conditions and
# Class List buttons, whose pages the analyzer did not write here, as in
# most inspections.  Exits 77 (skipped) or, in CI, fails when
# check_report.js cannot run here (run.sh says why).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

trindle='' installation='' examples=''
while [ $# -gt 0 ]; do
  case "$1" in
    --trindle) trindle=$2 ;;
    --installation) installation=$2 ;;
    --examples) examples=$2 ;;
    *) echo "example_report.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
  shift 2
done
if [ -z "$trindle" ] || [ -z "$installation" ] || [ -z "$examples" ]; then
  echo "usage: example_report.sh --trindle PROGRAM --installation DATA_DIR --examples DIR" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/example-report-XXXXXX")
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
cp -r "$examples" "$work/examples"

# As scripts/run-example: the records name the installation files, a
# history database and a library at the top of the copy.  The preconditions
# that the messages check lie in a file dropped after the first run, whose
# only page is its summary.
for dir in msgs msgs2 msgs3; do
  sed -i -e 's| Database_Path="[^"]*"||' \
         -e "s| Library_File_Name=\"[^\"]*\"| Library_File_Name=\"$work/project.lib\"|" \
         -e "s| Original_Library_File=\"[^\"]*\"| Original_Library_File=\"$work/project.lib\"|" \
         -e "s| Auditra_Env_Var_Spelling=\"[^\"]*\"| Auditra_Env_Var_Spelling=\"$installation\" Database_Path=\"$work/db\"|" \
         -e 's| Minimize_Screen_Output="[^"]*"| Minimize_Screen_Output="TRUE"|' \
         "$work/examples/$dir/msgs.xml"
done
cd "$work"
for dir in msgs msgs2 msgs3; do
  status=0
  "$trindle" "$work/examples/$dir" >/dev/null || status=$?
  if [ "$status" -ne 0 ]; then
    echo "trindle examples/$dir ended with status $status" >&2
    exit 1
  fi
done

html=$work/examples/msgs3/html
status=0
bash "$here/run.sh" --report "$html" --scenarios example_report || status=$?
exit "$status"
