#!/usr/bin/env bash
# Installs the Debian packages that building and testing halvex needs, if any are missing.
# Usage: scripts/setup.sh [test|fuzz]   ("test" adds what the test suite needs,
# "fuzz" the clang and libFuzzer of scripts/fuzz.sh)
set -euo pipefail

packages=(g++ cmake make pkg-config libncurses-dev libasound2-dev)
if [ "${1:-}" = test ]; then
  packages+=(libgtest-dev tmux strace python3 util-linux e2fsprogs zsh fish
             pulseaudio pulseaudio-utils libasound2-plugins
             pipewire wireplumber dbus-daemon
             man-db dpkg-dev file lintian bash-completion)
fi
if [ "${1:-}" = fuzz ]; then
  packages+=(clang-16 libclang-rt-16-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "halvex needs these Debian packages; install them as root with:" >&2
  echo "  apt-get install ${missing[*]}" >&2
  exit 1
fi
