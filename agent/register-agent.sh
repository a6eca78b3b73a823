#!/usr/bin/env bash
# Registers TolvGatewayAgent.dll of either bitness in the checkout's Wine
# prefix: `register-agent.sh <path/to/TolvGatewayAgent.dll> [/u]`.
#
# An x64 DLL registers its classes in the 64-bit registry view
# (HKCR\CLSID), an x86 one in the 32-bit view (HKCR\WOW6432Node\CLSID); the
# ProgID keys are shared by both views, and a DLL that is unregistered leaves
# them to the other bitness's build while that is registered. Both builds can
# so be registered side by side, each for the process of its own bitness.
# regsvr32 starts the tool of the DLL's bitness itself; afterwards the view
# that the DLL's bitness means is read back, so a registration that landed
# elsewhere fails here rather than in the process.
#
# regsvr32 stores the path Windows sees (Z:\...), which the DLL itself
# reports from GetModuleFileNameW; it needs an absolute path to find the file.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# Without a display our scripts run Wine in a prefix of its own, where the
# registration would be lost to the programs that need it: take one.
[ -n "${DISPLAY:-}" ] || exec "$here/../scripts/with-display.sh" "$0" "$@"
. "$here/../scripts/wine-env.sh"
tolv_wine_ready
[ $# -ge 1 ] || { echo "usage: register-agent.sh <dll> [/u]"; exit 2; }
dll=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
[ -f "$dll" ] || { echo "no such file: $dll"; exit 2; }
shift
unregister=false
[ "${1:-}" = /u ] && unregister=true

# The machine field of the PE header says the DLL's bitness.
pe_offset=$(od -An -t u4 -j 60 -N 4 "$dll" 2>/dev/null | tr -d ' ')
machine=$(od -An -t x2 -j $((pe_offset + 4)) -N 2 "$dll" 2>/dev/null | tr -d ' ')
case "$machine" in
  8664) view=64 ;;
  14c|014c) view=32 ;;
  *) echo "$dll: not an x64 or x86 DLL (PE machine 0x$machine)"; exit 2 ;;
esac

winpath=$(wine winepath -w "$dll" 2>/dev/null | tr -d '\r')
"$here/../scripts/wine-run.sh" regsvr32 /s "$@" "$winpath"
rc=$?
if [ $rc -ne 0 ]; then
  echo "regsvr32 $* $winpath failed with exit code $rc ($view-bit registry view)"
  exit $rc
fi

# FindClientsQuery's CLSID stands for the three classes, which are written together.
key='HKCR\CLSID\{ED5B94A8-994B-48A1-8036-EB3C59ACB8AB}\InprocServer32'
registered=$("$here/../scripts/wine-run.sh" reg query "$key" /ve /reg:$view 2>/dev/null |
             sed -n 's/^ *(Default) *REG_SZ *//p')
if $unregister; then
  [ -z "$registered" ] || { echo "regsvr32 /u $winpath: the $view-bit registry view still names $registered"; exit 1; }
  echo "regsvr32 /u $winpath: ok, gone from the $view-bit registry view"
else
  [ "$registered" = "$winpath" ] ||
    { echo "regsvr32 $winpath: the $view-bit registry view names '${registered}' instead"; exit 1; }
  echo "regsvr32 $winpath: ok, in the $view-bit registry view"
fi
