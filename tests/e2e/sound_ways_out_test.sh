#!/usr/bin/env bash
# No tone is left sounding on a way out, on a real sound server with no
# hardware (sound_lib.sh): a SIGTERM during the error box's buzz waits the
# buzz out and then ends the program, and a second SIGTERM ends it at once,
# cutting the buzz; after either, the recording stays silent.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/sound_lib.sh"

E2E_ENV=("${SOUND_ENV[@]}")

# The drive prompt answered by a digit: the key tone of D, then the buzz
# before "Invalid Drive"; the signals come 0.3 s into the buzz.
signal_in_buzz() {
  local pid
  e2e_start --drive "C=$E2E_TMP/c"
  e2e_wait_screen "${E2E_TITLE_SCREEN[@]}"
  e2e_keys Enter
  e2e_wait_text "Open"
  e2e_keys D
  e2e_wait_text "Enter drive letter"
  e2e_keys 1
  sleep 0.3
  pid=$(cat "$E2E_RUN/pid")
  # Apart, so that the second is not merged into the first, still pending.
  for ((i = 0; i < $1; ++i)); do kill -TERM "$pid"; sleep 0.1; done
  e2e_wait_exit
  [ "$E2E_RC" = 143 ] || e2e_fail "$1 SIGTERM: exit status $E2E_RC"
  e2e_expect_restored
}

signal_in_buzz 1
wait_tones "$CHIME" "$KEY_TONE" "$BUZZ"
signal_in_buzz 2
wait_tones "$CHIME" "$KEY_TONE" "$BUZZ" "$CHIME" "$KEY_TONE"
sleep 1  # anything still sounding would reach the recording now
stop_sound

# The first run's tones whole, then the second run's, its buzz cut short and
# the last thing heard.
tones --expect "$CHIME" "$KEY_TONE" "$BUZZ" "$CHIME" "$KEY_TONE" >/dev/null ||
  e2e_fail "the tones of the two runs are not all there"
tones --only "$CHIME" "$KEY_TONE" "$BUZZ" "$CHIME" "$KEY_TONE" >/dev/null 2>&1 &&
  e2e_fail "the second SIGTERM left no buzz at all"
read -r _ _ hz _ ms _ < <(tones | tail -n 1)
awk -v hz="$hz" -v ms="$ms" 'BEGIN { exit !(hz > 45 && hz < 55 && ms > 50 && ms < 700) }' ||
  e2e_fail "the last tone is $hz Hz for $ms ms, not a buzz cut short: $(tones)"
tones --only "$CHIME" "$KEY_TONE" "$BUZZ" "$CHIME" "$KEY_TONE" "50/$ms" >/dev/null ||
  e2e_fail "other tones were heard: $(tones)"
echo PASS
