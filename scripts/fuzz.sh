#!/usr/bin/env bash
# Builds the fuzz targets with clang/libFuzzer into build-fuzz/ and runs one
# of them for a given number of seconds over a scratch copy of its corpus.
#   scripts/fuzz.sh TARGET SECONDS     e.g. scripts/fuzz.sh fuzz_profile 300
#   scripts/fuzz.sh --list
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKORVANE_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [[ "${1:-}" == "--list" ]]; then
  cmake --build build-fuzz --target help | sed -n 's/^\(fuzz_[a-z0-9_]*\):.*/\1/p'
  exit 0
fi
target=${1:?target}
seconds=${2:-60}
cmake --build build-fuzz -j2 --target "$target"
seeds=$(find fuzz -type d -path "*/${target#fuzz_}/corpus" -o -type d -path "*/$target/corpus" | head -n1)
work=build-fuzz/corpus/$target
mkdir -p "$work" build-fuzz/crashes
[[ -n "$seeds" ]] && cp -n "$seeds"/* "$work"/ 2>/dev/null || true
exe=$(find build-fuzz -type f -name "$target" -perm -u+x | head -n1)

# Inputs long enough to reach each format's own limits: a profile line of
# 4095 characters and a 16 KB value with room to spare, a job stream that
# fills the 1 MB stream buffer, an archive of several full entries, a
# device answer past the 16 KB a client reads, an INF or a string file
# with lines and values beyond their buffers.
case "$target" in
  fuzz_profile|fuzz_registry_dump) max_len=65536 ;;
  fuzz_printer_inf|fuzz_string_file) max_len=65536 ;;
  fuzz_device_answer)              max_len=32768 ;;
  fuzz_jobhook_stream)             max_len=1200000 ;;
  fuzz_colorxf_archive)            max_len=262144 ;;
  fuzz_colorxf_*)                  max_len=65536 ;;
  *)                               max_len=65536 ;;
esac

# A short per-input time-out, so a hang is reported as one at once
# instead of hiding behind libFuzzer's default of 20 minutes.
"$exe" -max_total_time="$seconds" -timeout=10 -max_len="$max_len" -print_final_stats=1 \
  -artifact_prefix=build-fuzz/crashes/ "$work"
