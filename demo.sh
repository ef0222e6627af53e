#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything into build/ and runs
# the main job on the demo package (its payload generated first): a fresh
# machine root, the package's registry dump loaded into it, typed values
# read from its profiles, the installer environment built from the package
# (language, platform key, install paths) with its log, and the registry
# tree printed by the machine tool.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target demo_tour machine_tool
examples/demo-package/make-payload.sh

root=$(mktemp -d "${TMPDIR:-/tmp}/korvane-demo.XXXXXX")
export KORVANE_ROOT="$root/machine"
echo "== A fresh machine root"
build/tools/machine/machine init
echo
echo "== The demo package's registry dump and profiles"
build/examples/tour/demo_tour examples/demo-package
echo "== The log of that run"
cat "$KORVANE_ROOT"/drive_c/Users/*/Temp/demo_tour.log
echo
echo "== The registry of the machine"
build/tools/machine/machine tree
echo
echo "The machine root stays at $KORVANE_ROOT for a closer look, e.g.:"
echo "  KORVANE_ROOT=$KORVANE_ROOT build/tools/machine/machine tree 'HKLM\\Software\\Korvane'"
