#!/usr/bin/env bash
# `make dist`: builds what is shipped for both bitnesses, installs it into
# dist/windows/x64/ and dist/windows/x86/, and writes one zip per bitness
# (TolvGWComms-<version>-windows-<x64|x86>.zip, version from VERSION) and
# SHA256SUMS into dist/, then checks them with scripts/check-dist.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
version=$(head -n 1 VERSION)
jobs=${JOBS:-$(nproc)}
shipped=(TolvGWComms gwconsole TolvGatewayAgent)

scripts/install-deps.sh
for preset in windows windows-x86; do
  bits=x64
  [ "$preset" = windows-x86 ] && bits=x86
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" --target "${shipped[@]}" >/dev/null
  # A file left from an older install must not reach the archive.
  rm -rf "dist/windows/$bits"
  # Shipped without debug information.
  cmake --install "build/$preset" --strip >/dev/null
done

rm -f dist/TolvGWComms-*-windows-*.zip dist/SHA256SUMS
# One folder per archive, its entries in a fixed order.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
archives=()
for bits in x64 x86; do
  name=TolvGWComms-$version-windows-$bits
  cp -r "dist/windows/$bits" "$work/$name"
  (cd "$work" && find "$name" -type f | LC_ALL=C sort | zip -q -X -D "$root/dist/$name.zip" -@)
  archives+=("$name.zip")
done
(cd dist && sha256sum "${archives[@]}" >SHA256SUMS)
scripts/check-dist.sh dist
