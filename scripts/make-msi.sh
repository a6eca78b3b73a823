#!/usr/bin/env bash
# One MSI from a staged release folder: `make-msi.sh <folder> <x64|x86> <out.msi>`.
# The package holds exactly the folder's files (packaging/msi/TolvGWComms.wxs)
# and the agent's COM registration generated from its class table
# (packaging/msi/agent_registry.py). Built reproducibly: the ProductCode is
# fixed per version and bitness, the package code is derived from the version
# and the package's inputs, and the summary's times are SOURCE_DATE_EPOCH
# (the cabinet's file times are the staged files' own, fixed by dist.sh).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[ $# -eq 3 ] || { echo "usage: make-msi.sh <folder> <x64|x86> <out.msi>" >&2; exit 2; }
stage=$(cd "$1" && pwd)
bits=$2
out=$3
case "$bits" in x64|x86) ;; *) echo "make-msi.sh: bitness must be x64 or x86" >&2; exit 2 ;; esac
version=$(head -n 1 "$root/VERSION")
epoch=${SOURCE_DATE_EPOCH:?make-msi.sh needs SOURCE_DATE_EPOCH}
# Debian's Python, which has python3-olefile.
python=/usr/bin/python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/packaging/msi/TolvGWComms.wxs" "$work/"
ln -s "$stage" "$work/stage"
"$python" "$root/packaging/msi/agent_registry.py" wxi "$root" "$work/agent-registry.wxi" "$bits"

# Name-based (version 5) UUIDs: the same text gives the same code on every machine.
uuid_of() { "$python" -c 'import sys, uuid; print(str(uuid.uuid5(uuid.NAMESPACE_URL, sys.argv[1])).upper())' "$1"; }
product_code=$(uuid_of "tolv-gateway-comms:product:$version:$bits")
inputs=$(cd "$work" && { sha256sum TolvGWComms.wxs agent-registry.wxi; cd stage && find . -type f | LC_ALL=C sort | xargs sha256sum; } | sha256sum | cut -d' ' -f1)
package_code=$(uuid_of "tolv-gateway-comms:package:$version:$bits:$inputs")

(cd "$work" && wixl -a "$bits" -D Version="$version" -D Bits="$bits" -D ProductCode="$product_code" \
   -o package.msi TolvGWComms.wxs)
# Setting the package code rewrites the subject, author and template too:
# the template (platform and language) stays the one wixl wrote.
template=$(msiinfo suminfo "$work/package.msi" | sed -n 's/^Template: //p')
[ -n "$template" ] || { echo "make-msi.sh: wixl wrote no template" >&2; exit 1; }
msibuild "$work/package.msi" -s "Tolv Gateway Comms $version for Windows $bits" Tolv "$template" "{$package_code}"
"$python" "$root/packaging/msi/summary_times.py" "$work/package.msi" "$epoch"
mv "$work/package.msi" "$out"
