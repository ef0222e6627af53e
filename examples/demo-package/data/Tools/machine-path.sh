# Sourced by the package's programs. The installer hands them Windows-form
# paths ("C:\Program Files\Korvane\LX-200"); these functions map such a path
# onto the machine root the installer runs in (KORVANE_ROOT, else the
# per-user default), so that a program writes only inside that root.

machine_root() {
    printf '%s\n' "${KORVANE_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/korvane/machine}"
}

# The host path of a Windows-form path on drive C: (below the machine root)
# or Z: (the host's /, where the package is read from). Any other path, and
# any path with a "." or ".." component, is refused.
host_path() {
    case $1 in
        [Cc]:\\*) top="$(machine_root)/drive_c" ;;
        [Zz]:\\*) top="" ;;
        *) echo "$(basename "$0"): not a path on drive C: or Z:: $1" >&2; return 1 ;;
    esac
    rest=$(printf '%s' "${1#??}" | tr '\\' '/')
    case "$rest/" in
        */./* | */../*) echo "$(basename "$0"): refusing the path $1" >&2; return 1 ;;
    esac
    printf '%s%s\n' "$top" "$rest"
}

# As host_path, for a path the program writes to: drive C: only.
write_path() {
    case $1 in
        [Cc]:\\*) host_path "$1" ;;
        *) echo "$(basename "$0"): writes only to drive C:: $1" >&2; return 1 ;;
    esac
}

usage() {
    echo "usage: $(basename "$0") $1" >&2
    exit 2
}
