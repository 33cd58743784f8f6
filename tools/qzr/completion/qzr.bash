# bash completion for qzr: commands, their subcommands and options, setting
# names, and files where a command takes one.
_qzr() {
    local cur prev words cword
    if declare -F _init_completion >/dev/null; then
        _init_completion || return
    else
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD - 1]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi
    local global="--net --password --timeout --deadline --serial --baud --machine --usb --sim --utc --help --version"
    local commands="info time logs collect users user photo enable disable poweroff settings door bell pass-times groups backup restore usb-logs usb-users serve watch"
    local settings="setting1 setting2 setting3 setting4 setting5 setting6 setting7 setting8 setting9 bellSetting"

    case "$prev" in
        --serial) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --sim | -o | --output | --store) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --format) COMPREPLY=($(compgen -W "table csv json" -- "$cur")); return ;;
        --config) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --log-format) COMPREPLY=($(compgen -W "text json" -- "$cur")); return ;;
        --baud) COMPREPLY=($(compgen -W "1200 2400 4800 9600 19200 38400 57600 115200 230400 460800 921600" -- "$cur")); return ;;
        --enabled | --flag) COMPREPLY=($(compgen -W "yes no" -- "$cur")); return ;;
        --net | --password | --timeout | --deadline | --machine | --usb | --source | --name | --text2 | --text3 | --date | \
            --option | --privilege | --value10 | --value11 | --after | --limit) return ;;
    esac

    # The command and its subcommand, as far as they are typed.
    local i command="" sub=""
    for ((i = 1; i < cword; i++)); do
        case "${words[i]}" in
            --net | --password | --timeout | --deadline | --serial | --baud | --machine | --usb | --format | -o | --output | \
                --store | --source | --config | --log-format | --after | --limit) ((i++)) ;;
            --sim) [[ ${words[i + 1]} == *.json ]] && ((i++)) ;;
            -*) ;;
            *) if [ -z "$command" ]; then command=${words[i]}; elif [ -z "$sub" ]; then sub=${words[i]}; fi ;;
        esac
    done

    local words_now=""
    case "$command" in
        "") words_now="$global $commands" ;;
        info) words_now="--format" ;;
        time) [ -z "$sub" ] && words_now="get set sync" ;;
        logs) [ -z "$sub" ] && words_now="erase --super --all --format --output" ||
            words_now="--super --store --source --yes --force" ;;
        collect) words_now="--super --erase --force --source"; [ -z "$sub" ] && COMPREPLY=($(compgen -f -- "$cur")) ;;
        users | usb-logs | usb-users) words_now="--format --output" ;;
        user)
            if [ -z "$sub" ]; then words_now="show set delete"; elif [ "$sub" = set ]; then
                words_now="--name --text2 --text3 --date --option --flag --privilege --enabled --value10 --value11"
            elif [ "$sub" = show ]; then words_now="--format"; fi ;;
        photo) [ -z "$sub" ] && words_now="get set delete" || COMPREPLY=($(compgen -f -- "$cur")) ;;
        settings) if [ -z "$sub" ]; then words_now="get set"; else words_now="$settings --format"; fi ;;
        door) [ -z "$sub" ] && words_now="status set" || words_now="1 2 3" ;;
        bell | pass-times | groups)
            if [ -z "$sub" ]; then words_now="get set"; elif [ "$sub" = get ]; then words_now="--output"; else
                COMPREPLY=($(compgen -f -- "$cur")); return; fi ;;
        backup | restore) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        serve) words_now="--config --log-format --once" ;;
        watch) words_now="--config --after --limit --log-format" ;;
    esac
    COMPREPLY+=($(compgen -W "$words_now" -- "$cur"))
}
complete -F _qzr qzr
