#include "platform/speaker/tone_timeline.h"

#include <algorithm>

namespace {

// A new tone starts on a fresh wave; a change of pitch keeps the wave going.
void ApplyChange(ToneTimeline& tl, int hz) {
  if (tl.Hz == 0 && hz != 0) {
    tl.Phase = 0;
    tl.Level = kToneLevel;
  }
  tl.Hz = hz;
}

// Takes every change that is due at Frame.
void ApplyDueChanges(ToneTimeline& tl) {
  while (!tl.Changes.empty() && FrameAtNs(tl, tl.Changes.front().AtNs) <= tl.Frame) {
    ApplyChange(tl, tl.Changes.front().Hz);
    tl.Changes.pop_front();
  }
}

// One frame of the wave; the half flips every Rate / (2 * Hz) frames on average.
int16_t NextSample(ToneTimeline& tl) {
  if (tl.Hz == 0) return 0;
  int16_t sample = tl.Level;
  tl.Phase += 2 * static_cast<int64_t>(tl.Hz);
  if (tl.Phase >= tl.Rate) {
    tl.Phase %= tl.Rate;
    tl.Level = static_cast<int16_t>(-tl.Level);
  }
  return sample;
}

}  // namespace

void BeginTones(ToneTimeline& tl) {
  if (!tl.Changes.empty()) tl.OriginNs = tl.Changes.front().AtNs;
  tl.Frame = 0;
}

int64_t FrameAtNs(const ToneTimeline& tl, int64_t ns) {
  return (ns - tl.OriginNs) * tl.Rate / 1'000'000'000;
}

bool RenderTones(ToneTimeline& tl, int16_t* out, int count) {
  bool sounding = false;
  for (int i = 0; i < count; i++, tl.Frame++) {
    ApplyDueChanges(tl);
    out[i] = NextSample(tl);
    sounding |= out[i] != 0;
  }
  return sounding;
}

void SkipTones(ToneTimeline& tl, int64_t frame) {
  tl.Frame = std::max(tl.Frame, frame);
  ApplyDueChanges(tl);
}

void SkipSilence(ToneTimeline& tl, int64_t frame) {
  ApplyDueChanges(tl);
  if (tl.Hz == 0 && tl.Changes.empty()) tl.Frame = std::max(tl.Frame, frame);
}
