#!/bin/sh
# Generates the payload of the demo package: 1,024 small files below
# Payload/ (colour tables and sample pages in subfolders) that the copy
# list section COPY.SAMPLES installs to "$DEST_DIR$\Samples". They are
# generated rather than kept in the repository; the benchmark and the
# end-to-end runs use them.
#
#   make-payload.sh [PACKAGE-DIR]    (default: the folder of this script)
#
# A complete payload (its manifest.txt written last) is left as it is.
set -eu

package=${1:-$(dirname "$0")}
target="$package/Payload"
[ -f "$target/manifest.txt" ] && exit 0

work=$(mktemp -d "$package/.payload.XXXXXX")
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT

media="plain glossy matte photo labels envelopes transparency recycled"
kinds="letters invoices photos charts forms tickets labels posters"

for medium in $media; do
    mkdir -p "$work/ColorTables/$medium"
    i=0
    while [ $i -lt 64 ]; do
        printf 'medium,%s\nstep,%d\ncyan,%d\nmagenta,%d\nyellow,%d\nblack,%d\n' \
            "$medium" $i $((i * 4 % 256)) $((i * 7 % 256)) $((i * 11 % 256)) $((i * 13 % 256)) \
            >"$work/ColorTables/$medium/table_$i.csv"
        i=$((i + 1))
    done
done

for kind in $kinds; do
    mkdir -p "$work/Samples/$kind"
    i=0
    while [ $i -lt 64 ]; do
        printf 'Korvane LX-200 sample %s page %d\r\n' "$kind" $i >"$work/Samples/$kind/page_$i.txt"
        i=$((i + 1))
    done
done

(cd "$work" && find ColorTables Samples -type f | sort) >"$work/manifest.txt"
rm -rf "$target"
mv "$work" "$target"
trap - EXIT
