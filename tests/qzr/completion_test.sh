#!/usr/bin/env bash
# The bash completion offers every command that `qzr --help` lists, and
# completes within a command: QZR is the program, SCRIPT the completion.
set -u
QZR=$1 SCRIPT=$2
# shellcheck disable=SC1090
source "$SCRIPT"
complete_line() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    _qzr
    echo "${COMPREPLY[*]}"
}
failed=0
offered=" $(complete_line qzr '') "
commands=$("$QZR" --help | awk '/^Subcommands:/ {on = 1; next} on && !NF {exit} on {print $1}')
[ "$(echo "$commands" | wc -w)" -ge 10 ] || { echo "qzr --help lists no commands"; exit 1; }
for command in $commands; do
    case "$offered" in *" $command "*) ;; *) echo "qzr $command is not completed"; failed=1 ;; esac
done
check() {
    local want=$1; shift
    local got
    got=$(complete_line "$@")
    [ "$got" = "$want" ] || { echo "completing '$*': wanted '$want', got '$got'"; failed=1; }
}
check "settings" qzr --net 10.0.0.5 sett
check "bellSetting" qzr --net 10.0.0.5 settings set bell
check "show set delete" qzr --sim user ''
check "csv" qzr logs --format c
check "--value10 --value11" qzr user set 7 --value
exit $failed
