// Tone changes stamped on the host clock and rendered as square-wave sample
// buffers: a tone lasts on the sound device exactly as long as it lasted on
// the clock, however late its samples are written.
#ifndef HALVEX_PLATFORM_SPEAKER_TONE_TIMELINE_H_
#define HALVEX_PLATFORM_SPEAKER_TONE_TIMELINE_H_

#include <cstdint>
#include <deque>

/// The square wave's amplitude: a quarter of full scale.
constexpr int16_t kToneLevel = 8192;

/// A tone starts (hz > 0) or stops (hz 0) at host time AtNs.
struct ToneChange {
  int64_t AtNs;
  int Hz;
};

struct ToneTimeline {
  std::deque<ToneChange> Changes;  // not yet rendered, oldest first
  int Rate = 48000;                // frames a second
  int64_t OriginNs = 0;            // host time of frame 0
  int64_t Frame = 0;               // the next frame to render
  int Hz = 0;                      // the tone at Frame; 0 is silence
  int64_t Phase = 0;               // counts 2 * Hz a frame; the wave flips at Rate
  int16_t Level = kToneLevel;      // the wave's current half
};

/// Makes the oldest pending change frame 0.
void BeginTones(ToneTimeline& tl);
/// The frame that belongs to host time ns.
int64_t FrameAtNs(const ToneTimeline& tl, int64_t ns);
/// Renders count frames from Frame on; false when all of them are silent.
bool RenderTones(ToneTimeline& tl, int16_t* out, int count);
/// Moves on to frame without rendering, taking the changes passed over.
void SkipTones(ToneTimeline& tl, int64_t frame);
/// Like SkipTones, but only over a silence that no pending change ends yet:
/// the gaps between tones are kept whole.
void SkipSilence(ToneTimeline& tl, int64_t frame);

#endif  // HALVEX_PLATFORM_SPEAKER_TONE_TIMELINE_H_
