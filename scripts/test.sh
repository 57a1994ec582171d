#!/usr/bin/env bash
# Sets up, builds under AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test:
# the parallel suite, then the sound tests alone. The sound tests run even when the suite
# failed; the exit code is non-zero if either failed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
cmake -S . -B build-test -DHALVEX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-test -j"$(nproc)"
cd build-test

# Two PipeWire packages are never installed: pipewire-alsa conflicts with pulseaudio and
# would make PipeWire the machine's default device, and pipewire-pulse would switch every
# user's sound server to PipeWire at their next login. For the PipeWire sound test, the
# package of the installed PipeWire's version is unpacked into the build tree once.
unpack_pipewire_package() {
  local package=$1 version
  [ -d "$package" ] && return
  version=$(dpkg-query -W -f='${Version}' pipewire 2>/dev/null) || return 1
  rm -rf "$package.part" && mkdir "$package.part"
  if (cd "$package.part" && apt-get download -qq "$package=$version" &&
      dpkg-deb -x "$package"_*.deb unpacked) >"$package.log" 2>&1; then
    mv "$package.part/unpacked" "$package"
  fi
  rm -rf "$package.part"
  [ -d "$package" ]
}
# Names the unpacked PACKAGE's folder in the variable VAR, unless that is set already.
use_pipewire_package() {
  local package=$1 var=$2
  [ -n "${!var:-}" ] && return
  if unpack_pipewire_package "$package"; then
    export "$var=$PWD/$package"
  else
    echo "$package could not be fetched (build-test/$package.log): the PipeWire sound test skips"
  fi
}
use_pipewire_package pipewire-alsa HALVEX_PIPEWIRE_ALSA
use_pipewire_package pipewire-pulse HALVEX_PIPEWIRE_PULSE
suite=passed sound=passed
# Why a test skipped, which ctest keeps to itself (a skip passes).
say_skips() {
  awk '/" start time: /{name = $1} /^SKIP: /{on = 1; printf "%s ", name} /^<end of output>/{on = 0} on' \
    Testing/Temporary/LastTest.log || true
}
ctest --output-on-failure -j"$(nproc)" -E '^e2e[.]sound_' "$@" || suite=FAILED
# The fault suite's tally, which ctest keeps to itself when the suite passes.
grep -h '^faults: ' Testing/Temporary/LastTest.log || true
say_skips
# The sound tests record real time on a sound server, run alone so that no
# other test starves it; a recording that misses a tone fails, never retried.
ctest --output-on-failure -R '^e2e[.]sound_' "$@" || sound=FAILED
say_skips
echo "parallel suite: $suite; sound tests: $sound"
[ "$suite" = passed ] && [ "$sound" = passed ]
