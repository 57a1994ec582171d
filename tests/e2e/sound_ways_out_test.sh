#!/usr/bin/env bash
# No tone is left sounding on a way out, on a real sound server with no
# hardware (sound_lib.sh): a SIGTERM during the error box's buzz, which waits
# the buzz out and then ends the program, and a second SIGTERM, which ends it
# at once; after either the recording falls silent.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/sound_lib.sh"

E2E_ENV=("${SOUND_ENV[@]}")
RECORDING="$SOUND/recording.raw"
RATE_BYTES=96000  # 48000 frames a second of 2 bytes

# The drive prompt answered by a digit: the key tone of D, then the buzz
# before "Invalid Drive". The echoed digit shows as the buzz starts; the
# signals come 0.1 s into it, apart, so that the second is not merged into the
# first while it is still pending, and early, so that a slow screen read on a
# busy machine still finds the buzz going (it lasts 0.75 s). The run goes on
# once its chime is heard: a sound server may start a new stream late (the
# null sink plays out what it has rendered ahead first), and what a process
# ended at once had not yet played is never heard.
CHIMES=()
signal_in_buzz() {
  local pid
  e2e_start --drive "C=$E2E_TMP/c"
  e2e_wait_screen "${E2E_TITLE_SCREEN[@]}"
  e2e_keys Enter
  e2e_wait_text "Open"
  CHIMES+=("$CHIME")
  wait_tones "${CHIMES[@]}"
  e2e_keys D
  e2e_wait_text "Enter drive letter"
  e2e_keys 1
  e2e_wait_screen any 1 1 80 25 text 46 9 4 7 "1"  # echoed: the buzz has started
  sleep 0.1
  pid=$(cat "$E2E_RUN/pid")
  for ((i = 0; i < $1; ++i)); do kill -TERM "$pid"; sleep 0.1; done
  e2e_wait_exit
  [ "$E2E_RC" = 143 ] || e2e_fail "$1 SIGTERM: exit status $E2E_RC"
  e2e_expect_restored
}

# From half a second after the end (what was played before the end may
# still be on its way to the recorder), a second of the recording is silent.
expect_silence_after_end() {
  local from=$(($(stat -c %s "$RECORDING") + RATE_BYTES / 2))
  local deadline=$((SECONDS + E2E_TIMEOUT))
  while [ "$(stat -c %s "$RECORDING")" -lt $((from + RATE_BYTES)) ]; do
    [ "$SECONDS" -lt "$deadline" ] || e2e_fail "the recorder stopped"
    sleep 0.1
  done
  python3 - "$RECORDING" "$from" "$RATE_BYTES" <<'PY' || e2e_fail "$1: a tone sounds after the end: $(tones)"
import struct, sys
path, start, length = sys.argv[1], int(sys.argv[2]) & ~1, int(sys.argv[3])
with open(path, "rb") as f:
    f.seek(start)
    data = f.read(length)
samples = struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2])
sys.exit(1 if max(map(abs, samples), default=0) > 1000 else 0)
PY
}

signal_in_buzz 1
expect_silence_after_end "one SIGTERM"
signal_in_buzz 2
expect_silence_after_end "two SIGTERMs"
# The silence is the program's: each run was heard, up to its buzz (on a busy
# machine in pieces, so only the pitch is looked at).
stop_sound
[ "$(tones | awk '$3 > 45 && $3 < 55' | wc -l)" -ge 2 ] ||
  e2e_fail "the buzz of each run was not heard: $(tones)"
echo PASS
