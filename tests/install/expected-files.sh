# Sourced by the install tests: the expected file list below a prefix, without the editor
# while its program is not part of the build.
expected_files() { # <has-editor: 1 or 0>
    grep -v '^#' "$(dirname "${BASH_SOURCE[0]}")/installed-files.txt" |
        if [ "$1" = 1 ]; then cat; else grep -v '^bin/qst-control$'; fi
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

need() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null || fail "$tool is missing (run scripts/install-deps)"
    done
}

# A patch file: the magic, then zeros (the reader takes any records).
make_patch() {
    { printf 'QSTP'; head -c 214 /dev/zero; } >"$1"
}
