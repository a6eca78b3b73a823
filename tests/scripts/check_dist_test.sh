#!/usr/bin/env bash
# scripts/check-dist.sh against the archives `make dist` wrote and against
# copies of them with one fault planted each: it must pass the first and
# name the fault in every other. `check_dist_test.sh [dist dir]`.
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
dist=${1:-$root/dist}
version=$(head -n 1 "$root/VERSION")
x64=TolvGWComms-$version-windows-x64
x86=TolvGWComms-$version-windows-x86
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# What each plant does to a copy of the dist folder, in $case.
resum() { (cd "$case" && sha256sum "$x64.zip" "$x64.msi" "$x86.zip" "$x86.msi" >SHA256SUMS); }
# Replaces one member of an archive by a file, keeping the archive's layout.
replace_member() {  # archive name, member, file
  local unpacked=$work/unpacked
  rm -rf "$unpacked"; mkdir "$unpacked"
  cp "$3" "$unpacked/x"; mkdir -p "$unpacked/$(dirname "$2")"; mv "$unpacked/x" "$unpacked/$2"
  (cd "$unpacked" && zip -q -X "$case/$1.zip" "$2")
}
plant_nothing() { :; }
plant_missing_data_file() { zip -q -d "$case/$x86.zip" "$x86/sample-directory.txt"; resum; }
plant_extra_file() { echo x >"$work/notes.txt"; replace_member "$x64" "$x64/notes.txt" "$work/notes.txt"; resum; }
plant_changed_archive() { echo >>"$case/$x64.zip"; }
plant_sums_without_x86() { grep -v "$x86.zip" "$case/SHA256SUMS" >"$work/s"; mv "$work/s" "$case/SHA256SUMS"; }
plant_no_x86_archive() { rm "$case/$x86.zip"; plant_sums_without_x86; }
plant_x64_agent_in_x86() {
  unzip -q -o "$case/$x64.zip" "$x64/TolvGatewayAgent.dll" -d "$work"
  replace_member "$x86" "$x86/TolvGatewayAgent.dll" "$work/$x64/TolvGatewayAgent.dll"; resum
}
plant_x86_process_not_large_address_aware() {
  unzip -q -o "$case/$x86.zip" "$x86/TolvGWComms.exe" -d "$work"
  python3 - "$work/$x86/TolvGWComms.exe" <<'PY'
import struct, sys
path = sys.argv[1]
data = bytearray(open(path, 'rb').read())
pe = struct.unpack_from('<I', data, 0x3c)[0]
characteristics = struct.unpack_from('<H', data, pe + 22)[0]
struct.pack_into('<H', data, pe + 22, characteristics & ~0x20)  # IMAGE_FILE_LARGE_ADDRESS_AWARE
open(path, 'wb').write(data)
PY
  replace_member "$x86" "$x86/TolvGWComms.exe" "$work/$x86/TolvGWComms.exe"; resum
}
plant_runtime_dll_import() {
  # CMake's compiler probe of the x86 tree imports libgcc_s_dw2-1.dll.
  local probe
  probe=$(ls "$root"/build/windows-x86/CMakeFiles/*/CompilerIdCXX/a.exe 2>/dev/null | head -n 1)
  [ -n "$probe" ] || { echo "no i686 compiler probe to plant"; return 1; }
  replace_member "$x86" "$x86/gwconsole.exe" "$probe"; resum
}
plant_x64_text_in_x86() {
  unzip -q -o "$case/$x64.zip" "$x64/INSTALL.txt" -d "$work"
  replace_member "$x86" "$x86/INSTALL.txt" "$work/$x64/INSTALL.txt"; resum
}
plant_other_version_beside() { cp "$case/$x64.zip" "$case/TolvGWComms-0.9.0-windows-x64.zip"; }
plant_no_x64_msi() { rm "$case/$x64.msi"; grep -v "$x64.msi" "$case/SHA256SUMS" >"$work/s"; mv "$work/s" "$case/SHA256SUMS"; }
plant_x64_msi_as_x86() { cp "$case/$x64.msi" "$case/$x86.msi"; resum; }
plant_msi_text_not_the_zips() {
  # A package built from a staged folder whose guide was changed afterwards.
  cp -r "$dist/windows/x86" "$work/stage"
  echo changed >>"$work/stage/INSTALL.txt"
  SOURCE_DATE_EPOCH=0 "$root/scripts/make-msi.sh" "$work/stage" x86 "$case/$x86.msi" && resum
}
plant_progids_in_own_component() {
  msibuild "$case/$x86.msi" -q "UPDATE Component SET ComponentId='{11111111-2222-3333-4444-555555555555}' WHERE Component='AgentProgIds'" && resum
}
plant_threading_model_row_missing() {
  msibuild "$case/$x64.msi" -q "DELETE FROM Registry WHERE Name='ThreadingModel'" && resum
}

# plant | what check-dist must say (nothing: it must pass)
cases=(
  "plant_nothing|"
  "plant_missing_data_file|$x86.zip holds .*expected"
  "plant_extra_file|$x64.zip holds .*notes.txt"
  "plant_changed_archive|a checksum in SHA256SUMS does not match"
  "plant_no_x86_archive|no $x86.zip"
  "plant_sums_without_x86|SHA256SUMS names"
  "plant_x64_agent_in_x86|$x86: TolvGatewayAgent.dll is pei-x86-64, expected pei-i386"
  "plant_x86_process_not_large_address_aware|$x86: TolvGWComms.exe is not large-address-aware"
  "plant_runtime_dll_import|imports libgcc_s_dw2-1.dll"
  "plant_x64_text_in_x86|$x86: INSTALL.txt is not the x86 text"
  "plant_other_version_beside|archives of another version"
  "plant_no_x64_msi|no $x64.msi"
  "plant_x64_msi_as_x86|$x86.msi is for 'x64;1033', expected Intel;1033"
  "plant_msi_text_not_the_zips|$x86.msi: INSTALL.txt differs from the zip's"
  "plant_progids_in_own_component|do not share one component for the ProgID keys"
  "plant_threading_model_row_missing|$x64.msi: its Registry rows are not the agent's registration"
)
for entry in "${cases[@]}"; do
  plant=${entry%%|*} said=${entry#*|}
  case=$work/$plant
  mkdir "$case" && cp "$dist/$x64.zip" "$dist/$x64.msi" "$dist/$x86.zip" "$dist/$x86.msi" "$dist/SHA256SUMS" "$case/" || { echo "FAIL: no archives in $dist (make dist)"; exit 1; }
  "$plant" || { echo "FAIL $plant: could not plant"; failed=1; continue; }
  out=$("$root/scripts/check-dist.sh" "$case" 2>&1)
  rc=$?
  if [ -z "$said" ]; then
    [ $rc -eq 0 ] && echo "ok   $plant" || { echo "FAIL $plant: check-dist failed the archives as made:"; echo "$out"; failed=1; }
  elif [ $rc -ne 0 ] && grep -q -- "$said" <<<"$out"; then
    echo "ok   $plant"
  else
    echo "FAIL $plant: exit $rc, expected a fault matching '$said'; said:"; echo "$out"; failed=1
  fi
done
[ $failed -eq 0 ] && echo "check_dist_test: all ${#cases[@]} cases as expected"
exit $failed
