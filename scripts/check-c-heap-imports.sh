#!/usr/bin/env bash
# Fails when a program that runs on our own C heap (heap/c_heap_win.cpp)
# imports a function of the CRT DLL that hands out memory for free (the heap
# functions, the duplicates, the working directory, full path, temporary
# name and environment copies): a block from the DLL's heap freed by ours
# (or the other way round) would end the process.
set -u
[ $# -gt 0 ] || { echo "usage: check-c-heap-imports.sh <exe>..."; exit 2; }
heap_functions='^(malloc|calloc|realloc|free|_msize|_expand|_recalloc|_strdup|_wcsdup|strdup|wcsdup|_mbsdup|_getcwd|_wgetcwd|getcwd|_getdcwd|_wgetdcwd|_fullpath|_wfullpath|_tempnam|_wtempnam|tempnam|_dupenv_s|_wdupenv_s)$'
bad=0
for f in "$@"; do
  [ -f "$f" ] || { echo "missing: $f"; bad=1; continue; }
  # The import table lists each DLL's functions as "hint name" rows after its "DLL Name" line.
  found=$(x86_64-w64-mingw32-objdump -p "$f" |
    awk '/DLL Name:/ { dll = tolower($3) } dll ~ /^(msvcrt|ucrtbase|api-ms-win-crt-heap.*)\.dll$/ && NF == 3 && $1 ~ /^[0-9a-f]+$/ { print $3 }' |
    grep -E "$heap_functions")
  if [ -n "$found" ]; then
    echo "$(basename "$f") imports from the CRT: $(echo $found)"
    bad=1
  fi
done
[ $bad -eq 0 ] && echo "checked $# programs: no CRT heap function imported"
exit $bad
