/*
 * Supplies no speaker: opening returns null, so closing has nothing to release.
 */
#include "platform/sound_speaker.h"

SpeakerEnd* OpenSoundSpeaker() { return nullptr; }
void CloseSoundSpeaker() {}
