#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Velmont need.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-tidy clang-format
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-serialport-dev libqt6svg6-dev
  libgl-dev libxkbcommon-dev
  python3 sqlite3 python3-pymodbus python3-serial-asyncio socat mbpoll
  libqcustomplot-dev libqcustomplot2.1-qt6
  xvfb xauth poppler-utils
  dpkg-dev file
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The OPC UA test server runs on Node with node-opcua from npm; Debian's own nodejs serves where no
# node is installed yet.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if ! command -v node >/dev/null 2>&1; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends nodejs npm
fi
opcua_server="$root/tests/link/opcua/server"
if [ ! -d "$opcua_server/node_modules" ]; then
  if [ -f "$opcua_server/package-lock.json" ]; then
    npm ci --prefix "$opcua_server" --no-audit --no-fund
  else
    npm install --prefix "$opcua_server" --no-audit --no-fund
  fi
fi
