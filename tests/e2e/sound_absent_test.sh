#!/usr/bin/env bash
# With no sound device, halvex starts as quickly as with --quiet and prints
# nothing: the device is opened on the speaker's own thread, and alsa-lib's
# own messages never reach the terminal.
source "$(dirname "$0")/lib.sh" "$1"

mkdir -p "$E2E_TMP/c" "$E2E_TMP/config/alsa"
# A default device that cannot be opened, and that alsa-lib complains about.
printf 'pcm.!default { type hw; card "nosuchcard" }\n' >"$E2E_TMP/config/alsa/asoundrc"
E2E_ENV=(XDG_CONFIG_HOME="$E2E_TMP/config")

# Runs halvex to its title screen and out again; TITLE_MS: the milliseconds
# from the start to the title screen.
run_to_title() {
  local start=${EPOCHREALTIME/./}
  e2e_start --drive "C=$E2E_TMP/c" "$@"
  e2e_wait_screen "${E2E_TITLE_SCREEN[@]}"
  TITLE_MS=$(((${EPOCHREALTIME/./} - start) / 1000))
  e2e_keys Enter
  e2e_keys Escape
  e2e_wait_exit
  [ "$E2E_RC" = 0 ] || e2e_fail "halvex $*: exit code $E2E_RC"
  [ -z "$(e2e_stderr)" ] || e2e_fail "halvex $*: wrote on stderr: $(e2e_stderr)"
}

run_to_title --quiet
quiet_ms=$TITLE_MS
run_to_title
silent_ms=$TITLE_MS
echo "title screen after ${quiet_ms} ms with --quiet, ${silent_ms} ms with no sound device"
# A wide margin: only a start-up that waits for the device is meant to fail.
[ "$silent_ms" -le $((quiet_ms + 1000)) ] ||
  e2e_fail "start-up with no sound device took ${silent_ms} ms, with --quiet ${quiet_ms} ms"
echo PASS
