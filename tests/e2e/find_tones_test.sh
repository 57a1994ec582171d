#!/usr/bin/env bash
# The tone finder of the sound test on made-up recordings: it accepts the
# tones that were played and refuses a gap, a wrong length or pitch, and a
# missing or extra tone.
source "$(dirname "$0")/lib.sh" "$1"

# Writes a recording of square waves at 48 kHz: HZ/MS, where HZ 0 is silence.
record() {
  python3 - "$E2E_TMP/rec.raw" "$@" <<'EOF'
import struct, sys
samples = []
for part in sys.argv[2:]:
    hz, ms = (float(x) for x in part.split("/"))
    frames = int(48000 * ms / 1000)
    for i in range(frames):
        samples.append(0 if hz == 0 else 8192 if int(i * 2 * hz / 48000) % 2 == 0 else -8192)
open(sys.argv[1], "wb").write(struct.pack("<%dh" % len(samples), *samples))
EOF
}

EXPECTED=(--only 550/100+660/100+750/100+850/100 2000/2 50/750 2000/2)

# Recording (as played) and the finder's verdict.
check_case() {
  local verdict=$1
  shift
  record "$@"
  if python3 "$E2E_HERE/find_tones.py" "$E2E_TMP/rec.raw" "${EXPECTED[@]}" >"$E2E_TMP/out" 2>&1; then
    got=accepted
  else
    got=refused
  fi
  [ "$got" = "$verdict" ] || { cat "$E2E_TMP/out" >&2; e2e_fail "$* was $got"; }
}

check_case accepted 0/50 550/100 660/100 750/100 850/100 0/300 2000/2 0/300 50/750 0/100 2000/2 0/50
check_case accepted 0/50 550/103 660/97 750/100 850/104 0/30 2000/2.5 0/30 50/740 0/10 2000/1.5
# A late buffer inside a tone is part of it; a short gap before another pitch
# parts the two (the buzz's long first half period is not the key tone's).
check_case accepted 0/50 550/100 660/50 0/5 660/50 750/100 850/100 0/300 2000/2 0/6 50/750 0/100 2000/2
check_case refused 0/50 550/100 660/100 0/10 750/100 850/100 0/300 2000/2 0/300 50/750 0/100 2000/2
check_case refused 0/50 550/100 660/100 750/100 850/100 0/300 2000/8 0/300 50/750 0/100 2000/2
check_case refused 0/50 600/100 660/100 750/100 850/100 0/300 2000/2 0/300 50/750 0/100 2000/2
check_case refused 0/50 550/100 660/100 750/100 850/100 0/300 2000/2 0/300 50/400 0/100 2000/2
check_case refused 0/50 550/100 660/100 750/100 850/100 0/300 2000/2 0/300 0/100 2000/2
check_case refused 0/50 550/100 660/100 750/100 850/100 0/300 2000/2 0/300 50/750 0/100 2000/2 \
  0/100 3000/2
echo PASS
