#!/usr/bin/env bash
# Fails when a shipped .exe or .dll imports a DLL that a bare Windows lacks
# (MinGW runtime DLLs such as libstdc++-6.dll or libwinpthread-1.dll).
set -u
[ $# -gt 0 ] || { echo "usage: check-imports.sh <dir>..."; exit 2; }
allowed='^(kernel32|user32|gdi32|advapi32|ole32|oleaut32|shell32|comctl32|comdlg32|msvcrt|ucrtbase|psapi|rpcrt4|shlwapi|uxtheme|version|ws2_32|bcrypt|ntdll|api-ms-win-.*)\.dll$'
# Not ours: Wine prefixes (drive_c) and CMake's compiler probes
# (CMakeFiles/*/a.exe, linked without our flags; the i686 one imports
# libgcc_s_dw2-1.dll).
mapfile -t files < <(find "$@" -type f \( -iname '*.exe' -o -iname '*.dll' \) \
  -not -path '*/wine/*' -not -path '*/drive_c/*' -not -path '*/CMakeFiles/*' 2>/dev/null)
[ ${#files[@]} -gt 0 ] || { echo "no binaries under $*"; exit 1; }
bad=0
for f in "${files[@]}"; do
  while read -r dll; do
    if ! printf '%s\n' "$dll" | tr 'A-Z' 'a-z' | grep -Eq "$allowed"; then
      echo "$(basename "$f") imports $dll"
      bad=1
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$f" | sed -n 's/^\s*DLL Name: //p')
done
[ $bad -eq 0 ] && echo "checked ${#files[@]} binaries: only system DLLs imported"
exit $bad
