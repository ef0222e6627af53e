#!/usr/bin/env bash
# Installs every Debian package that building, testing, benchmarking and the
# demo need. The one list of the project: add a package here, nowhere else.
# Quick when everything is present (one dpkg query, no apt run).
set -euo pipefail

packages=(
  # toolchain and test tools
  build-essential cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev
  clang libclang-rt-14-dev
  # machine layer: registry store
  libsqlite3-dev sqlite3
  # setup's journal: the digest that recognises a file it put in place
  libssl-dev
  # colorxf: colour engine, image files, test profiles
  liblcms2-dev libpng-dev libtiff-dev
  icc-profiles-free colord-data libgs-common argyll-ref
  # jobhook: the CUPS host and its end-to-end test
  cups cups-client libcups2-dev
  # sample network helpers: DNS-SD browsing for network printers
  libavahi-client-dev
  # setup's wizard: Qt 6 Widgets, its offscreen platform for the tests, fonts
  qt6-base-dev qt6-qpa-plugins fonts-dejavu-core
  # scripts/wizard-screenshots.sh: the wizard's pages in real X windows
  xvfb
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
