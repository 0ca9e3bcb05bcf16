#!/usr/bin/env bash
# The Windows side of the set-up: the 32-bit mingw-w64 toolchain, wine (with its 32-bit part),
# xvfb for the tests that open windows, zlib for mingw; then the libraries the cross build links
# that Debian ships only as source (GoogleTest from /usr/src/googletest, libpng and libdeflate
# from their Debian source packages), built with the toolchain into a prefix (default build/win32-deps, or
# $TESSALINE_WIN32_PREFIX). Run as root it installs missing packages itself.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
prefix="${TESSALINE_WIN32_PREFIX:-$root/build/win32-deps}"
toolchain="$root/cmake/mingw-i686.cmake"

packages=(
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
  binutils-mingw-w64-i686   # windres, objdump for the export checks
  libz-mingw-w64-dev        # zlib built for mingw
  googletest                # the GoogleTest sources under /usr/src/googletest
  nlohmann-json3-dev libcli11-dev
  wine wine32:i386          # runs the 32-bit programs and tests
  xvfb xauth                # a display for the tests that open windows
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup_win32: missing Debian packages: ${missing[*]}" >&2
    echo "setup_win32: as root: dpkg --add-architecture i386 && apt-get update &&" \
         "apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "setup_win32: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

stamp="$prefix/.complete-4"
[ -f "$stamp" ] && exit 0
mkdir -p "$prefix"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
jobs="$(nproc 2>/dev/null || echo 2)"
[ "$jobs" -gt 8 ] && jobs=8

cross() {  # cross SOURCE BUILD [cmake options...]: configure, build and install with the toolchain
  local src="$1" bld="$2"; shift 2
  cmake -S "$src" -B "$bld" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTESSALINE_WIN32_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >/dev/null
  cmake --build "$bld" -j "$jobs" >/dev/null
  cmake --install "$bld" >/dev/null
}

# Header-only libraries: the Debian copies, with their CMake package files (which find the
# headers relative to themselves).
mkdir -p "$prefix/include" "$prefix/share/cmake"
cp -r /usr/include/nlohmann "$prefix/include/"
cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
cp -r /usr/include/CLI "$prefix/include/"
[ -d /usr/share/cmake/CLI11 ] && cp -r /usr/share/cmake/CLI11 "$prefix/share/cmake/"
[ -d /usr/lib/cmake/CLI11 ] && cp -r /usr/lib/cmake/CLI11 "$prefix/share/cmake/"

# GoogleTest and GoogleMock from Debian's source copy.
cross /usr/src/googletest "$work/gtest" -Dgtest_disable_pthreads=OFF

# libpng and libdeflate: Debian ships them as source packages. It is fetched with a private apt source list
# made from this machine's own Debian sources (deb-src), so nothing under /etc changes.
apt_dir="$work/apt"
mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial"
: > "$apt_dir/empty.list"
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  # deb822 stanzas: the main archive only (security updates keep no older sources).
  awk 'BEGIN{RS=""; ORS="\n\n"} /Types:/ && !/security/ {sub(/Types: *deb/, "Types: deb-src"); print}' \
    "$f" > "$apt_dir/parts/$(basename "$f")"
done
if [ -f /etc/apt/sources.list ]; then
  grep -E '^deb ' /etc/apt/sources.list | grep -v security | sed 's/^deb /deb-src /' \
    > "$apt_dir/parts/main.list" || true
fi
apt_opts=(-o Dir::Etc::SourceList="$apt_dir/empty.list" -o Dir::Etc::SourceParts="$apt_dir/parts"
          -o Dir::State::Lists="$apt_dir/lists" -o APT::Sandbox::User=root)
apt-get "${apt_opts[@]}" update -qq >/dev/null
( cd "$work" && apt-get "${apt_opts[@]}" source --download-only -qq libpng1.6 libdeflate >/dev/null )
png_src="$(find "$work" -maxdepth 1 -name 'libpng1.6_*.orig.tar.*' | head -1)"
[ -n "$png_src" ] || { echo "setup_win32: the libpng source package was not found" >&2; exit 1; }
mkdir -p "$work/png"
tar -xf "$png_src" -C "$work/png" --strip-components=1
cross "$work/png" "$work/png-build" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY=/usr/i686-w64-mingw32/lib/libz.a \
  -DZLIB_INCLUDE_DIR=/usr/i686-w64-mingw32/include

# libdeflate (the PNG encoder's deflate): its own Makefile, the static library alone. AR is
# given, since the Makefile cannot derive it from the -posix compiler's name.
deflate_src="$(find "$work" -maxdepth 1 -name 'libdeflate_*.orig.tar.*' | head -1)"
[ -n "$deflate_src" ] || { echo "setup_win32: the libdeflate source package was not found" >&2; exit 1; }
mkdir -p "$work/deflate" "$prefix/lib"
tar -xf "$deflate_src" -C "$work/deflate" --strip-components=1
make -C "$work/deflate" -j "$jobs" CC=i686-w64-mingw32-gcc-posix AR=i686-w64-mingw32-ar \
  CFLAGS="-O2 -msse2 -mfpmath=sse" libdeflatestatic.lib >/dev/null
cp "$work/deflate/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
cp "$work/deflate/libdeflate.h" "$prefix/include/"

touch "$stamp"
echo "setup_win32: libraries for the cross build are in $prefix"
