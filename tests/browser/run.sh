#!/usr/bin/env bash
# Runs check_report.js (arguments passed on) when node, Chromium and the
# browser test's npm packages are installed.  scripts/install-deps installs
# all three.  When one is missing it says which and exits 77 (skipped), or,
# in CI (CI=true), exits 1: there a skipped browser test would pass unseen.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
chromium=${CHROMIUM_PATH:-/usr/bin/chromium}

missing() {
  if [ "${CI:-}" = true ]; then
    echo "FAILED: $1 (CI=true: the browser test must run)"
    exit 1
  fi
  echo "SKIPPED: $1"
  exit 77
}

if ! command -v node >/dev/null 2>&1; then
  missing "node is not installed (scripts/install-deps installs it)"
fi
if [ ! -x "$chromium" ]; then
  missing "no Chromium at $chromium (scripts/install-deps installs Debian's chromium; CHROMIUM_PATH names another)"
fi
if [ ! -d "$here/node_modules/puppeteer-core" ]; then
  missing "puppeteer-core is not installed in $here (scripts/install-deps runs npm ci there)"
fi
exec node "$here/check_report.js" "$@"
