#!/usr/bin/env bash
# `make install DESTDIR=... PREFIX=/usr` as a user runs it, and the installed tree checked the
# way the desktop reads it: every file in its place and nothing else, the launcher and the
# AppStream file valid, the patch type found by extension and by magic, the programs running
# from the tree, the manual pages, the completion and the manual.
#   install-tree.sh <build dir> <has-editor: 1 or 0>
set -euo pipefail
build=$1
has_editor=$2
here=$(dirname "$0")
source "$here/expected-files.sh"
source "$here/../common/wait-until.sh"
need desktop-file-validate appstreamcli update-mime-database update-desktop-database xdg-mime \
    gio mimetype pdfinfo pdftotext man xvfb-run strace

# Below the build tree on purpose: the installed programs must still read their own data, not
# the build's.
work=$(mktemp -d "$build/install-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
tree=$work/tree
DESTDIR=$tree cmake --install "$build" --prefix /usr >"$work/install.log"

echo "== every file in its place"
(cd "$tree/usr" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort) >"$work/actual"
expected_files "$has_editor" | LC_ALL=C sort >"$work/expected"
diff -u "$work/expected" "$work/actual" || fail "the installed files differ from installed-files.txt"
find "$tree" -perm -o+w -print | grep . && fail "files anyone may write to"
[ -x "$tree/usr/bin/qstctl" ] || fail "qstctl is not executable"

echo "== launcher and AppStream"
share=$tree/usr/share
desktop-file-validate "$share/applications/com.tavrin.QSTControl.desktop"
appstreamcli validate --no-net "$share/metainfo/com.tavrin.QSTControl.metainfo.xml"
grep -qx 'Exec=qst-control %F' "$share/applications/com.tavrin.QSTControl.desktop" ||
    fail "Exec is not qst-control %F"
grep -qx 'MimeType=application/x-qst-patch;' "$share/applications/com.tavrin.QSTControl.desktop" ||
    fail "the launcher does not name the patch type"

echo "== the patch type, by extension and by magic"
update-mime-database "$share/mime"
update-desktop-database "$share/applications"
make_patch "$work/Live Set.qst"
cp "$work/Live Set.qst" "$work/renamed.bin"
head -c 218 /dev/urandom | tr -d 'Q' >"$work/noise.bin"
export XDG_DATA_DIRS=$share:/usr/share XDG_DATA_HOME=$work/nowhere XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work
# xdg-mime asks gio on GNOME and File::MimeInfo elsewhere: both read the tree's database.
for desktop in GNOME X-Generic; do
    for file in "Live Set.qst" renamed.bin; do
        type=$(XDG_CURRENT_DESKTOP=$desktop xdg-mime query filetype "$work/$file")
        [ "$type" = application/x-qst-patch ] || fail "$desktop: $file is \"$type\""
        echo "$desktop: $file is $type"
    done
    type=$(XDG_CURRENT_DESKTOP=$desktop xdg-mime query filetype "$work/noise.bin")
    [ "$type" != application/x-qst-patch ] || fail "$desktop: a file without the magic is a patch"
done
default=$(XDG_CURRENT_DESKTOP=X-Generic xdg-mime query default application/x-qst-patch)
[ "$default" = com.tavrin.QSTControl.desktop ] || fail "patches open with \"$default\""

echo "== the programs run from the tree"
bin=$tree/usr/bin
"$bin/qstctl" --help | grep -q '^usage: qstctl' || fail "qstctl --help"
"$bin/qst-sim" --help | grep -q '^usage: qst-sim' || fail "qst-sim --help"
"$bin/qstctl" --simulate=pellor dump -o "$work/pellor.qst" >/dev/null
"$bin/qstctl" show "$work/pellor.qst" | grep -q 'Pellor patch' || fail "qstctl show"
if [ "$has_editor" = 1 ]; then
    version=$("$bin/qst-control" --version)
    echo "qst-control --version: $version"
    grep -Eq '^qst-control 1\.0?3' <<<"$version" || fail "qst-control --version printed \"$version\""
    # The editor on a display of its own until it has read the pictures and the string files:
    # those of the tree it was installed in, and nothing of the build tree.
    res=$tree/usr/share/Tavrin/QST/res
    read_its_data() {
        local file
        for file in App.imb qst-control.eng.lang; do
            grep -qF "\"$res/$file\", O_RDONLY" "$work/editor.trace" 2>/dev/null || return 1
        done
    }
    GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 timeout 120 \
        xvfb-run -a -s '-screen 0 1280x1024x24 -nolisten tcp -noreset' \
        strace -f -qq -e trace=openat -o "$work/editor.trace" \
        "$bin/qst-control" --simulate=dravik >/dev/null 2>&1 &
    editor_run=$!
    wait_until 60 read_its_data || true
    # Each line of the trace starts with the process id, the editor's first.
    kill -INT "$(head -1 "$work/editor.trace" | cut -d' ' -f1)" 2>/dev/null || true
    wait "$editor_run" || true
    for file in App.imb qst-control.eng.lang; do
        grep -qF "\"$res/$file\", O_RDONLY" "$work/editor.trace" ||
            fail "the installed editor did not read $res/$file"
    done
    grep -F '/share/Tavrin/QST/' "$work/editor.trace" | grep -vF "$tree/" &&
        fail "the installed editor read data outside its tree"
    echo "qst-control read its pictures and texts from $res"
fi

echo "== manual pages and completion"
for page in "$share"/man/man1/*.1.gz; do
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
    MANWIDTH=80 man -l "$page" | grep -q '^NAME' || fail "$(basename "$page") has no NAME"
done
if [ -f /usr/share/bash-completion/bash_completion ]; then
    bash "$here/completion-check.sh" "$share/bash-completion/completions/qstctl"
else
    echo "bash-completion is not installed: completion not checked"
fi

echo "== the manual"
manual="$share/Tavrin/QST/Help/QST Control User Manual.pdf"
pdfinfo "$manual" | grep -q '^Title: *QST Control User Manual' || fail "the manual has no title"
pdfinfo -dests "$manual" | grep -q '"troubleshooting"' ||
    fail "the manual has no destination \"troubleshooting\""
text=$(pdftotext "$manual" -)
for words in "Getting started" "The editor window" "Program Change" "Bank Change" "MMC" "Mackie" \
    "Patch files" "qstctl" "JACK and PipeWire" "Troubleshooting" "--verbose"; do
    grep -qF -- "$words" <<<"$text" || fail "the manual never says \"$words\""
done
echo "install tree: all checks passed"
