#!/usr/bin/env bash
# The tones on a real sound server with no hardware: a PulseAudio server with
# a null sink, reached through ALSA's default device; the sink's monitor is
# recorded while halvex runs, and the tones are found in the samples: the
# start-up chime, the tree browser's key tone and the error box's buzz.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/sound_lib.sh"

E2E_ENV=("${SOUND_ENV[@]}")
e2e_start --drive "C=$E2E_TMP/c"
e2e_wait_screen "${E2E_TITLE_SCREEN[@]}"
e2e_keys Enter
wait_tones "$CHIME"

# D asks for a drive; a digit names none: "Invalid Drive", after the buzz.
e2e_keys D
e2e_wait_text "Enter drive letter"
e2e_keys 1
e2e_wait_text "Invalid Drive"
e2e_keys Enter
e2e_keys Escape
e2e_wait_exit
[ "$E2E_RC" = 0 ] || e2e_fail "exit code $E2E_RC"
[ -z "$(e2e_stderr)" ] || e2e_fail "halvex wrote on stderr: $(e2e_stderr)"

# The chime without a gap, the key tone of D, the buzz, the key tone of Esc,
# and nothing else.
wait_tones "$CHIME" "$KEY_TONE" "$BUZZ" "$KEY_TONE"
stop_sound
tones --only "$CHIME" "$KEY_TONE" "$BUZZ" "$KEY_TONE" || e2e_fail "other tones were heard"

echo PASS
