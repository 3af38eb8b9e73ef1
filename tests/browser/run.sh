#!/usr/bin/env bash
# Runs check_report.js (arguments passed on) when node, Chromium and the
# browser test's npm packages are installed; exits 77 (skipped) with the
# reason otherwise.  scripts/install-deps installs all three.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
chromium=${CHROMIUM_PATH:-/usr/bin/chromium}

if ! command -v node >/dev/null 2>&1; then
  echo "SKIPPED: node is not installed (scripts/install-deps installs it)"
  exit 77
fi
if [ ! -x "$chromium" ]; then
  echo "SKIPPED: no Chromium at $chromium (scripts/install-deps installs Debian's chromium; CHROMIUM_PATH names another)"
  exit 77
fi
if [ ! -d "$here/node_modules/puppeteer-core" ]; then
  echo "SKIPPED: puppeteer-core is not installed in $here (scripts/install-deps runs npm ci there)"
  exit 77
fi
exec node "$here/check_report.js" "$@"
