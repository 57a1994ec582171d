/*
 * Checks that tone changes stamped in nanoseconds turn into the right 48 kHz samples, at the right
 * frames. Timeline() builds a started timeline, Render() draws samples from it, and Runs() reduces
 * those to runs of equal values that can be compared with half periods worked out by hand. A
 * timeline keeps its position between calls, so the tests that render in pieces or skip ahead
 * depend on the order of their calls.
 */
#include "platform/speaker/tone_timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int64_t kMs = 1'000'000;

// A timeline at 48 kHz starting at host time 5 s with the given changes.
ToneTimeline Timeline(std::initializer_list<ToneChange> changes) {
  // AtNs in the tests counts from the start, so 5 s is added to each change here. BeginTones comes
  // last, once the changes are in place.
  ToneTimeline tl;
  for (ToneChange c : changes) tl.Changes.push_back({5000 * kMs + c.AtNs, c.Hz});
  BeginTones(tl);
  return tl;
}

std::vector<int16_t> Render(ToneTimeline& tl, int count) {
  std::vector<int16_t> out(count);
  RenderTones(tl, out.data(), count);
  return out;
}

struct WaveRun {
  int16_t Value;
  int Length;
  bool operator==(const WaveRun&) const = default;
};

// The samples as runs of equal values: a square wave's half periods and its silences.
std::vector<WaveRun> Runs(const std::vector<int16_t>& samples) {
  std::vector<WaveRun> runs;
  for (int16_t s : samples) {
    // A new run starts at length 0, because the line below counts the sample for new and continued
    // runs alike.
    if (runs.empty() || runs.back().Value != s) runs.push_back({s, 0});
    runs.back().Length++;
  }
  return runs;
}

// The lengths of the runs that lie wholly between frames from and to.
std::vector<int> RunLengthsWithin(const std::vector<int16_t>& samples, int from, int to) {
  std::vector<int> lengths;
  int start = 0;
  for (WaveRun r : Runs(samples)) {
    // A run that straddles a bound is left out, since its length may mix two pitches.
    if (start >= from && start + r.Length <= to) lengths.push_back(r.Length);
    start += r.Length;
  }
  return lengths;
}

}  // namespace

TEST(ToneTimeline, ShortToneLastsItsTimeOnTheClock) {
  ToneTimeline tl = Timeline({{0, 2000}, {2 * kMs, 0}});
  std::vector<int16_t> out = Render(tl, 480);
  // 2 ms at 48 kHz are 96 frames: four periods of 24, then silence.
  std::vector<WaveRun> expected;
  for (int i = 0; i < 4; i++) {
    expected.push_back({kToneLevel, 12});
    expected.push_back({static_cast<int16_t>(-kToneLevel), 12});
  }
  expected.push_back({0, 480 - 96});
  EXPECT_EQ(Runs(out), expected);
}

TEST(ToneTimeline, PitchChangesAtOnceWithoutGap) {
  ToneTimeline tl = Timeline({{0, 550}, {100 * kMs, 660}, {200 * kMs, 0}});
  std::vector<int16_t> out = Render(tl, 9600 + 100);
  for (int i = 0; i < 9600; i++) ASSERT_NE(out[i], 0) << "gap at frame " << i;
  for (int i = 9600; i < 9700; i++) ASSERT_EQ(out[i], 0) << "sound after the stop at " << i;
  // Half periods: 48000 / 1100 = 43.6 frames before the change, 48000 / 1320 = 36.4 after.
  std::vector<int> before = RunLengthsWithin(out, 0, 4800);
  std::vector<int> after = RunLengthsWithin(out, 4800, 9600);
  // 100 ms are 4800 frames, which hold about 110 half periods at 550 Hz and 132 at 660 Hz; the
  // bounds leave room for the runs cut at the edges.
  EXPECT_GE(before.size(), 100u);
  EXPECT_GE(after.size(), 120u);
  for (int length : before) EXPECT_TRUE(length == 43 || length == 44) << length;
  for (int length : after) EXPECT_TRUE(length == 36 || length == 37) << length;
}

TEST(ToneTimeline, ChunksDoNotChangeTheSamples) {
  auto changes = {ToneChange{0, 750}, {3 * kMs, 0}, {7 * kMs, 3000}, {9 * kMs, 1000},
                  {21 * kMs, 0}};
  ToneTimeline whole = Timeline(changes);
  std::vector<int16_t> expected = Render(whole, 1200);
  // 1200 frames do not divide by 7 or 1199, so those passes end in a shorter chunk, of 3 frames
  // and of 1.
  for (int chunk : {1, 7, 240, 1199}) {
    ToneTimeline tl = Timeline(changes);
    std::vector<int16_t> out;
    while (out.size() < expected.size()) {
      int count = std::min<int>(chunk, expected.size() - out.size());
      std::vector<int16_t> part = Render(tl, count);
      out.insert(out.end(), part.begin(), part.end());
    }
    EXPECT_EQ(out, expected) << "chunks of " << chunk;
  }
}

TEST(ToneTimeline, RenderTellsSilenceFromSound) {
  ToneTimeline tl = Timeline({{0, 0}, {10 * kMs, 1000}});
  int16_t out[480];
  // 10 ms are 480 frames, so the first call ends just before the tone and the second draws its
  // first frame.
  EXPECT_FALSE(RenderTones(tl, out, 480));
  EXPECT_TRUE(RenderTones(tl, out, 1));
}

TEST(ToneTimeline, SkipSilenceSkipsOnlySilenceThatNothingEndsYet) {
  struct Case {
    const char* what;
    std::initializer_list<ToneChange> changes;
    int64_t frameAfterSkip;
  } cases[] = {
      {"a tone sounding", {{0, 1000}, {200 * kMs, 0}}, 480},
      {"a gap before the next tone", {{0, 1000}, {5 * kMs, 0}, {50 * kMs, 2000}}, 480},
      {"silence after the last stop", {{0, 1000}, {5 * kMs, 0}}, 4800},
  };
  for (const Case& c : cases) {
    ToneTimeline tl = Timeline(c.changes);
    Render(tl, 480);
    // 4800 is the frame to reach, not a count: from frame 480 a count would end at 5280.
    SkipSilence(tl, 4800);
    EXPECT_EQ(tl.Frame, c.frameAfterSkip) << c.what;
  }
}

TEST(ToneTimeline, SkipTonesTakesTheChangesPassedOver) {
  ToneTimeline tl = Timeline({{0, 0}, {10 * kMs, 1000}, {20 * kMs, 2000}, {200 * kMs, 0}});
  // 4800 frames are 100 ms, past the changes at 0, 10 and 20 ms; only the stop at 200 ms stays
  // queued.
  SkipTones(tl, 4800);
  EXPECT_EQ(tl.Hz, 2000);
  EXPECT_EQ(tl.Changes.size(), 1u);
  // 12 frames are one half period at 2000 Hz.
  std::vector<int16_t> out = Render(tl, 12);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s != 0; }));
}
