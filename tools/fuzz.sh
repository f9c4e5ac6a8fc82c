#!/usr/bin/env bash
# Builds the network decoders' fuzz targets with clang's libFuzzer (plus AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time, starting from the checked-in
# corpus. New finds stay in BUILD_DIR/corpus-TARGET; a crash fails the run and leaves its input
# there as crash-*.
#   tools/fuzz.sh [BUILD_DIR] [SECONDS_PER_TARGET]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$(realpath -m "${1:-$root/build/fuzz}")
secs=${2:-5}
targets=(fuzz_server_messages fuzz_client_messages fuzz_wire)

command -v clang++ >/dev/null || { echo "clang++ is missing: install clang and libclang-rt-14-dev (tools/debian-packages.txt)" >&2; exit 1; }
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DIC_FUZZ=ON -DIC_BENCH=OFF -DIC_LINE_TABLES=ON \
    "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" "${launcher[@]}" >/dev/null
cmake --build "$dir" -j "${IC_FUZZ_JOBS:-2}" --target "${targets[@]}"

for t in "${targets[@]}"; do
    work="$dir/corpus-$t"
    mkdir -p "$work"
    echo "== $t for ${secs}s"
    (cd "$work" && ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$dir/tests/fuzz/$t" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
        -print_final_stats=1 "$work" "$root/tests/fuzz/corpus/$t")
done
