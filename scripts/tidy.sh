#!/usr/bin/env bash
# clang-tidy over the program's sources with the project's .clang-tidy, using the compile
# commands of a configured build folder (default build/).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
ninja -C "$build_dir" velmont >/dev/null   # generated headers (moc) must exist
find src -name '*.cpp' -print0 | xargs -0 -P "$(nproc)" -n 4 clang-tidy -p "$build_dir" --quiet
