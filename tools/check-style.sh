#!/usr/bin/env bash
# Fails when a tracked C++ file is not as .clang-format lays it out, or a tracked shell script
# has a shellcheck warning.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run -Werror "${sources[@]}" || status=1
mapfile -t scripts < <(git ls-files | while read -r f; do
    case "$f" in
        *.sh) echo "$f" ;;
        *.*) ;;
        *) [ -f "$f" ] && head -n 1 "$f" | grep -q -E '^#!.*\b(ba)?sh\b' && echo "$f" ;;
    esac
done)
shellcheck -S warning -x "${scripts[@]}" || status=1
[ "$status" -eq 0 ] && echo "style: ${#sources[@]} C++ files and ${#scripts[@]} scripts clean"
exit "$status"
