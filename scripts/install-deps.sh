#!/usr/bin/env bash
# Installs every Debian package the project needs. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  clang libclang-rt-14-dev lld
  zlib1g-dev
  libsdl2-dev libsdl2-image-dev libpng-dev libepoxy-dev libglm-dev libstb-dev libgif-dev
  libegl-dev libgl1-mesa-dri libegl-mesa0 libglx-mesa0 xvfb xauth
  libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-liberation2
  libopenal-dev libsndfile1-dev libfluidsynth-dev timgm6mb-soundfont
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libimgui-dev
  libffi-dev libsqlite3-dev libenet-dev
  nlohmann-json3-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  lua5.4
  desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
