#!/usr/bin/env bash
# `make dist` twice from one checkout writes the same bytes, unsigned and
# signed; signed output verifies against the certificate that signed it.
# `reproducible_dist_test.sh [dist dir]`: the first run's output is the
# given folder (default dist/, written by `make dist` before this test);
# the second runs into a folder of its own. The signing runs use a
# throwaway code-signing certificate made here.
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
dist=${1:-$root/dist}
version=$(head -n 1 "$root/VERSION")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
released=(SHA256SUMS)
for bits in x64 x86; do released+=("TolvGWComms-$version-windows-$bits.zip" "TolvGWComms-$version-windows-$bits.msi"); done

dist_into() {  # folder, then environment assignments
  local into=$1; shift
  env "$@" TOLV_DIST_DIR="$into" "$root/scripts/dist.sh" >"$into.log" 2>&1 ||
    { echo "FAIL: make dist into $into failed:"; tail -n 20 "$into.log"; return 1; }
}
same_output() {  # what, folder a, folder b
  local differ=()
  for file in "${released[@]}"; do cmp -s "$2/$file" "$3/$file" || differ+=("$file"); done
  if [ ${#differ[@]} -eq 0 ]; then
    echo "ok   $1: every archive, MSI and SHA256SUMS byte-identical"
  else
    echo "FAIL $1: ${differ[*]} differ between two runs"; failed=1
  fi
}

dist_into "$work/again" && same_output "unsigned" "$dist" "$work/again"

# A throwaway certificate authority's own certificate, for code signing.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Tolv test signer" \
  -addext keyUsage=critical,digitalSignature -addext extendedKeyUsage=codeSigning \
  -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1 || { echo "FAIL: openssl made no certificate"; exit 1; }
signing=(TOLV_SIGN_CERT="$work/cert.pem" TOLV_SIGN_KEY="$work/key.pem")
if dist_into "$work/signed-1" "${signing[@]}" && dist_into "$work/signed-2" "${signing[@]}"; then
  same_output "signed" "$work/signed-1" "$work/signed-2"
  unpacked=$work/unpacked
  verified=0
  for bits in x64 x86; do
    name=TolvGWComms-$version-windows-$bits
    unzip -q "$work/signed-1/$name.zip" -d "$unpacked"
    for file in "$unpacked/$name"/*.exe "$unpacked/$name"/*.dll "$work/signed-1/$name.msi"; do
      if osslsigncode verify -CAfile "$work/cert.pem" -in "$file" >"$work/verify.log" 2>&1; then
        verified=$((verified + 1))
      else
        echo "FAIL signed: $(basename "$file") ($bits) does not verify:"; tail -n 5 "$work/verify.log"; failed=1
      fi
    done
    # The unsigned release's binaries carry no signature at all.
    unzip -q -o "$dist/$name.zip" "$name/TolvGWComms.exe" -d "$work/plain"
    if osslsigncode verify -CAfile "$work/cert.pem" -in "$work/plain/$name/TolvGWComms.exe" >/dev/null 2>&1; then
      echo "FAIL unsigned: $name's TolvGWComms.exe verifies as signed"; failed=1
    fi
  done
  [ $verified -eq 8 ] && echo "ok   signed: all 8 binaries and MSIs verify against the test certificate"
  (cd "$work/signed-1" && sha256sum --check --strict --quiet SHA256SUMS) ||
    { echo "FAIL signed: SHA256SUMS does not match the signed files"; failed=1; }
else
  failed=1
fi
# A certificate without its key is refused, not half used.
if TOLV_SIGN_CERT="$work/cert.pem" TOLV_DIST_DIR="$work/half" "$root/scripts/dist.sh" >"$work/half.log" 2>&1; then
  echo "FAIL: make dist with a certificate but no key succeeded"; failed=1
else
  grep -q "TOLV_SIGN_CERT and TOLV_SIGN_KEY must both name files" "$work/half.log" &&
    echo "ok   a certificate without its key is refused" ||
    { echo "FAIL: make dist with a certificate but no key said:"; cat "$work/half.log"; failed=1; }
fi
[ $failed -eq 0 ] && echo "reproducible_dist_test: as expected"
exit $failed
