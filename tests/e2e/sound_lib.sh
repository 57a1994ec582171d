# A sound server with no hardware for end-to-end tests, reached through
# ALSA's default device as on a desktop, with a null sink in its default
# settings (its own rate, rewinds on), and a recorder of the sink's monitor
# running from the start; the tones are found in the samples with
# find_tones.py. SOUND_SERVER names the server: pulseaudio (the default), or
# pipewire with its PulseAudio layer, a session manager and its ALSA plugin.
# Skips the test (77) where the server cannot start.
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
SOUND_ENV=(HOME="$SOUND/home" XDG_RUNTIME_DIR="$SOUND/run" XDG_CONFIG_HOME="$SOUND/config"
           DBUS_SESSION_BUS_ADDRESS="unix:path=$SOUND/run/bus")

SERVER_PIDS=()
RECORDER_PID=
# Ends the recorder (what it has is then in the file) and the server.
stop_sound() {
  if [ -n "$RECORDER_PID" ]; then
    kill -INT "$RECORDER_PID" 2>/dev/null || true
    wait "$RECORDER_PID" 2>/dev/null || true
  fi
  local pid
  for pid in "${SERVER_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  RECORDER_PID=
  SERVER_PIDS=()
}
trap 'stop_sound; e2e_cleanup' EXIT

skip() {
  echo "SKIP: $*"
  exit 77
}

need_commands() {
  local c
  for c in "$@"; do
    command -v "$c" >/dev/null ||
      skip "$c is not installed: the sound test on ${SOUND_SERVER:-pulseaudio} needs $*"
  done
}

# Repeats a pactl command until the server carries it out (it may still be
# starting); skips with WHY and the servers' last words if it never does.
#   wait_pactl WHY PACTL-ARGS...
wait_pactl() {
  local why=$1 deadline=$((SECONDS + E2E_TIMEOUT))
  shift
  until env "${SOUND_ENV[@]}" pactl "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || skip "$why: $(tail -n 3 "$SOUND"/*.log)"
    sleep 0.1
  done
}

start_pulseaudio() {
  need_commands pulseaudio pactl parec
  printf 'pcm.!default pulse\nctl.!default pulse\n' >"$SOUND/config/alsa/asoundrc"
  printf '%s\n' "load-module module-native-protocol-unix" "load-module module-null-sink sink_name=cap" \
    "set-default-sink cap" >"$SOUND/server.pa"
  env "${SOUND_ENV[@]}" pulseaudio -n -F "$SOUND/server.pa" --daemonize=yes --exit-idle-time=-1 \
    --log-target=file:"$SOUND/server.log" ||
    skip "the sound server did not start: $(tail -n 3 "$SOUND/server.log" 2>/dev/null)"
  SERVER_PIDS=("$(cat "$SOUND/run/pulse/pid")")
}

# PipeWire's ALSA plugin (pipewire-alsa) conflicts with the pulseaudio
# package; where that is installed, the plugin is taken from the package
# unpacked (dpkg-deb -x) into the folder that HALVEX_PIPEWIRE_ALSA names.
pipewire_alsa_plugin() {
  local lib
  for lib in /usr/lib/*/alsa-lib/libasound_module_pcm_pipewire.so \
             "${HALVEX_PIPEWIRE_ALSA:-/nonexistent}"/usr/lib/*/alsa-lib/libasound_module_pcm_pipewire.so; do
    if [ -f "$lib" ]; then
      echo "$lib"
      return
    fi
  done
  return 1
}

# Runs a server in the background, its output in NAME.log.
#   start_daemon NAME COMMAND [ARGS...]
start_daemon() {
  env "${SOUND_ENV[@]}" "${@:2}" >"$SOUND/$1.log" 2>&1 &
  SERVER_PIDS+=($!)
}

# The session manager links streams to the sink; it needs a session bus.
start_pipewire() {
  need_commands pipewire wireplumber dbus-daemon pactl parec
  local plugin pulse_conf
  plugin=$(pipewire_alsa_plugin) ||
    skip "PipeWire's ALSA plugin is not installed (pipewire-alsa; beside pulseaudio, unpack it" \
      "with dpkg-deb -x into a folder and name that in HALVEX_PIPEWIRE_ALSA)"
  # The PulseAudio layer is PipeWire with the settings of the pipewire-pulse
  # package, which is not installed (it would take over every user's sound
  # server): they come from the package unpacked into HALVEX_PIPEWIRE_PULSE.
  pulse_conf=${HALVEX_PIPEWIRE_PULSE:-/nonexistent}/usr/share/pipewire/pipewire-pulse.conf
  [ -f "$pulse_conf" ] ||
    skip "PipeWire's PulseAudio layer is missing (unpack pipewire-pulse with dpkg-deb -x into" \
      "a folder and name that in HALVEX_PIPEWIRE_PULSE)"
  printf 'pcm_type.pipewire { lib "%s" }\npcm.!default { type pipewire }\n' "$plugin" \
    >"$SOUND/config/alsa/asoundrc"
  env "${SOUND_ENV[@]}" dbus-daemon --session --fork --address="unix:path=$SOUND/run/bus" \
    --print-pid=3 3>"$SOUND/bus.pid" || skip "no session bus could start for PipeWire"
  SERVER_PIDS=("$(cat "$SOUND/bus.pid")")
  # The session manager leaves the machine's devices alone: no sound card,
  # camera or Bluetooth (whose seat monitor fails where logind does not run).
  mkdir -p "$SOUND/config/wireplumber/main.lua.d" "$SOUND/config/wireplumber/bluetooth.lua.d"
  printf '%s.enabled = false\n' alsa_monitor v4l2_monitor libcamera_monitor \
    >"$SOUND/config/wireplumber/main.lua.d/60-no-devices.lua"
  echo 'bluez_monitor.enabled = false' >"$SOUND/config/wireplumber/bluetooth.lua.d/60-no-devices.lua"
  start_daemon pipewire pipewire
  start_daemon pipewire-pulse pipewire -c "$pulse_conf"
  # The PulseAudio layer answers once PipeWire does; the session manager gives
  # up at once if PipeWire is not there yet, so it starts after. It keeps the
  # default sink.
  wait_pactl "the sound server did not start" info
  start_daemon wireplumber wireplumber
  env "${SOUND_ENV[@]}" pactl load-module module-null-sink sink_name=cap >/dev/null ||
    skip "PipeWire made no null sink: $(tail -n 3 "$SOUND"/*.log)"
  wait_pactl "PipeWire's session manager did not start" set-default-sink cap
}

case "${SOUND_SERVER:-pulseaudio}" in
  pulseaudio) start_pulseaudio ;;
  pipewire) start_pipewire ;;
  *) e2e_fail "unknown SOUND_SERVER $SOUND_SERVER" ;;
esac

# The recording starts before halvex does; the monitor gives samples all the time.
# It keeps little buffered, so that what it has recorded is soon in the file.
env "${SOUND_ENV[@]}" parec -d cap.monitor --format=s16le --rate=48000 --channels=1 --raw \
  --latency-msec=20 >"$SOUND/recording.raw" 2>"$SOUND/parec.log" &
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
