#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent: it installs only
# what is missing and refreshes the package lists only when something is.
set -euo pipefail

packages=(
  # toolchain
  cmake ninja-build g++ pkg-config git
  # async runtime, HTTP and TLS
  libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev libssl-dev
  # kubeconfig, regexes, settings, unicode, formatting
  libyaml-cpp-dev libre2-dev libtomlplusplus-dev libicu-dev libfmt-dev
  # GUI
  libimgui-dev libglfw3-dev libfreetype-dev libgl-dev libgtk-3-dev libstb-dev
  fonts-symbola fonts-croscore
  # tests, benchmarks, fuzzing, style
  libgtest-dev libgmock-dev libbenchmark-dev clang-14 libclang-rt-14-dev clang-format
  python3 openssl xvfb xauth ripgrep mesa-utils libgl1-mesa-dri curl libx11-dev libxtst-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# kubectl: the image usually has one; Debian's kubernetes-client provides it otherwise.
if ! command -v kubectl >/dev/null 2>&1; then
  missing+=(kubernetes-client)
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! $SUDO apt-get install -y --no-install-recommends "${missing[@]}"; then
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
