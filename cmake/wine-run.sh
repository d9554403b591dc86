#!/bin/sh
# Runs a Windows program under Wine, for the tests of the Windows build: Wine's
# own messages off, and its prefix (WINEPREFIX, else ~/.wine) made once,
# under a lock, before the first program runs in it.
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
WINEPREFIX="${WINEPREFIX:-$HOME/.wine}"
export WINEPREFIX
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  flock "$WINEPREFIX.lock" sh -c '[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1'
fi
exec wine "$@"
