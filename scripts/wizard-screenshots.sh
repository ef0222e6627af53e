#!/usr/bin/env bash
# Shows every page of a package's wizard in a real X window on a private
# Xvfb server and writes one screenshot per page, left to right (English)
# and right to left (the package's right-to-left languages), grabbed from
# the screen as a person would see them. A developer's check, not a test:
#   scripts/wizard-screenshots.sh [package folder [output folder]]
# Defaults: the demo package and build/screenshots/<language>/<page>.png.
# Needs the built gallery (cmake --build build --target wizard-gallery).
set -euo pipefail
cd "$(dirname "$0")/.."
package=${1:-examples/demo-package}
output=${2:-build/screenshots}
gallery=build/setup/wizard/gallery/wizard-gallery
[[ -x "$gallery" ]] || { echo "wizard-screenshots: build $gallery first" >&2; exit 1; }

# The first free display number from 90 on.
display=90
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X$display ]] && break; sleep 0.05; done

DISPLAY=":$display" "$gallery" --screen "$package" "$output"
