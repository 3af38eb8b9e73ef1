#!/usr/bin/env bash
# Checks the installation files that the report copies into its html
# folder:
#   check_installation_files.sh DATA_DIR [INSTALLED_DATA_DIR]
# index.js passes node's syntax check and provides, with style.css, every
# name of page_names.txt; the images are GIFs; the user guide has
# the section the status pages link to.  With INSTALLED_DATA_DIR, the files
# there (the copy beside the programs) equal those of DATA_DIR.
# Exits 77 (skipped) when node is not installed.
set -uo pipefail

data=${1:?usage: check_installation_files.sh DATA_DIR [INSTALLED_DATA_DIR]}
installed=${2:-}
here=$(cd "$(dirname "$0")" && pwd)

if ! command -v node >/dev/null 2>&1; then
  echo "SKIPPED: node is not installed (scripts/install-deps installs it)"
  exit 77
fi

failed=0
fail() { echo "FAILED: $*"; failed=1; }

node --check "$data/javascript/index.js" || fail "node --check javascript/index.js"
node "$here/check_page_names.js" "$data" || fail "names of page_names.txt"

# The name check itself reports a missing function and a missing class.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -r "$data/javascript" "$scratch/javascript"
cp "$data/page_names.txt" "$scratch/page_names.txt"
printf 'top no_such_function\nclass no_such_class\n' >>"$scratch/page_names.txt"
out=$(node "$here/check_page_names.js" "$scratch")
if [ $? -ne 1 ] || ! grep -q 'lacks the top no_such_function' <<<"$out" \
     || ! grep -q 'lacks the class no_such_class' <<<"$out"; then
  fail "the name check does not report missing names: $out"
fi

for image in seal.gif editicon.gif; do
  [ "$(head -c 6 "$data/doc/$image")" = "GIF89a" ] || fail "doc/$image is not a GIF"
done
grep -q 'NAME="SaveAndRestoreMessageStatus"' "$data/doc/UserGuide.html" \
  || fail "doc/UserGuide.html has no SaveAndRestoreMessageStatus section"

if [ -n "$installed" ]; then
  for file in javascript/index.js javascript/style.css doc/seal.gif doc/editicon.gif doc/UserGuide.html; do
    cmp -s "$data/$file" "$installed/$file" || fail "$installed/$file differs from $data/$file"
  done
fi

[ $failed -eq 0 ] && echo "installation files: all checks passed"
exit $failed
