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

# PipeWire's ALSA plugin (pipewire-alsa) conflicts with pulseaudio and would make PipeWire
# the machine's default device, so it is never installed: the package of the installed
# PipeWire's version is unpacked into the build tree once, for the PipeWire sound test.
fetch_pipewire_alsa() {
  local version
  [ -d pipewire-alsa ] && return
  version=$(dpkg-query -W -f='${Version}' pipewire 2>/dev/null) || return 1
  rm -rf pipewire-alsa.part && mkdir pipewire-alsa.part
  if (cd pipewire-alsa.part && apt-get download -qq "pipewire-alsa=$version" &&
      dpkg-deb -x pipewire-alsa_*.deb unpacked) >pipewire-alsa.log 2>&1; then
    mv pipewire-alsa.part/unpacked pipewire-alsa
  fi
  rm -rf pipewire-alsa.part
  [ -d pipewire-alsa ]
}
if [ -z "${HALVEX_PIPEWIRE_ALSA:-}" ]; then
  if fetch_pipewire_alsa; then
    export HALVEX_PIPEWIRE_ALSA=$PWD/pipewire-alsa
  else
    echo "pipewire-alsa could not be fetched (build-test/pipewire-alsa.log): the PipeWire sound test skips"
  fi
fi
suite=passed sound=passed
ctest --output-on-failure -j"$(nproc)" -E '^e2e[.]sound_' "$@" || suite=FAILED
# The fault suite's tally, which ctest keeps to itself when the suite passes.
grep -h '^faults: ' Testing/Temporary/LastTest.log || true
# The sound tests record real time on a sound server, run alone so that no
# other test starves it; a recording that misses a tone fails, never retried.
ctest --output-on-failure -R '^e2e[.]sound_' "$@" || sound=FAILED
echo "parallel suite: $suite; sound tests: $sound"
[ "$suite" = passed ] && [ "$sound" = passed ]
