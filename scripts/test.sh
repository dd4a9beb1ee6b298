#!/usr/bin/env bash
# Installs what is missing, builds Velmont with its tests and runs them all.
#   scripts/test.sh            the normal build, in build/
#   scripts/test.sh sanitize   an AddressSanitizer + UndefinedBehaviorSanitizer build, in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if [ "${1:-}" = "sanitize" ]; then
  bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DVELMONT_SANITIZE=ON
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  ctest --test-dir build-asan --output-on-failure --timeout 600 -j 2
else
  bash scripts/build.sh build
  ctest --test-dir build --output-on-failure --timeout 600 -j 2
fi
