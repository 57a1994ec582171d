# A sound server with no hardware for end-to-end tests: a PulseAudio server
# with a null sink, reached through ALSA's default device, and a recorder of
# the sink's monitor running from the start; the tones are found in the
# samples with find_tones.py. Skips the test (77) where no server can start.
#
#   source "$(dirname "$0")/lib.sh" "$1"
#   source "$(dirname "$0")/sound_lib.sh"
#   E2E_ENV=("${SOUND_ENV[@]}")             # halvex plays to the server
#   wait_tones "$CHIME"; tones --only ...
SOUND="$E2E_TMP/sound"
mkdir -p "$SOUND/home" "$SOUND/config/alsa" "$E2E_TMP/c"
mkdir -m 700 "$SOUND/run"
# The server, the recorder and halvex share these settings, so that nothing of
# the user's own home or session is read or written.
SOUND_ENV=(HOME="$SOUND/home" XDG_RUNTIME_DIR="$SOUND/run" XDG_CONFIG_HOME="$SOUND/config")
printf 'pcm.!default pulse\nctl.!default pulse\n' >"$SOUND/config/alsa/asoundrc"
# The null sink in its default settings, as a desktop's server runs its
# sinks: its own rate, rewinds on.
cat >"$SOUND/server.pa" <<'EOF'
load-module module-native-protocol-unix
load-module module-null-sink sink_name=cap
set-default-sink cap
EOF

SERVER_PID=
RECORDER_PID=
# Ends the recorder (what it has is then in the file) and the server.
stop_sound() {
  if [ -n "$RECORDER_PID" ]; then
    kill -INT "$RECORDER_PID" 2>/dev/null || true
    wait "$RECORDER_PID" 2>/dev/null || true
  fi
  if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null || true; fi
  RECORDER_PID=
  SERVER_PID=
}
trap 'stop_sound; e2e_cleanup' EXIT

skip() {
  echo "SKIP: $*"
  exit 77
}

command -v pulseaudio >/dev/null && command -v parec >/dev/null ||
  skip "pulseaudio and parec are not installed (scripts/setup.sh test installs them)"
env "${SOUND_ENV[@]}" pulseaudio -n -F "$SOUND/server.pa" --daemonize=yes --exit-idle-time=-1 \
  --log-target=file:"$SOUND/server.log" ||
  skip "the sound server did not start: $(tail -n 3 "$SOUND/server.log" 2>/dev/null)"
SERVER_PID=$(cat "$SOUND/run/pulse/pid")

# The recording starts before halvex does; the monitor gives samples all the time.
env "${SOUND_ENV[@]}" parec -d cap.monitor --format=s16le --rate=48000 --channels=1 --raw \
  >"$SOUND/recording.raw" 2>"$SOUND/parec.log" &
RECORDER_PID=$!
deadline=$((SECONDS + E2E_TIMEOUT))
until [ -s "$SOUND/recording.raw" ]; do
  [ "$SECONDS" -lt "$deadline" ] || e2e_fail "the recorder gives no samples: $(cat "$SOUND/parec.log")"
  sleep 0.05
done

tones() { python3 "$E2E_HERE/find_tones.py" "$SOUND/recording.raw" "$@"; }

# Waits until the recording holds these tones (find_tones.py --expect).
wait_tones() {
  local deadline=$((SECONDS + E2E_TIMEOUT))
  until tones --expect "$@" >/dev/null 2>&1; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      tones --expect "$@" >&2 || true
      e2e_fail "the recording does not hold $*"
    fi
    sleep 0.2
  done
}

CHIME=550/100+660/100+750/100+850/100
KEY_TONE=2000/2
CHANGE_DIR_TONE=$KEY_TONE+1000/100  # C: the key tone, then the change of directory's
BUZZ=50/750
