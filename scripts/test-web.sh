#!/usr/bin/env bash
# The web build's tests in a real browser (web/test/browser_test.js):
# builds the site (scripts/build-web.sh), installs puppeteer-core from npm
# into build/web-node and drives Debian's Chromium, headless, through both
# pages. Screenshots and the measured budgets go to build/web-test.
# Skips, saying why, where emscripten, Chromium, puppeteer-core or the
# airport database cannot be installed. ORVALE_CHROMIUM names another Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."

puppeteer=puppeteer-core@23.11.1  # the newest line that runs on Node 20's engines
site=build/web/site
artifacts=build/web-test

# ORVALE_JUNIT names a JUnit file for the results (scripts/test.sh's total);
# a skip is written there as one skipped case with its reason.
skip() {
  echo "test-web: skipped: $*" >&2
  if [ -n "${ORVALE_JUNIT:-}" ]; then
    printf '<testsuite name="browser">\n<testcase name="browser tests" status="notrun">\n<skipped message="%s"/>\n</testcase>\n</testsuite>\n' \
      "$(printf '%s' "$*" | sed 's/&/\&amp;/g; s/</\&lt;/g; s/"/\&quot;/g')" >"$ORVALE_JUNIT"
  fi
  exit 0
}

scripts/install-deps.sh --web || skip "emscripten or Node.js cannot be installed"
scripts/install-deps.sh --browser || skip "Chromium cannot be installed"
chromium=${ORVALE_CHROMIUM:-$(command -v chromium || true)}
[ -n "$chromium" ] || skip "no chromium on the PATH"
if [ ! -d build/web-node/node_modules/puppeteer-core ]; then
  mkdir -p build/web-node
  npm install --prefix build/web-node --no-save --no-audit --no-fund --loglevel=error "$puppeteer" >&2 ||
    skip "npm cannot install $puppeteer"
fi

# tavo's page starts on airport files made from the demo's database.
scripts/fetch-airports.sh build/airports >/dev/null || skip "the airport database cannot be fetched"

scripts/build-web.sh "$site"
# The native runs that the pages are compared with.
cmake --build build/release --target screenshot
rm -rf "$artifacts"
NODE_PATH=$PWD/build/web-node/node_modules ORVALE_CHROMIUM=$chromium \
  ORVALE_SCREENSHOT=$PWD/build/release/tools/screenshot/screenshot \
  node web/test/browser_test.js "$site" "$artifacts"
