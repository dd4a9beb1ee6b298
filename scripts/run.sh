#!/usr/bin/env bash
# Installs what is missing, builds Velmont and starts it from its program folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build
exec build/Velmont/velmont
