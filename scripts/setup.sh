#!/usr/bin/env bash
# Installs everything the build, the program and the tests need on Debian 12.
# Safe to run again: when every package is present it returns in seconds.
# With --check it only lists what is missing (exit 1 then) and installs nothing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config clang-format ccache
  googletest libgtest-dev
  libfreeimage-dev libdevil-dev libarchive-dev zlib1g-dev libtiff-dev libdeflate-dev pngcheck
  qt6-base-dev qt6-svg-dev libxcb1-dev
  libavcodec-dev libavutil-dev
  libgdk-pixbuf-2.0-dev libgdk-pixbuf2.0-bin dpkg-dev
  clang libclang-rt-14-dev
  imagemagick libjxr-tools libjxr-dev libopenjp2-7-dev
  fonts-liberation2 fonts-dejavu-core fonts-urw-base35 fontconfig libfontconfig-dev libfreetype-dev
  xvfb xauth
  hfsutils genisoimage hfsplus dmg2img unar zip python3 libbz2-dev
  time eatmydata
  parallel jq
  libcairo2-dev librsvg2-bin poppler-utils libxml2-utils
  appstream
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if [[ "${1:-}" == "--check" ]]; then
  if ((${#missing[@]})); then
    echo "${missing[*]}"
    exit 1
  fi
  exit 0
fi

if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "setup: missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt_opts=(-o DPkg::Lock::Timeout=600 -y --no-install-recommends)
  apt-get -o DPkg::Lock::Timeout=600 update -qq
  apt-get install "${apt_opts[@]}" -qq "${missing[@]}" >/dev/null
fi
