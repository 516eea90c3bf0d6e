#!/usr/bin/env bash
# Every C++ file of the tree as .clang-format writes it (Debian's
# clang-format 14): format with `git ls-files '*.cpp' '*.h' | xargs
# clang-format -i`.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
clangformat=${2:-clang-format}
if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find . -name '*.cpp' -o -name '*.h' | grep -v '^./build')
fi
"$clangformat" --dry-run --Werror "${files[@]}"
echo "format: ${#files[@]} files as .clang-format writes them"
