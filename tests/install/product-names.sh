#!/usr/bin/env bash
# One form of the program's version and of each model's name in everything a user reads: the
# version of --version (as the splash and the About box write it) in the manual, the manual
# pages, the AppStream release, the package and its change log; a model named formally only as
# "QST Dravik MkII" or "QST Pellor MkII" (or plainly "Dravik", "Pellor") in the string files,
# the dialogs, the program's own texts, the desktop files, the package and the manual.
#   product-names.sh <source dir> <build dir>
set -euo pipefail
src=$1
build=$2
problems=0
fail() { echo "FAILED: $*"; problems=$((problems + 1)); }

if [ -x "$build/app/qst-control" ]; then
    version=$("$build/app/qst-control" --version | sed -n 's/^qst-control //p')
else
    version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
fi
[ -n "$version" ] || { echo "FAILED: no version to compare with"; exit 1; }
echo "the version: $version"

grep -qx "set(CPACK_PACKAGE_VERSION \"$version\")" "$build/CPackConfig.cmake" ||
    fail "the package's version is not $version"
head -1 "$src/resources/package/changelog" | grep -q "^qst-control ($version) " ||
    fail "the change log's last entry is not $version"
grep -q "<release version=\"$version\"" "$src/resources/desktop/com.tavrin.QSTControl.metainfo.xml" ||
    fail "the AppStream release is not $version"
# Every "Tavrin QST Control <number>" and every package file name carries the same version.
while IFS= read -r hit; do
    fail "another version: $hit"
done < <(grep -rnoE "Tavrin QST Control [0-9][0-9.]*|qst-control_[0-9][0-9.]*_" \
             "$src/resources/manual" "$src/resources/man" "$src/README.md" |
         grep -vE "(Control $version|qst-control_${version}_)\$" || true)
grep -q "^version: Tavrin QST Control $version for Linux" "$src/resources/manual/user-manual.md" ||
    fail "the manual's title page does not name $version"

# Other spellings of a model's formal name.
texts=("$src/resources/strings" "$src/resources/ui" "$src/resources/manual" "$src/resources/man"
       "$src/resources/desktop" "$src/app" "$src/cmake/QstInstall.cmake" "$src/README.md")
while IFS= read -r hit; do
    fail "a model named otherwise: $hit"
done < <(grep -rnP "M[Kk]\.? ?II(?<!MkII)|Tavrin (Dravik|Pellor)|QST (Dravik|Pellor)(?! MkII)" \
             "${texts[@]}" || true)

[ "$problems" = 0 ] || exit 1
echo "product names: one version and one name of each model everywhere"
