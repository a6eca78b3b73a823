#!/usr/bin/env bash
# `make dist`: builds what is shipped for both bitnesses, installs it into
# <dist>/windows/x64/ and <dist>/windows/x86/, and writes one zip and one MSI
# per bitness (TolvGWComms-<version>-windows-<x64|x86>.zip and .msi, version
# from VERSION) and SHA256SUMS into <dist>, then checks them with
# scripts/check-dist.sh. <dist> is dist/ unless TOLV_DIST_DIR names another.
#
# Reproducible: two runs from one commit write the same bytes. Every time in
# the output is SOURCE_DATE_EPOCH (default: the commit's time): the PE
# timestamps (the shipped binaries are linked again with it), the files'
# times in both archives, the MSI's summary times; entries are in a fixed
# order and the MSI's codes are derived, not random (scripts/make-msi.sh).
#
# Signed when TOLV_SIGN_CERT and TOLV_SIGN_KEY name a PEM certificate and its
# key (TOLV_SIGN_PASS: the key's password, if any): every binary is signed
# before it is archived, each MSI after it is built, and SHA256SUMS is
# written last. The signing time is SOURCE_DATE_EPOCH, so signed output is
# reproducible too; no timestamp server is asked.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
version=$(head -n 1 VERSION)
jobs=${JOBS:-$(nproc)}
dist=${TOLV_DIST_DIR:-$root/dist}
mkdir -p "$dist"
dist=$(cd "$dist" && pwd)
binaries=(TolvGWComms.exe gwconsole.exe TolvGatewayAgent.dll)

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || true)
  [ -n "$SOURCE_DATE_EPOCH" ] || SOURCE_DATE_EPOCH=$(stat -c %Y VERSION)
fi
export SOURCE_DATE_EPOCH
# DOS times in zip entries and cabinets are local times: one zone for all.
export TZ=UTC

signing=false
if [ -n "${TOLV_SIGN_CERT:-}" ] || [ -n "${TOLV_SIGN_KEY:-}" ]; then
  [ -f "${TOLV_SIGN_CERT:-}" ] && [ -f "${TOLV_SIGN_KEY:-}" ] ||
    { echo "dist: TOLV_SIGN_CERT and TOLV_SIGN_KEY must both name files" >&2; exit 2; }
  signing=true
fi
sign() {  # file: signed in place
  local pass=()
  [ -n "${TOLV_SIGN_PASS:-}" ] && pass=(-pass "$TOLV_SIGN_PASS")
  osslsigncode sign -certs "$TOLV_SIGN_CERT" -key "$TOLV_SIGN_KEY" "${pass[@]}" -h sha256 \
    -n "Tolv Gateway Comms $version" -time "$SOURCE_DATE_EPOCH" -in "$1" -out "$1.signed" >/dev/null
  mv "$1.signed" "$1"
}

scripts/install-deps.sh
for preset in windows windows-x86; do
  bits=x64
  [ "$preset" = windows-x86 ] && bits=x86
  cmake --preset "$preset" >/dev/null
  # Linked again, so that their PE timestamps are the release's.
  xargs rm -f <"build/$preset/shipped-binaries.txt"
  cmake --build --preset "$preset" -j "$jobs" --target "${binaries[@]%.*}" >/dev/null
  # A file left from an older install must not reach the archive.
  rm -rf "$dist/windows/$bits"
  # Shipped without debug information.
  cmake --install "build/$preset" --strip --prefix "$dist/windows/$bits" >/dev/null
  if $signing; then
    for binary in "${binaries[@]}"; do sign "$dist/windows/$bits/$binary"; done
  fi
  find "$dist/windows/$bits" -type d -exec chmod 755 {} + -o -type f -exec chmod 644 {} +
  find "$dist/windows/$bits" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
done

rm -f "$dist"/TolvGWComms-*-windows-*.zip "$dist"/TolvGWComms-*-windows-*.msi "$dist/SHA256SUMS"
# One folder per archive, its entries in a fixed order.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
released=()
for bits in x64 x86; do
  name=TolvGWComms-$version-windows-$bits
  cp -a "$dist/windows/$bits" "$work/$name"
  (cd "$work" && find "$name" -type f | LC_ALL=C sort | zip -q -X -D "$dist/$name.zip" -@)
  scripts/make-msi.sh "$dist/windows/$bits" "$bits" "$dist/$name.msi"
  $signing && sign "$dist/$name.msi"
  released+=("$name.zip" "$name.msi")
done
(cd "$dist" && sha256sum "${released[@]}" >SHA256SUMS)
scripts/check-dist.sh "$dist"
