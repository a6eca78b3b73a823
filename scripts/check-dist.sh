#!/usr/bin/env bash
# Checks what `make dist` wrote into a folder: `check-dist.sh <dir>`.
# Both archives and both MSIs of the version in VERSION and SHA256SUMS naming
# exactly them, with matching sums; each archive holds exactly the operator's
# files under one folder; its binaries are of its bitness (x86 programs
# large-address-aware), carry this version and import only system DLLs; its
# text is the one for its bitness. Each MSI is for its platform and this
# version and holds the same files as the zip, byte for byte; both MSIs
# share the component of the ProgID keys (one GUID, the same rows) and
# register the agent's classes as packaging/msi/agent_registry.py derives
# them. Prints every fault found; exit 1 if any.
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[ $# -eq 1 ] || { echo "usage: check-dist.sh <dir>"; exit 2; }
dir=$(cd "$1" && pwd) || exit 2
version=$(head -n 1 "$root/VERSION")
faults=0
fault() { echo "check-dist: $*"; faults=$((faults + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shipped_files="INSTALL.txt TolvGWComms.exe TolvGatewayAgent.dll example-script.txt gwconsole.exe sample-directory.txt"

expected_sums=$(printf "TolvGWComms-$version-windows-%s\n" x64.msi x64.zip x86.msi x86.zip)
if [ ! -f "$dir/SHA256SUMS" ]; then
  fault "no SHA256SUMS"
else
  listed=$(sed 's/^[0-9a-f]\{64\}  //' "$dir/SHA256SUMS" | LC_ALL=C sort)
  [ "$listed" = "$expected_sums" ] || fault "SHA256SUMS names $(echo $listed), expected $(echo $expected_sums)"
  (cd "$dir" && sha256sum --check --strict --quiet SHA256SUMS >/dev/null 2>&1) || fault "a checksum in SHA256SUMS does not match"
fi
others=$(cd "$dir" && ls TolvGWComms-*.zip TolvGWComms-*.msi 2>/dev/null | grep -vxF "$expected_sums")
[ -z "$others" ] || fault "archives of another version beside these: $(echo $others)"

for bits in x64 x86; do
  name=TolvGWComms-$version-windows-$bits
  zip=$dir/$name.zip
  [ -f "$zip" ] || { fault "no $name.zip"; continue; }
  expected=$(printf "$name/%s\n" $shipped_files | LC_ALL=C sort)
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


# The MSIs: platform, version, files as in the zip, the agent's registration.
msi_table() { msiinfo export "$1" "$2" 2>/dev/null | tr -d '\r' | tail -n +4; }
expected_rows=$(/usr/bin/python3 "$root/packaging/msi/agent_registry.py" rows "$root" |
                sed 's/^[a-z]*|//' | LC_ALL=C sort)
for bits in x64 x86; do
  name=TolvGWComms-$version-windows-$bits
  msi=$dir/$name.msi
  [ -f "$msi" ] || { fault "no $name.msi"; continue; }
  template=$(msiinfo suminfo "$msi" 2>/dev/null | sed -n 's/^Template: //p')
  want=x64\;1033
  [ $bits = x86 ] && want=Intel\;1033
  [ "$template" = "$want" ] || fault "$name.msi is for '${template:-no platform}', expected $want"
  msi_version=$(msi_table "$msi" Property | awk -F'\t' '$1 == "ProductVersion" { print $2 }')
  [ "$msi_version" = "$version" ] || fault "$name.msi has ProductVersion '${msi_version}', expected $version"
  mkdir -p "$work/msi-$bits"
  if ! msiextract -C "$work/msi-$bits" "$msi" >/dev/null 2>&1; then
    fault "$name.msi does not unpack"
  else
    installed=$(find "$work/msi-$bits" -type f -printf '%f\n' | LC_ALL=C sort)
    [ "$installed" = "$(printf '%s\n' $shipped_files | LC_ALL=C sort)" ] ||
      fault "$name.msi installs $(echo $installed), expected $shipped_files"
    for file in $shipped_files; do
      copy=$(find "$work/msi-$bits" -type f -name "$file" | head -n 1)
      [ -n "$copy" ] && [ -f "$work/$bits/$name/$file" ] || continue
      cmp -s "$copy" "$work/$bits/$name/$file" || fault "$name.msi: $file differs from the zip's"
    done
  fi
  # Key|name|value of every Registry row, the DLL's path as its file key.
  rows=$(msi_table "$msi" Registry | awk -F'\t' '$2 == 0 { print $3 "|" $4 "|" $5 }' | LC_ALL=C sort)
  [ "$rows" = "$expected_rows" ] || fault "$name.msi: its Registry rows are not the agent's registration"
done
shared_component() {  # msi: the ProgID component's GUID and its rows
  msi_table "$1" Component | awk -F'\t' '$1 == "AgentProgIds" { print $2 }'
  msi_table "$1" Registry | awk -F'\t' '$6 == "AgentProgIds"' | LC_ALL=C sort
}
x64_msi=$dir/TolvGWComms-$version-windows-x64.msi
x86_msi=$dir/TolvGWComms-$version-windows-x86.msi
if [ -f "$x64_msi" ] && [ -f "$x86_msi" ]; then
  x64_shared=$(shared_component "$x64_msi")
  [ -n "$x64_shared" ] && [ "$x64_shared" = "$(shared_component "$x86_msi")" ] ||
    fault "the MSIs do not share one component for the ProgID keys"
fi

[ $faults -eq 0 ] || exit 1
echo "check-dist: both archives and MSIs of $version: contents, bitness, version, imports, registration and SHA256SUMS as expected"
