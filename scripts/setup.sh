#!/usr/bin/env bash
# Installs the Debian packages the project builds with. Safe to run again:
# only what is missing is installed. Without root it prints the command instead.
set -euo pipefail

packages=(
  cmake g++ make pkg-config git
  clang-14 libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libglm-dev libsqlite3-dev
  libbullet-dev librecast-dev libtinygltf-dev libstb-dev
  libsdl2-dev libegl-dev libgl-dev libopengl-dev libgles-dev libgl1-mesa-dri libepoxy-dev
  libopenal-dev libsndfile1-dev libvorbis-dev libopenxr-dev libopenxr-loader1 openxr-layer-corevalidation libx11-dev
  fonts-dejavu-core
  xvfb xdotool
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

cmd=(apt-get install -y --no-install-recommends "${missing[@]}")
if [ "$(id -u)" -ne 0 ]; then
  echo "sendero setup: missing packages: ${missing[*]}" >&2
  echo "run as root: apt-get update && DEBIAN_FRONTEND=noninteractive ${cmd[*]}" >&2
  exit 1
fi

echo "sendero setup: installing ${missing[*]}"
apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${cmd[@]}"
