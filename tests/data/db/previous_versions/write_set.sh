#!/usr/bin/env bash
# Writes one stored set of this folder with the programs of a build:
#   write_set.sh BIN_DIR INPUT SET
# BIN_DIR holds that build's trindle and annotations (and data/); INPUT is
# a folder of inputs/: its message directories m1, m2, ... (or, for
# inputs/example, the bundled example's examples/msgs, msgs2 and msgs3)
# and its sources src/; SET is the folder to write, which takes the DB/ of
# the history that every message directory but the last makes.  A
# Message_Status.xml of INPUT is put into DB/ after the first run, as a
# user's statuses, so that the later runs of that build carry it and write
# it.  The sources are dated 2026-11-01 00:00:00 UTC, as the test dates
# its copies, so that the next run finds the versions the set stores.
# The message files' {{TOP}} is the folder the runs are made in (the
# library is TOP/project.lib and the database TOP/db), {{DATA}} BIN_DIR/data.
# That folder is /tmp/trindle_previous_sets/INPUT, where the test continues
# the set (under the same lock): the ids a run gives new records hang on
# the full names of the files it reads.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repository=$(cd "$here/../../../.." && pwd)
bin=$(cd "$1" && pwd)
input=$here/inputs/$2
set_folder=$3

top=/tmp/trindle_previous_sets/$2
exec 9>"/tmp/trindle_previous_sets_$2.lock"
flock 9
rm -rf "$top"
mkdir -p "$top"
trap 'rm -rf "$top"' EXIT
runs=()
if [ "$2" = example ]; then
  cp -r "$repository/examples" "$top/examples"
  for run in msgs msgs2 msgs3; do
    sed -i -e 's| Database_Path="[^"]*"||' \
           -e "s| Library_File_Name=\"[^\"]*\"| Library_File_Name=\"$top/project.lib\"|" \
           -e "s| Original_Library_File=\"[^\"]*\"| Original_Library_File=\"$top/project.lib\"|" \
           -e "s| Auditra_Env_Var_Spelling=\"[^\"]*\"| Auditra_Env_Var_Spelling=\"$bin/data\" Database_Path=\"$top/db\"|" \
           "$top/examples/$run/msgs.xml"
    runs+=("$top/examples/$run")
  done
  sources=$top/examples/src
else
  cp -r "$input/src" "$top/src"
  for run in "$input"/m*; do
    mkdir -p "$top/$(basename "$run")"
    sed -e "s|{{TOP}}|$top|g" -e "s|{{DATA}}|$bin/data|g" "$run/msgs.xml" \
      >"$top/$(basename "$run")/msgs.xml"
    runs+=("$top/$(basename "$run")")
  done
  sources=$top/src
fi
find "$sources" -type f -exec touch -d '2026-11-01 00:00:00 UTC' {} +

last=$((${#runs[@]} - 1))
for ((i = 0; i < last; i++)); do
  status=0
  (cd "$top" && "$bin/trindle" "${runs[$i]}") >"$top/out" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "write_set.sh: trindle ${runs[$i]} ended $status:" >&2
    tail -n 20 "$top/out" >&2
    exit 1
  fi
  if [ "$i" -eq 0 ] && [ -f "$input/Message_Status.xml" ]; then
    cp "$input/Message_Status.xml" "$top/db/DB/Message_Status.xml"
  fi
done
mkdir -p "$set_folder/DB"
cp "$top"/db/DB/*.xml "$set_folder/DB/"
