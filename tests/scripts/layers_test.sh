#!/usr/bin/env bash
# scripts/check-layers.py: it finds an include that runs up a layer in a
# scratch tree, passes the same tree without it, and the tree passes.
set -u -o pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
check="$here/scripts/check-layers.py"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

for folder in platform resources heap text stream channel gateway shell process agent console; do
  mkdir -p "$scratch/$folder"
done
printf '#include "platform/win32.h"\n#include "text/tolv_string.h"\n' > "$scratch/channel/core.h"
printf '#include "channel/core.h"\n' > "$scratch/gateway/handlers.h"
printf '#include "gateway/handlers.h"\n#include "shell/window.h"\n' > "$scratch/process/root.cpp"
printf '#include "channel/core.h"\n' > "$scratch/shell/window.h"
python3 "$check" "$scratch" || fail "a tree whose includes run down is refused"

# Each include that runs up, or across between gateway/ and shell/, is named.
for planted in 'channel/core.h:gateway/handlers.h' 'shell/window.h:gateway/handlers.h' \
               'gateway/handlers.h:shell/window.h' 'channel/core.h:process/root.h' \
               'text/more.h:stream/data_stream.h'; do
  file=${planted%%:*} target=${planted#*:}
  mkdir -p "$scratch/$(dirname "$file")"
  cp "$scratch/$file" "$scratch/$file.kept" 2>/dev/null || : > "$scratch/$file.kept"
  printf '  #include "%s"\n' "$target" >> "$scratch/$file"
  out=$(python3 "$check" "$scratch"); rc=$?
  [ "$rc" -eq 1 ] || fail "$file including $target: exit $rc, not 1"
  grep -q "^$file:[0-9]*: ${file%%/*}/ includes ${target%%/*}/$" <<<"$out" || fail "$file including $target not named: $out"
  mv "$scratch/$file.kept" "$scratch/$file"
done

out=$(python3 "$check" "$here") || fail "the tree: $out"
echo "PASS"
