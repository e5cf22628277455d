#!/usr/bin/env bash
# Completes qstctl command lines as bash splits them (at blanks and '=') and checks the answers.
#   completion-check.sh <completion file>
set -uo pipefail
source /usr/share/bash-completion/bash_completion
source "$1"
compopt() { :; } # only valid inside a real completion
cd "$(mktemp -d)" || exit 1
touch live.qst notes.txt memory.syx

complete_line() {
    local line=$1 word="" c k
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMP_WORDS=()
    for ((k = 0; k < ${#line}; k++)); do
        c=${line:k:1}
        if [[ $c == " " ]]; then
            [[ -n $word ]] && COMP_WORDS+=("$word")
            word=""
        elif [[ $c == "=" ]]; then
            [[ -n $word ]] && COMP_WORDS+=("$word")
            COMP_WORDS+=("=")
            word=""
        else
            word+=$c
        fi
    done
    COMP_WORDS+=("$word")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _qstctl qstctl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local IFS='|'
    echo "${COMPREPLY[*]}"
}

status=0
while IFS='>' read -r line expected; do
    line=${line% } expected=${expected# }
    got=$(complete_line "$line")
    if [[ $got != "$expected" ]]; then
        echo "FAIL: completing \"$line\" gave \"$got\", not \"$expected\"" >&2
        status=1
    fi
done <<'CASES'
qstctl  > ports|detect|dump|load|show|set|diff|monitor
qstctl di > diff
qstctl diff  > live.qst
qstctl diff live.qst  > live.qst
qstctl monitor --js > --json
qstctl de > detect
qstctl --sim > --simulate=|--sim-dump=
qstctl --simulate= > dravik|pellor
qstctl --midi=j > jack
qstctl --sim-dump= > memory.syx
qstctl show  > live.qst
qstctl load  > live.qst
qstctl dump -o  > live.qst
qstctl set Bank > Bank\ Up|Bank\ Down
qstctl set Tap --mo > --mode=
qstctl set Tap --mode=t > toggle
qstctl --simulate=dravik set Tap --port= > all|1|2|3|4
CASES
[ $status = 0 ] && echo "completion: all cases passed"
exit $status
