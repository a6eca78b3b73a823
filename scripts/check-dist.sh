#!/usr/bin/env bash
# Checks what `make dist` wrote into a folder: `check-dist.sh <dir>`.
# Both archives of the version in VERSION and SHA256SUMS naming exactly them,
# with matching sums; each archive holds exactly the operator's files under
# one folder; its binaries are of its bitness (x86 programs large-address-
# aware), carry this version and import only system DLLs; its text is the
# one for its bitness. Prints every fault found; exit 1 if any.
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[ $# -eq 1 ] || { echo "usage: check-dist.sh <dir>"; exit 2; }
dir=$(cd "$1" && pwd) || exit 2
version=$(head -n 1 "$root/VERSION")
faults=0
fault() { echo "check-dist: $*"; faults=$((faults + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

expected_sums=$(printf '%s\n' "TolvGWComms-$version-windows-x64.zip" "TolvGWComms-$version-windows-x86.zip")
if [ ! -f "$dir/SHA256SUMS" ]; then
  fault "no SHA256SUMS"
else
  listed=$(sed 's/^[0-9a-f]\{64\}  //' "$dir/SHA256SUMS" | LC_ALL=C sort)
  [ "$listed" = "$expected_sums" ] || fault "SHA256SUMS names $(echo $listed), expected $(echo $expected_sums)"
  (cd "$dir" && sha256sum --check --strict --quiet SHA256SUMS >/dev/null 2>&1) || fault "a checksum in SHA256SUMS does not match"
fi
others=$(cd "$dir" && ls TolvGWComms-*.zip 2>/dev/null | grep -vxF "$expected_sums")
[ -z "$others" ] || fault "archives of another version beside these: $(echo $others)"

for bits in x64 x86; do
  name=TolvGWComms-$version-windows-$bits
  zip=$dir/$name.zip
  [ -f "$zip" ] || { fault "no $name.zip"; continue; }
  expected=$(printf "$name/%s\n" INSTALL.txt TolvGWComms.exe TolvGatewayAgent.dll gwconsole.exe sample-directory.txt | LC_ALL=C sort)
  entries=$(unzip -Z1 "$zip" 2>/dev/null | LC_ALL=C sort)
  [ "$entries" = "$expected" ] || fault "$name.zip holds $(echo $entries), expected $(echo $expected)"
  unzip -q "$zip" -d "$work/$bits" 2>/dev/null || { fault "$name.zip does not unpack"; continue; }
  folder=$work/$bits/$name

  format=pei-x86-64
  [ $bits = x86 ] && format=pei-i386
  for binary in TolvGWComms.exe gwconsole.exe TolvGatewayAgent.dll; do
    file=$folder/$binary
    [ -f "$file" ] || continue
    got=$(x86_64-w64-mingw32-objdump -f "$file" 2>/dev/null | sed -n 's/.*file format //p')
    [ "$got" = "$format" ] || fault "$name: $binary is ${got:-no PE file}, expected $format"
    if [ $bits = x86 ] && [ "${binary##*.}" = exe ]; then
      x86_64-w64-mingw32-objdump -p "$file" | grep -q 'large address aware' ||
        fault "$name: $binary is not large-address-aware"
    fi
    strings -el "$file" | grep -qxF "$version.0" || fault "$name: $binary carries no version $version.0"
  done
  if [ -d "$folder" ]; then
    imports=$("$root/scripts/check-imports.sh" "$folder") || fault "$name: $imports"
  fi
  if [ -f "$folder/sample-directory.txt" ]; then
    cmp -s "$folder/sample-directory.txt" "$root/agent/sample-directory.txt" ||
      fault "$name: sample-directory.txt is not the agent's data file"
  fi
  if [ -f "$folder/INSTALL.txt" ]; then
    grep -q "for Windows $bits " "$folder/INSTALL.txt" || fault "$name: INSTALL.txt is not the $bits text"
    grep -q 'gwconsole check-agent' "$folder/INSTALL.txt" || fault "$name: INSTALL.txt does not say how to check the agent"
  fi
done

[ $faults -eq 0 ] || exit 1
echo "check-dist: both archives of $version: contents, bitness, version, imports and SHA256SUMS as expected"
