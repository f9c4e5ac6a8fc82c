#!/usr/bin/env bash
# Lays out every C/C++ source of the checkout as .clang-format says.
#   tools/format.sh          rewrites the files in place
#   tools/format.sh --check  changes nothing; lists what differs and fails if anything does
# The layout depends on the formatter's version, so it is pinned to clang-format 14 (Debian 12's);
# with another version the check is skipped (exit 77) rather than failed.
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
[[ "${1:-}" == --check ]] && check=1

formatter=""
for name in clang-format-14 clang-format; do
    if command -v "$name" >/dev/null && "$name" --version | grep -q 'version 14\.'; then
        formatter=$name
        break
    fi
done
if [[ -z "$formatter" ]]; then
    echo "tools/format.sh: clang-format 14 not found (Debian 12: apt-get install clang-format-14); not checked" >&2
    exit 77
fi

sources() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z -- '*.cpp' '*.h' '*.hpp' '*.c'
    else  # an unpacked source tarball: everything but build trees
        find . \( -path './build*' -o -path './.git' \) -prune -o -type f \
            \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.c' \) -print0
    fi
}

if [[ $check == 1 ]]; then
    sources | xargs -0 -r "$formatter" --style=file --dry-run --Werror
else
    sources | xargs -0 -r -n 32 -P "$(nproc 2>/dev/null || echo 2)" "$formatter" --style=file -i
fi
