// The speaker on the host's sound card: a square wave played by a background
// thread on the default sound device, so that no key loop waits for audio.
#ifndef HALVEX_PLATFORM_SPEAKER_SOUND_SPEAKER_H_
#define HALVEX_PLATFORM_SPEAKER_SOUND_SPEAKER_H_

#include "platform/console/seams.h"

/// The sound card's speaker; none when there is no usable device (silence).
SpeakerEnd* OpenSoundSpeaker();
/// Stops any tone and releases the device (every way out calls it).
void CloseSoundSpeaker();

#endif  // HALVEX_PLATFORM_SPEAKER_SOUND_SPEAKER_H_
