#!/bin/sh
# The demo package's item programs, run as the installer runs them (Windows-
# form paths as arguments) in a machine root of their own: each install
# leaves its mark below C:, each uninstall takes it away again, the failing
# item fails, and no program writes outside drive C: of the root.
#   item_programs_test.sh PACKAGE-DIR
set -eu
package=$(cd "$1" && pwd)
tools="$package/data/Tools"
KORVANE_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/korvane-items.XXXXXX")
export KORVANE_ROOT
trap 'rm -rf "$KORVANE_ROOT" "$KORVANE_ROOT-outside"' EXIT
mkdir -p "$KORVANE_ROOT/drive_c"

source_dir="Z:$(printf '%s' "$package" | tr / '\\')"
drivers="$source_dir\\data\\Drivers\\win8up_x64"
dest='C:\Program Files\Korvane\LX-200'
host_dest="$KORVANE_ROOT/drive_c/Program Files/Korvane/LX-200"
failures=0

check() {  # check DESCRIPTION COMMAND...
    description=$1
    shift
    if ! "$@"; then
        printf 'FAILED: %s\n' "$description" >&2
        failures=$((failures + 1))
    fi
}

"$tools/statmon-setup.exe" install "$dest" GR
"$tools/infinst.exe" install "$drivers\\kvscan.inf" "$dest"
"$tools/prninst.exe" install "$drivers" "$dest\\Printer Driver" "Korvane LX-200"
"$tools/portmon-xp.exe" install "$dest"
check "the monitor's settings name the language" grep -q 'Language=GR' "$host_dest/Status Monitor/statmon.ini"
check "the scanner's mark names its INF class" grep -q 'Class=Image' "$host_dest/Drivers/kvscan.installed"
check "the driver files are in place" test -f "$host_dest/Printer Driver/KVLX200.PPD"
check "the driver's mark names the printer" grep -q 'Printer=Korvane LX-200' "$host_dest/Printer Driver/driver.installed"
check "the port monitor left its mark" test -f "$host_dest/PortMonitor/portmon.installed"

# The printer name chosen in the wizard comes last, as /P"name".
"$tools/prninst.exe" reinstall "$drivers" "$dest\\Printer Driver" "Korvane LX-200" "/POffice LX"
check "the chosen printer name wins" grep -q 'Printer=Office LX' "$host_dest/Printer Driver/driver.installed"
check "a fifth argument must be the printer switch" sh -c '! "$1" install "$2" "$3" "$4" extra 2>/dev/null' \
    sh "$tools/prninst.exe" "$drivers" "$dest\\Printer Driver" "Korvane LX-200"

"$tools/statmon-setup.exe" uninstall "$dest" GR
"$tools/infinst.exe" uninstall "$drivers\\kvscan.inf" "$dest"
"$tools/prninst.exe" uninstall "$drivers" "$dest\\Printer Driver" "Korvane LX-200"
"$tools/portmon-xp.exe" uninstall "$dest"
check "uninstall leaves no file" test -z "$(find "$KORVANE_ROOT" -type f)"

check "the rollback item fails" sh -c '! "$1" install "$2" 2>/dev/null' sh "$tools/fail.exe" "$dest"
outside="$KORVANE_ROOT-outside"
for target in "$outside" "Z:$(printf '%s' "$outside" | tr / '\\')" 'C:\Program Files\..\..\outside' 'D:\outside'; do
    check "a write to $target is refused" sh -c '! "$1" install "$2" EN 2>/dev/null' sh "$tools/statmon-setup.exe" "$target"
done
check "nothing was written outside drive C:" test -z "$(find "$KORVANE_ROOT" -mindepth 1 -maxdepth 1 ! -name drive_c)"
check "nothing was written outside the root" test ! -e "$outside"

exit $failures
