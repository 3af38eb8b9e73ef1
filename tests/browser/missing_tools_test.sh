#!/usr/bin/env bash
# run.sh without node, without Chromium and without the npm packages: each
# is a skip (77) on a developer's machine and a failure (1) in CI
# (CI=true), so that a summary of a CI run never counts the browser tests
# as passed when they did not run.
#   missing_tools_test.sh RUN_SH
set -uo pipefail
run_sh=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/missing-tools-XXXXXX")
trap 'rm -rf "$work"' EXIT

# A PATH with what run.sh needs besides node.
mkdir -p "$work/bin"
ln -s "$(command -v dirname)" "$work/bin/dirname"
# A copy of run.sh beside no node_modules folder.
mkdir -p "$work/bare"
cp "$run_sh" "$work/bare/run.sh"
# A stand-in Chromium for the case where only the npm packages lack.
printf '#!/bin/sh\nexit 0\n' >"$work/chromium"
chmod +x "$work/chromium"

failures=0
# what, CI value, expected status, expected word, command...
check() {
  local what=$1 ci=$2 expected=$3 word=$4
  shift 4
  local out status
  out=$(env -u CI ${ci:+CI=$ci} "$@" 2>&1)
  status=$?
  if [ "$status" -ne "$expected" ] || [[ "$out" != "$word:"* ]]; then
    echo "FAIL: $what with CI='$ci': status $status (expected $expected), said: $out"
    failures=$((failures + 1))
  else
    echo "ok: $what with CI='$ci': $out"
  fi
}

for ci in '' false true; do
  if [ "$ci" = true ]; then expected=1 word=FAILED; else expected=77 word=SKIPPED; fi
  check "no node" "$ci" "$expected" "$word" env PATH="$work/bin" /bin/bash "$run_sh" --report "$work"
  if command -v node >/dev/null 2>&1; then
    check "no Chromium" "$ci" "$expected" "$word" env CHROMIUM_PATH="$work/none" bash "$run_sh" --report "$work"
    check "no npm packages" "$ci" "$expected" "$word" env CHROMIUM_PATH="$work/chromium" bash "$work/bare/run.sh" --report "$work"
  fi
done
exit $((failures > 0))
