#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need, when any is missing.
# Run as root it installs them itself; otherwise it says which ones to install.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  libpng-dev nlohmann-json3-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  g++-multilib          # the 32-bit layout check of the engine records
  libcairo2-dev         # the generator of the module artwork, the host's dialog pictures
  fonts-dejavu-core     # the face the host draws dialog texts in
  fp-utils              # chmcmd, the compiler of the help file
  libosmesa6-dev        # the reference rasterizer of the engine benchmark
  binutils              # nm, readelf for the export checks
  libcpp-httplib-dev    # the HTTP server of `tessaline preview`
  chromium chromium-driver python3-selenium   # the preview page's headless browser test
  frei0r-plugins-dev    # frei0r.h, the interface of the video filters
  ffmpeg melt           # the video tools the filter tests run the filters in
  clang libfuzzer-14-dev  # the libFuzzer builds of the fuzz targets (tests/fuzz/)
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing Debian packages: ${missing[*]}" >&2
  echo "setup: install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
