#!/bin/sh
# Checks imb-pack on manifests: a good one packs every picture; a bad one reports each faulty
# line with its number, exits 1 and writes no bundle.
#   imb-pack-test.sh <imb-pack> <xg-demo-art>
set -u
pack=$1
art=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $1"; cat "$work/out" 2>/dev/null; exit 1; }

"$art" "$work" || fail "cannot draw the test pictures"
mkdir "$work/sub dir"
cp "$work/lamp.png" "$work/sub dir/lamp copy.png"
printf 'not a picture' >"$work/text.png"

cat >"$work/good.manifest" <<'M'
# comment line, then blank

0x10005 background.png 1 1
4096 button.png 1 2   # decimal id, trailing comment
'LAMP' "sub dir/lamp copy.png" 1 2
DIAL lamp.png 1 1
M
"$pack" "$work/good.manifest" "$work/good.imb" >"$work/out" 2>&1 || fail "good manifest refused"
grep -q '4 image(s) written' "$work/out" || fail "wrong count for the good manifest"
[ "$(head -c 4 "$work/good.imb")" = XGIM ] || fail "bundle does not start with XGIM"

cat >"$work/bad.manifest" <<'M'
1 background.png 1 1
1 button.png 1 1
0xZZ button.png 1 1
TOOLONG button.png 1 1
2 missing.png 1 1
3 text.png 1 1
4 lamp.png 0 1
5 lamp.png 1 33
6 lamp.png 1
7 "lamp.png 1 1
M
"$pack" "$work/bad.manifest" "$work/bad.imb" >"$work/out" 2>&1 && fail "bad manifest accepted"
for expected in \
    ':2: image id 1 is listed twice' \
    ':3: bad hexadecimal image id "0xZZ"' \
    ':4: image id "TOOLONG" is neither' \
    ':5: cannot open picture' \
    ':6: .* is not a readable PNG or BMP picture' \
    ':7: frame rows "0" must be a whole number' \
    ':8: .* is too small for 1 rows and 33 columns' \
    ':9: expected 4 fields' \
    ':10: unterminated double quote' \
    '9 error(s); no bundle written'; do
    grep -q -- "$expected" "$work/out" || fail "missing message: $expected"
done
grep -q ':1:' "$work/out" && fail "the good first line was reported"
[ -e "$work/bad.imb" ] && fail "a bundle was written despite errors"
"$pack" >/dev/null 2>&1
[ $? -eq 2 ] || fail "usage error is not exit status 2"
echo passed
