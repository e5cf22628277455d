#!/usr/bin/env bash
# The .deb of `make package`, made from the build tree with CPack into a folder of its own:
# it holds the same files as `make install` below /usr, and its dependencies are the shared
# libraries' packages that dpkg-shlibdeps found.
#   debian-package.sh <build dir> <has-editor: 1 or 0>
set -euo pipefail
build=$1
has_editor=$2
source "$(dirname "$0")/expected-files.sh"
need cpack dpkg-deb dpkg-shlibdeps file

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb"
deb=${debs[0]}
echo "package: $(basename "$deb")"

echo "== the same files as make install"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' |
    sed 's|^\./usr/||' | LC_ALL=C sort >"$work/actual"
expected_files "$has_editor" | LC_ALL=C sort >"$work/expected"
diff -u "$work/expected" "$work/actual" || fail "the package's files differ from installed-files.txt"

echo "== control fields"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = qst-control ] || fail "Package is $(field Package)"
[ "$(field Version)" = 1.03 ] || fail "Version is $(field Version)"
depends=$(field Depends)
echo "Depends: $depends"
libraries="libc6 libstdc++6 libasound2 libjack"
[ "$has_editor" = 1 ] && libraries+=" libgtk-3-0 libcairo2 libpango-1.0-0 libudev1 libpng16-16 libexpat1"
for library in $libraries; do
    grep -q "$library" <<<"$depends" || fail "Depends lacks $library"
done
echo "debian package: all checks passed"
