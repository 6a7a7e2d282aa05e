#!/usr/bin/env bash
# Installs the Debian packages Isleforge needs to build, test and run.
# As root it installs what is missing; otherwise it uses sudo when that works
# without a password prompt, and else prints the exact command and fails.
set -euo pipefail

packages=(
  cmake g++ make
  libsdl2-dev libsdl2-mixer-dev libimgui-dev libstb-dev xvfb xauth libgl1-mesa-dri
  fonts-wqy-microhei fonts-dejavu-core libbullet-dev libmuparser-dev nlohmann-json3-dev
  libspdlog-dev libfmt-dev libcli11-dev libglm-dev libsqlite3-dev libgtest-dev
  libgmock-dev libbenchmark-dev pkg-config libgl-dev libegl-dev clang-format git librsvg2-dev
  clang libclang-rt-14-dev lld python3-matplotlib
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "installed" ]] || missing+=("$p")
done

if [[ ${#missing[@]} -eq 0 ]]; then
  echo "setup: all ${#packages[@]} packages are installed"
  exit 0
fi

echo "setup: missing packages: ${missing[*]}"
install_line="apt-get update && apt-get install -y ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if [[ $(id -u) -eq 0 ]]; then
  apt-get update
  apt-get install -y "${missing[@]}"
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  sudo -n env DEBIAN_FRONTEND=noninteractive apt-get update
  sudo -n env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
else
  echo "setup: installing needs root. As root, run this and try again:" >&2
  echo "  $install_line" >&2
  exit 1
fi
echo "setup: installed ${missing[*]}"
