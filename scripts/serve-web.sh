#!/usr/bin/env bash
# Serves the web build (scripts/build-web.sh build/web/site) on 127.0.0.1 for
# trying it out. Usage: scripts/serve-web.sh [PORT]   (default 8080)
# ORVALE_WEB_SITE names another folder.
set -euo pipefail
cd "$(dirname "$0")/.."
site=${ORVALE_WEB_SITE:-build/web/site}
if [ ! -f "$site/index.html" ]; then
  echo "serve-web: no site in $site: run scripts/build-web.sh $site first" >&2
  exit 1
fi
exec node web/serve.js "$site" "${1:-8080}"
