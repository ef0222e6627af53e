#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything into build/ and runs
# the main job on the demo package: a fresh machine root, a silent install
# of the package (what it installed: files, registry records, the uninstall
# entry, the shortcuts), a silent repair, a silent removal, and the proof
# that nothing of the product is left. Then the demo printer prints its test
# page through a private CUPS to a simulated network printer, where CUPS can
# run.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-demo.XXXXXX")
export KORVANE_ROOT="$work/machine"
machine=build/tools/machine/machine
product='HKLM\Software\Korvane'
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvane LX-200 Series'

# The package as it ships: its files, the helpers beside it in data/, and
# the installer program (a link to the one built here).
examples/demo-package/make-payload.sh >/dev/null
cp -r examples/demo-package "$work/package"
cp build/helpers/package/* "$work/package/data/"
ln -s "$PWD/build/setup/app/setup" "$work/package/setup"

# Everything of the product in the root: files, shortcuts, temporary files.
product_files() {
  (cd "$KORVANE_ROOT" && find drive_c \( -ipath '*korvane*' -o -name '*.desktop' -o -name '*.tmp' \) | wc -l)
}
registry_says() { "$machine" tree "$1" >/dev/null 2>&1 && echo present || echo absent; }
run_setup() {
  local status=0
  "$work/package/setup" "$@" || status=$?
  echo "setup $* → exit status $status"
}

echo "== A fresh machine root: $KORVANE_ROOT"
"$machine" init >/dev/null
echo "product files: $(product_files), product key: $(registry_says "$product")"
echo
echo "== Silent install"
run_setup /S
echo "installed tree (top levels):"
find "$KORVANE_ROOT/drive_c/Program Files/Korvane" -maxdepth 2 | sed "s|$KORVANE_ROOT/||" | sort
echo "files below the destination: $(find "$KORVANE_ROOT/drive_c/Program Files/Korvane" -type f | wc -l)"
echo "shortcuts:"
find "$KORVANE_ROOT/drive_c" -name '*.desktop' | sed "s|$KORVANE_ROOT/||"
echo "uninstall entry:"
"$machine" tree "$uninstall"
echo "install records (values of the installed key):"
"$machine" tree 'HKLM\Software\Korvane' | sed -n '1,12p'
echo
echo "== Silent repair"
run_setup /R /S
echo "files below the destination: $(find "$KORVANE_ROOT/drive_c/Program Files/Korvane" -type f | wc -l)"
echo
echo "== Silent removal"
run_setup /U /S
# The uninstaller program removes the install folder once setup has ended;
# wait for the programs that work in this root.
for _ in $(seq 300); do
  env -u KORVANE_ROOT grep -lzsx "KORVANE_ROOT=$KORVANE_ROOT" /proc/[0-9]*/environ | grep -qv "^/proc/$$/" || break
  sleep 0.1
done
# Status 8 says a file in use (the uninstaller program) goes at the next
# start of the machine; the machine tool carries that out.
"$machine" boot
echo
echo "== What is left of the product"
echo "product files: $(product_files), product key: $(registry_says "$product"), uninstall entry: $(registry_says "$uninstall")"
echo
echo "== The demo printer on a network of its own: CUPS, jobhook-filter, colour inks"
print_status=0
build/examples/network-print/network-print-demo "$PWD/examples/demo-package" || print_status=$?
case $print_status in
  0) echo "the test page reached the simulated printer whole" ;;
  77) echo "(left out: no private cupsd can run on this machine)" ;;
  *) echo "the network print FAILED (status $print_status)" ;;
esac
echo
echo "The logs of the runs are in $KORVANE_ROOT/drive_c/Users/*/Temp/; look closer with"
echo "  KORVANE_ROOT=$KORVANE_ROOT $machine tree 'HKLM\\Software'"
