# Sourced by the scripts that run Windows programs: one private Wine prefix and
# one server socket folder per checkout, so every process of a run sees the
# same wineserver (mutexes, windows, COM registry).
tolv_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export TOLV_WINE_ROOT=${TOLV_WINE_ROOT:-$tolv_root/build/wine}
# A program without a display never joins the shared server. The first
# top-level window of a wineserver starts its desktop with the display of the
# program that asked for it; started without one, no later program of that
# server can make a window until the server ends. Such programs get a prefix
# and a server of their own (made once, like the shared one).
if [ -z "${DISPLAY:-}" ] && [ "$TOLV_WINE_ROOT" = "$tolv_root/build/wine" ]; then
  export TOLV_WINE_ROOT=$tolv_root/build/wine-nodisplay
fi
export WINEPREFIX=$TOLV_WINE_ROOT/prefix
export TMPDIR=$TOLV_WINE_ROOT/tmp
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe,winemenubuilder.exe=d"
export WINEARCH=win64
mkdir -p "$TMPDIR"

# Whether the prefix can start programs. Once the 32-bit Wine is installed,
# `wine` starts the 32-bit loader, and a prefix made before that has an empty
# syswow64: every program then fails ("could not load kernel32.dll", status
# c0000135, exit 53). The file test is the cheap answer; a real start decides.
tolv_wine_prefix_starts() {
  [ -f "$WINEPREFIX/.tolv-ready" ] || return 1
  [ -x /usr/lib/wine/wine ] || return 0  # no 32-bit loader: 64-bit programs only
  [ -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ] && return 0
  wine cmd /c exit 0 </dev/null >/dev/null 2>&1
}

# Creates the prefix once (under a lock, so parallel tests do not race; no
# Wine process may inherit the lock's descriptor, or it holds the lock),
# makes it again when it cannot start a program, and keeps a wineserver alive
# with its standard streams detached: a server that inherits a test's output
# pipe makes CTest wait for the server's lifetime.
tolv_wine_ready() {
  (
    flock 9
    if [ -f "$WINEPREFIX/.tolv-ready" ] && ! tolv_wine_prefix_starts 9>&-; then
      echo "wine-env: $WINEPREFIX cannot start a program (made before the 32-bit Wine was installed?); making it again" >&2
      wineserver -k 9>&- 2>/dev/null
      wineserver -w 9>&- 2>/dev/null
      rm -rf "$WINEPREFIX"
    fi
    if [ ! -f "$WINEPREFIX/.tolv-ready" ]; then
      mkdir -p "$WINEPREFIX"
      wine wineboot -i </dev/null >/dev/null 2>&1 9>&-
      wineserver -w 9>&-
      touch "$WINEPREFIX/.tolv-ready"
    fi
    # A wineserver keeps the display it first served: one started without a
    # display, or under an Xvfb that is gone, cannot give a later program its
    # window. A program with a display ends a server started under another
    # one (the Xvfb's auth file tells two of the same number apart); one
    # without a display uses whatever server there is. `wineserver -p60`
    # succeeds only when it starts a server: then its display is noted.
    local display="${DISPLAY:-none} ${XAUTHORITY:-}"
    if [ -n "${DISPLAY:-}" ] && [ "$(cat "$TOLV_WINE_ROOT/.server-display" 2>/dev/null)" != "$display" ]; then
      wineserver -k </dev/null >/dev/null 2>&1 9>&- || true
      wineserver -w 9>&-
    fi
    if wineserver -p60 </dev/null >/dev/null 2>&1 9>&-; then
      echo "$display" >"$TOLV_WINE_ROOT/.server-display"
    fi
  ) 9>"$TOLV_WINE_ROOT/.lock"
}
