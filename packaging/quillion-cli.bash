# bash completion for quillion-cli: the twelve sizes, the options, a
# directory after -C / --directory, a file after --log, the CPUs after --cpu.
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
        --log)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
            return
            ;;
        --duration)
            COMPREPLY=($(compgen -W "90s 10m 30m 1h 2h" -- "$cur"))
            return
            ;;
        --cpu)
            local cpus
            cpus=$(seq -s ' ' 0 $(( $(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 1) - 1 )))
            COMPREPLY=($(compgen -W "$cpus" -- "$cur"))
            return
            ;;
        --loops)
            return
            ;;
        -h|--help|--version|--info)
            return
            ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "-C --directory --memory --no-verify --json --cpu --stress --parallel --loops --duration --keep-going --log --table --info --help --version" -- "$cur"))
    else
        COMPREPLY=($(compgen -W "16K 32K 64K 128K 256K 512K 1M 2M 4M 8M 16M 32M" -- "$cur"))
    fi
}
complete -F _quillion_cli quillion-cli
