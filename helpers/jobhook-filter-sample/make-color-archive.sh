#!/usr/bin/env bash
# make-color-archive.sh COLORXF-TOOL ARCHIVE
# Writes the colour archive of the sample printer driver: entry 0 the RGB
# input profile, entries 1 and 2 the CMYK printer profile (ordinary and
# 1200 dpi), the entries the bulk conversion of libcolorxf.so reads. The
# profiles come with Debian (icc-profiles-free, libgs-common).
set -euo pipefail
tool=$1
archive=$2
rgb=/usr/share/color/icc/sRGB.icc
cmyk=/usr/share/color/icc/ghostscript/default_cmyk.icc
for profile in "$rgb" "$cmyk"; do
  [[ -f "$profile" ]] || { echo "make-color-archive: $profile is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
# Built under a short private name, then moved into place whole.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tool" archive --archive "$work/new.CTD" insert "$rgb" >/dev/null
"$tool" archive --archive "$work/new.CTD" insert "$cmyk" >/dev/null
"$tool" archive --archive "$work/new.CTD" insert "$cmyk" >/dev/null
mv -f "$work/new.CTD" "$archive"
