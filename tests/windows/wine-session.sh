# shellcheck shell=bash
# Sourced by the Windows checks: a private Xvfb display and a throwaway 64-bit Wine prefix.
#   wine_session_start      sets DISPLAY, WINEPREFIX, WINEDEBUG; WINE_SESSION_DIR is scratch space
#   wine_run <timeout> ...  runs a Windows program; a hang ends it instead of the whole test run
#   wine_session_stop       ends that prefix's wineserver and the display, removes the folder
#   wine_path <unix path>   the same file as a Windows path (drive Z: is the Unix root)
# Call wine_session_stop from an EXIT trap: it only touches what wine_session_start made.

WINE_SESSION_DIR=""
WINE_SESSION_XVFB_PID=""

wine_session_start() {
    WINE_SESSION_DIR=$(mktemp -d "${TMPDIR:-/tmp}/vrk-wine.XXXXXX")
    export WINEPREFIX="$WINE_SESSION_DIR/prefix"
    export WINEARCH=win64
    export WINEDEBUG=-all
    # No Mono or Gecko (their installers would wait for a click on the invisible display) and no
    # desktop menu entries written into the home folder.
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

    # Xvfb chooses a free display number and writes it once it accepts connections.
    local displayfile="$WINE_SESSION_DIR/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$displayfile" \
        >"$WINE_SESSION_DIR/xvfb.log" 2>&1 &
    WINE_SESSION_XVFB_PID=$!
    local i
    for ((i = 0; i < 200; i++)); do
        [[ -s "$displayfile" ]] && break
        kill -0 "$WINE_SESSION_XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    if [[ ! -s "$displayfile" ]]; then
        echo "wine-session: Xvfb did not start:" >&2
        cat "$WINE_SESSION_DIR/xvfb.log" >&2
        return 1
    fi
    DISPLAY=":$(tr -d '[:space:]' <"$displayfile")"
    export DISPLAY

    if ! timeout 300 wineboot --init >"$WINE_SESSION_DIR/wineboot.log" 2>&1; then
        echo "wine-session: wineboot --init failed:" >&2
        cat "$WINE_SESSION_DIR/wineboot.log" >&2
        return 1
    fi
    # wineboot returns while the prefix's services are still settling; wait for them.
    timeout 120 wineserver -w || true
}

wine_run() {
    local limit=$1
    shift
    timeout --kill-after=10 "$limit" wine "$@"
}

wine_path() {
    local p
    p=$(realpath -m "$1")
    printf 'Z:%s' "${p//\//\\}"
}

wine_session_stop() {
    if [[ -n "${WINEPREFIX:-}" && -d "${WINEPREFIX:-}" ]]; then
        wineserver -k >/dev/null 2>&1 || true
    fi
    if [[ -n "$WINE_SESSION_XVFB_PID" ]]; then
        kill "$WINE_SESSION_XVFB_PID" 2>/dev/null || true
        wait "$WINE_SESSION_XVFB_PID" 2>/dev/null || true
        WINE_SESSION_XVFB_PID=""
    fi
    if [[ -n "$WINE_SESSION_DIR" ]]; then
        rm -rf "$WINE_SESSION_DIR"
        WINE_SESSION_DIR=""
    fi
}
