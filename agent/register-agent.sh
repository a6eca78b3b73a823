#!/usr/bin/env bash
# Registers TolvGatewayAgent.dll in the checkout's Wine prefix:
# `register-agent.sh <path/to/TolvGatewayAgent.dll> [/u]`.
# regsvr32 stores the path Windows sees (Z:\...), which the DLL itself
# reports from GetModuleFileNameW; it needs an absolute path to find the file.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../scripts/wine-env.sh"
tolv_wine_ready
[ $# -ge 1 ] || { echo "usage: register-agent.sh <dll> [/u]"; exit 2; }
dll=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
[ -f "$dll" ] || { echo "no such file: $dll"; exit 2; }
winpath=$(wine winepath -w "$dll" 2>/dev/null | tr -d '\r')
shift
"$here/../scripts/wine-run.sh" regsvr32 /s "$@" "$winpath"
rc=$?
[ $rc -eq 0 ] && echo "regsvr32 $* $winpath: ok" || echo "regsvr32 $* $winpath failed with exit code $rc"
exit $rc
