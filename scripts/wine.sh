#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors
# Runs Windows programs of the cross build under wine64, in a wine prefix of
# the build tree.
#
#   wine.sh PREFIX start           create the prefix if needed, then start a
#                                  persistent wine server and wine's services
#   wine.sh PREFIX stop            stop that server and the services
#   wine.sh PREFIX run PROGRAM...  run a Windows program (the test emulator)
#
# The services are started with their output on /dev/null: started by a test
# instead, they would inherit CTest's output pipe and keep it open, so that
# CTest would wait for them forever.
set -eu

wine_dir=/usr/lib/wine
[ $# -ge 2 ] || { echo "usage: $0 PREFIX start|stop|run PROGRAM [ARGS...]" >&2; exit 2; }
WINEPREFIX=$1
action=$2
shift 2
export WINEPREFIX WINEDEBUG=-all WINEARCH=win64
# No display: wine must not try to open a window or ask for one.
unset DISPLAY WAYLAND_DISPLAY
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="

case "$action" in
start)
    mkdir -p "$(dirname "$WINEPREFIX")"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "wine.sh: creating the wine prefix $WINEPREFIX"
        "$wine_dir/wine64" wineboot --init </dev/null >/dev/null 2>&1
        # The registry is written when the server exits.
        "$wine_dir/wineserver" -w
    fi
    "$wine_dir/wineserver" -p </dev/null >/dev/null 2>&1 || true
    "$wine_dir/wine64" cmd /c exit </dev/null >/dev/null 2>&1
    ;;
stop)
    "$wine_dir/wineserver" -k </dev/null >/dev/null 2>&1 || true
    ;;
run)
    exec "$wine_dir/wine64" "$@"
    ;;
*)
    echo "wine.sh: unknown action $action" >&2
    exit 2
    ;;
esac
