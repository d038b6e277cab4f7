# Sourced (". tools/wine-env.sh") before Windows programs run under Wine. Makes the Wine prefix
# once (wineboot -i, about ten seconds), keeps one Wine server running for the whole session,
# and starts one program with every standard stream on /dev/null: the first Wine process starts
# services that inherit its streams, and a test that captures output would otherwise wait for
# those services to end. With a warm server each run takes a fraction of a second.
pathmend_repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$pathmend_repo/build-windows-deps/wine-prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1
    # The registry files are written when the server that wineboot started ends.
    wineserver -w
fi
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
unset pathmend_repo
