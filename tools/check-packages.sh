#!/usr/bin/env bash
# Builds the packages a user installs and checks them: the Debian package (lintian, then unpacked
# into a scratch root where both programs and their manual pages are run), and the Windows ZIP
# (from the windows-release build, when it is there) with its contents listed.
set -euo pipefail
cd "$(dirname "$0")/.."
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

echo "-- Debian package"
cmake --preset package >/dev/null
cmake --build --preset package
(cd build-package && cpack -G DEB >/dev/null)
deb=$(ls build-package/pathmend_*.deb)
echo "   built $deb"
dpkg-deb --info "$deb" | sed -n 's/^ \(Package\|Version\|Section\|Depends\|Installed-Size\):/   &/p'
dpkg-deb --contents "$deb" | awk '{ print "   " $6 }'
# Errors fail the check; warnings and notes are shown.
lintian_output="$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' || true)"
[ -z "$lintian_output" ] || printf '   lintian: %s\n' "$lintian_output"
if grep -q '^E:' <<<"$lintian_output"; then
  echo "lintian found errors" >&2
  exit 1
fi

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
for file in usr/bin/pathmend usr/share/man/man1/pathmend.1.gz \
            usr/share/bash-completion/completions/pathmend usr/share/doc/pathmend/README.md \
            usr/share/doc/pathmend/copyright usr/share/doc/pathmend/changelog.gz \
            usr/share/doc/pathmend/examples/soldier.md2 usr/share/doc/pathmend/examples/answers.txt; do
  test -e "$root/$file" || { echo "missing from the package: /$file" >&2; exit 1; }
done
# The packaged program lists the packaged example (no answers: nothing is written) ...
cp "$root/usr/share/doc/pathmend/examples/soldier.md2" "$scratch/soldier.md2"
"$root/usr/bin/pathmend" "$scratch/soldier.md2" </dev/null >"$scratch/listing" || true
grep -q 'models/players/soldier/skin_desert.pcx' "$scratch/listing"
cmp "$scratch/soldier.md2" "$root/usr/share/doc/pathmend/examples/soldier.md2"
# ... and rewrites it from the packaged answers.
"$root/usr/bin/pathmend" "$scratch/soldier.md2" <"$root/usr/share/doc/pathmend/examples/answers.txt" >/dev/null
grep -q 'models/players/trooper/skin_desert.pcx' "$scratch/soldier.md2"
man -l "$root/usr/share/man/man1/pathmend.1.gz" 2>/dev/null | grep -q 'pathmend'
if [ -e "$root/usr/bin/pathmend-batch" ]; then
  test -e "$root/usr/share/man/man1/pathmend-batch.1.gz"
  test -e "$root/usr/share/bash-completion/completions/pathmend-batch"
  "$root/usr/bin/pathmend-batch" list "$scratch/soldier.md2" | grep -q 'trooper/skin_jungle.pcx'
  man -l "$root/usr/share/man/man1/pathmend-batch.1.gz" 2>/dev/null | grep -q 'pathmend-batch'
fi
# The completion loads in bash and offers the switches.
bash -c '. "$1"; COMP_WORDS=(pathmend -v); COMP_CWORD=1; _pathmend; [ "${COMPREPLY[*]}" = "-v -verbose" ]' \
  sh "$root/usr/share/bash-completion/completions/pathmend"
echo "   installed into a scratch root: the programs, manual pages and completion work"

if [ -f build-windows-release/CMakeCache.txt ]; then
  echo "-- Windows ZIP"
  (cd build-windows-release && cpack -G ZIP >/dev/null)
  zip=$(ls build-windows-release/pathmend-*-windows-x86_64.zip)
  echo "   built $zip"
  python3 -m zipfile -l "$zip" | sed 's/^/   /'
  python3 - "$zip" <<'PY'
import sys, zipfile
names = zipfile.ZipFile(sys.argv[1]).namelist()
top = names[0].split('/')[0]
need = ['pathmend.exe', 'pathmend-batch.exe', 'README.txt', 'pathmend.txt', 'pathmend-batch.txt', 'fix-mod-tree.cmd',
        'examples/soldier.md2', 'examples/answers.txt']
missing = [n for n in need if f'{top}/{n}' not in names]
if missing:
    sys.exit(f'missing from the ZIP: {missing}')
z = zipfile.ZipFile(sys.argv[1])
for text in ('README.txt', 'pathmend.txt', 'fix-mod-tree.cmd'):
    data = z.read(f'{top}/{text}')
    if data.count(b'\n') != data.count(b'\r\n'):
        sys.exit(f'{text} has line ends other than CR LF')
# README.txt is read with "type" in code page 437 and in Notepad (1252): only the characters both
# show alike, which is ASCII; and it is the Windows users' text, not the Markdown README.
readme = z.read(f'{top}/README.txt')
odd = sorted({b for b in readme if b >= 0x80 or (b < 0x20 and b not in b'\t\r\n')})
if odd:
    sys.exit(f'README.txt holds bytes that code pages 437 and 1252 show differently: {odd}')
if b'```' in readme or b'pathmend.exe' not in readme:
    sys.exit('README.txt is not the text written for Windows users')
PY
fi
