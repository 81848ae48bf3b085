#!/usr/bin/env bash
# Fails when a C++ source differs from the checked-in .clang-format.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
files=()
while IFS= read -r f; do
  [[ -f "$f" ]] && files+=("$f")
done < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h' 2>/dev/null ||
         find src tests tools -name '*.cpp' -o -name '*.h')
[[ ${#files[@]} -eq 0 ]] && exit 0
clang-format --dry-run --Werror "${files[@]}"
