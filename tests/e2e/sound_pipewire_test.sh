#!/usr/bin/env bash
# The tones of the sound test (sound_test.sh) on a PipeWire server, reached
# through its ALSA plugin, with its PulseAudio layer for the null sink and the
# recorder.
export SOUND_SERVER=pipewire
source "$(dirname "$0")/sound_test.sh"
