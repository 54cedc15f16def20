#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent: it installs only what is
# missing and refreshes the package lists at most once per run. Run as root.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache g++-12 gcc-multilib g++-multilib
  clang clang-format clang-tidy libclang-rt-14-dev lld python3
  # product dependencies
  rapidjson-dev "libyaml-dev:$(dpkg --print-architecture)"
  # reference host: its HTTP server and client (header-only Asio and Beast) and its command line
  libboost1.74-dev libcli11-dev
  # tests and benchmarks; qemu-user runs the 32-bit tests where the kernel cannot; valgrind
  # checks the sample scenarios for leaks and memory errors; the browser and its WebDriver load
  # mox-host's end-of-game page
  googletest libgtest-dev libbenchmark-dev qemu-user valgrind chromium chromium-driver
  # peers measured by the benchmarks only
  nlohmann-json3-dev libyaml-cpp-dev libmsgpack-cxx-dev libsimdjson-dev
  # the Windows builds: MinGW-w64 for both targets, Wine to run their programs (wine64 where the
  # kernel runs no 32-bit programs), dpkg-dev to fetch libyaml's sources for the target
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev
)
# 32-bit libraries for the m32 build, and Wine's 32-bit loader
foreign_packages=(libyaml-dev:i386 wine32:i386)

libyaml_source=/usr/local/src/mox-windows/libyaml

if [ "$(id -u)" -ne 0 ]; then
  echo "setup.sh: run as root (it installs Debian packages)" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive

is_installed() {
  dpkg-query -W -f='${db:Status-Abbrev}\n' "$1" 2>/dev/null | grep -q '^ii'
}

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "setup.sh: adding the i386 architecture"
  dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}" "${foreign_packages[@]}"; do
  is_installed "$p" || missing+=("$p")
done

updated=0
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup.sh: all ${#packages[@]}+${#foreign_packages[@]} packages present"
else
  echo "setup.sh: installing ${missing[*]}"
  apt-get update -qq
  updated=1
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# libyaml for the Windows builds, compiled from Debian's source package (cmake/mingw.cmake).
if [ ! -f "$libyaml_source/include/yaml.h" ]; then
  sources=/etc/apt/sources.list.d/debian.sources
  if [ -f "$sources" ] && ! grep -q '^Types:.*deb-src' "$sources"; then
    echo "setup.sh: enabling Debian's source packages"
    sed -i 's/^Types: deb$/Types: deb deb-src/' "$sources"
    updated=0
  fi
  [ $updated -eq 1 ] || apt-get update -qq
  work=$(mktemp -d)
  chmod 755 "$work"  # apt fetches as its own user
  (cd "$work" && apt-get source -qq libyaml)
  mkdir -p "$(dirname "$libyaml_source")"
  rm -rf "$libyaml_source"
  mv "$work"/libyaml-*/ "$libyaml_source"
  rm -rf "$work"
  echo "setup.sh: libyaml sources in $libyaml_source"
fi
