# bash completion for quillion-cli: the twelve sizes, the options, and a
# directory after -C / --directory.
_quillion_cli() {
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    case $prev in
        -C|--directory)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -d -- "$cur"))
            return
            ;;
        --memory)
            COMPREPLY=($(compgen -W "64M 128M 256M 512M 1G 2G 4G" -- "$cur"))
            return
            ;;
        -h|--help|--version)
            return
            ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "-C --directory --memory --no-verify --json --table --help --version" -- "$cur"))
    else
        COMPREPLY=($(compgen -W "16K 32K 64K 128K 256K 512K 1M 2M 4M 8M 16M 32M" -- "$cur"))
    fi
}
complete -F _quillion_cli quillion-cli
