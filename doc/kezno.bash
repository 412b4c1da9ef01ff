# bash completion for kezno: an option (-d, -r or -u) after a dash, and file
# and folder names otherwise, as any file may be an archive.
# Installed as PREFIX/share/bash-completion/completions/kezno, where
# bash-completion finds it the first time kezno is completed if PREFIX is
# /usr, /usr/local or ~/.local; under any other prefix, source this file.

_kezno() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    COMPREPLY=()
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '-d -r -u' -- "$cur")
        return
    fi
    # File names, and folders on the way to them.
    compopt -o filenames 2>/dev/null || true
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

complete -F _kezno kezno
