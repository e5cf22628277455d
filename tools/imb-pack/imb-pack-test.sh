#!/bin/sh
# Checks imb-pack on manifests: a good one packs every picture; a bad one reports each faulty
# line with its number, exits 1 and writes no bundle. A HiDPI bundle (--double-of) takes only
# pictures of exactly twice the size of the 1x bundle's, with the same frame grid.
#   imb-pack-test.sh <imb-pack> <xg-demo-art> [rsvg-convert]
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
"$pack" --fast "$work/good.manifest" "$work/x.imb" >/dev/null 2>&1
[ $? -eq 2 ] || fail "an unknown option is not a usage error"
"$pack" --unfiltered "$work/good.manifest" "$work/unfiltered.imb" >"$work/out" 2>&1 ||
    fail "--unfiltered refused the good manifest"
grep -q '4 image(s) written' "$work/out" || fail "wrong count with --unfiltered"
cmp -s "$work/good.imb" "$work/unfiltered.imb" && fail "--unfiltered stored the pictures as they were"

rsvg=${3:-rsvg-convert}
cat >"$work/strip.svg" <<'S'
<svg xmlns="http://www.w3.org/2000/svg" width="20" height="6"><rect width="10" height="6" fill="#f00"/><rect x="10" width="10" height="6" fill="#00f"/></svg>
S
"$rsvg" -z 1 "$work/strip.svg" -o "$work/strip.png" && "$rsvg" -z 2 "$work/strip.svg" -o "$work/strip@2x.png" ||
    fail "rsvg-convert cannot render the test picture"
printf '1 strip.png 1 2\n2 lamp.png 1 2\n' >"$work/small.manifest"
"$pack" "$work/small.manifest" "$work/small.imb" >"$work/out" 2>&1 || fail "1x manifest refused"
printf '1 strip@2x.png 1 2\n' >"$work/double.manifest"
"$pack" --double-of "$work/small.imb" --unfiltered "$work/double.manifest" "$work/double.imb" \
    >"$work/out" 2>&1 || fail "good HiDPI manifest refused"
grep -q 'image id 2 has no HiDPI picture' "$work/out" || fail "no warning for a missing HiDPI picture"
cat >"$work/double-bad.manifest" <<'M'
1 strip.png 1 2
1 strip@2x.png 2 1
3 strip@2x.png 1 2
M
"$pack" --double-of "$work/small.imb" "$work/double-bad.manifest" "$work/double-bad.imb" \
    >"$work/out" 2>&1 && fail "bad HiDPI manifest accepted"
for expected in \
    ':1: picture is 20x6, not twice the 1x 20x6 (40x12)' \
    ':2: image id 1 is listed twice' \
    ':3: image id 3 is not in the 1x bundle'; do
    grep -q -- "$expected" "$work/out" || fail "missing message: $expected"
done
printf '1 strip@2x.png 2 1\n' >"$work/grid.manifest"
"$pack" --double-of "$work/small.imb" "$work/grid.manifest" "$work/grid.imb" >"$work/out" 2>&1 &&
    fail "other frame grid accepted"
grep -q ':1: frame grid 2x1 differs from the 1x picture.s 1x2' "$work/out" || fail "no grid message"
"$pack" --double-of "$work/missing.imb" "$work/double.manifest" "$work/x.imb" >"$work/out" 2>&1 &&
    fail "a missing 1x bundle was accepted"
grep -q 'cannot read the bundle' "$work/out" || fail "no message for a missing 1x bundle"
echo passed
