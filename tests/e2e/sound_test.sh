#!/usr/bin/env bash
# The tones on a real sound server with no hardware (sound_lib.sh: PulseAudio,
# or the server SOUND_SERVER names) with a null sink in its default settings,
# reached through ALSA's default device;
# the sink's monitor is recorded while halvex runs, and the tones are found in
# the samples: the start-up chime, the tone of C after two seconds of silence
# and the error box's buzz after one, each whole.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/sound_lib.sh"

E2E_ENV=("${SOUND_ENV[@]}")
e2e_start --drive "C=$E2E_TMP/c"
e2e_wait_screen "${E2E_TITLE_SCREEN[@]}"
e2e_keys Enter
wait_tones "$CHIME"

# C makes the root current, with a 1000 Hz tone after the key tone.
sleep 2
e2e_keys C
wait_tones "$CHIME" "$CHANGE_DIR_TONE"

# D asks for a drive; a digit names none: "Invalid Drive", after the buzz.
e2e_keys D
e2e_wait_text "Enter drive letter"
sleep 1
e2e_keys 1
e2e_wait_text "Invalid Drive"
e2e_keys Enter
e2e_keys Escape
e2e_wait_exit
[ "$E2E_RC" = 0 ] || e2e_fail "exit code $E2E_RC"
[ -z "$(e2e_stderr)" ] || e2e_fail "halvex wrote on stderr: $(e2e_stderr)"

# The chime without a gap, the tones of C, the key tone of D, the buzz, the
# key tone of Esc, and nothing else.
EXPECTED=("$CHIME" "$CHANGE_DIR_TONE" "$KEY_TONE" "$BUZZ" "$KEY_TONE")
wait_tones "${EXPECTED[@]}"
stop_sound
tones --only "${EXPECTED[@]}" || e2e_fail "other tones were heard"
tones

echo PASS
