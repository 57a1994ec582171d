// The speaker on ALSA's default device. The key loop only stamps tone changes
// on the clock and queues them; a background thread opens the device, renders
// the queued changes as samples up to the present and writes them, so a tone
// sounds as long as it lasted on the clock, a few tens of milliseconds late
// (later only where the device runs late). The stream is kept from the
// opening to the end, paused between sounds. A device that cannot be opened
// or fails leaves the speaker silent.
#include "platform/speaker/sound_speaker.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/speaker/tone_timeline.h"

namespace {

constexpr int kRate = 48000;
// The device's buffer: well above the audio thread's scheduling delays on a busy machine.
constexpr unsigned kLatencyUs = 50000;
constexpr auto kTopUpEvery = std::chrono::milliseconds(5);
constexpr int64_t kSlackFrames = kRate / 100;           // render lag allowed in silence
constexpr int64_t kBacklogFrames = kRate / 5;           // older sound is dropped, never played late
constexpr int64_t kIdleFrames = kRate / 4;              // silence after which the stream pauses
constexpr int kChunkFrames = 1024;
constexpr int kPrefillFrames = 2LL * kRate * kLatencyUs / 1'000'000;  // twice the buffer

struct SoundSpeaker : SpeakerEnd {
  void Start(int hz) override;
  void Stop() override;
};

// What the key loop and the audio thread share, under Mutex.
struct SoundState {
  std::mutex Mutex;
  std::condition_variable Wakeup;
  ToneTimeline Tones;
  bool Quit = false;
  bool Silent = false;  // the device failed: changes are no longer queued
  std::thread AudioThread;
};

// On the heap and freed only by CloseSoundSpeaker, so that an exit that
// skips it never destroys what the audio thread still uses.
SoundState* Sound;
SoundSpeaker Speaker;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The change is stamped before the lock is taken: the audio thread may hold
// it for a while on a loaded machine, and a stamp taken after that wait would
// lengthen the tone that the change ends.
void QueueChange(int hz) {
  if (!Sound) return;
  int64_t at = NowNs();
  std::lock_guard lock(Sound->Mutex);
  if (Sound->Silent) return;
  Sound->Tones.Changes.push_back({at, hz});
  Sound->Wakeup.notify_one();
}

void SoundSpeaker::Start(int hz) {
  if (hz > 18) QueueChange(hz);
}

void SoundSpeaker::Stop() { QueueChange(0); }

// alsa-lib would print its own errors on stderr, over the screen.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

snd_pcm_t* OpenDevice() {
  snd_pcm_t* pcm = nullptr;
  // Opened without blocking, so that a device another program holds fails at once.
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
    return nullptr;
  if (snd_pcm_nonblock(pcm, 0) < 0 ||
      snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1,
                         kLatencyUs) < 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  return pcm;
}

// How late the device started to play the stream: all the time since the
// stream last started (or went on after a pause) while the device has played
// nothing of it (it holds all that was written), fixed once it plays. A
// server may start a new stream late (a null sink first plays out the
// silence it has rendered ahead, up to seconds): the tones then sound that
// much later, but whole.
struct StreamClock {
  int64_t StartNs = 0;    // host time of the last start
  int64_t Written = 0;    // frames written since, and those the device held then
  int64_t LateNs = 0;
  bool Playing = false;
};

int64_t QueuedFrames(snd_pcm_t* pcm) {
  snd_pcm_sframes_t queued = 0;
  return snd_pcm_delay(pcm, &queued) < 0 ? 0 : std::max<int64_t>(queued, 0);
}

void RestartClock(snd_pcm_t* pcm, StreamClock& clock) { clock = {NowNs(), QueuedFrames(pcm)}; }

int64_t LateNs(snd_pcm_t* pcm, StreamClock& clock, int64_t now) {
  if (!clock.Playing) {
    int64_t played = clock.Written - QueuedFrames(pcm);
    clock.LateNs = std::max<int64_t>(0, now - clock.StartNs - played * 1'000'000'000 / kRate);
    clock.Playing = played > 0;
  }
  return clock.LateNs;
}

// Writes all frames, restarting the stream after an underrun; false when the device fails.
bool WriteFrames(snd_pcm_t* pcm, const int16_t* samples, int count, StreamClock& clock) {
  while (count > 0) {
    snd_pcm_sframes_t written = snd_pcm_writei(pcm, samples, count);
    if (written < 0) {
      if (snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0) return false;
      RestartClock(pcm, clock);
      continue;
    }
    samples += written;
    count -= static_cast<int>(written);
    clock.Written += written;
  }
  return true;
}

// Keeps the render point near the present: over a silence that nothing ends
// yet at once, over sound only when the thread fell far behind (the process
// was stopped).
void CatchUp(ToneTimeline& tl, int64_t due) {
  if (due - tl.Frame > kBacklogFrames) SkipTones(tl, due - kBacklogFrames);
  SkipSilence(tl, due - kSlackFrames);
}

// A paused stream goes on where it stopped. One that starts, or starts again
// after an underrun, first gets silence: sound servers take a whole buffer at
// once when a stream starts, and without a reserve the next few milliseconds
// would already run dry. False when the device fails.
bool StartStream(snd_pcm_t* pcm, StreamClock& clock) {
  snd_pcm_state_t state = snd_pcm_state(pcm);
  if (state == SND_PCM_STATE_PAUSED) {
    if (snd_pcm_pause(pcm, 0) < 0) return false;
    RestartClock(pcm, clock);
    return true;
  }
  if (state != SND_PCM_STATE_PREPARED) return true;
  static const int16_t silence[kPrefillFrames] = {};
  RestartClock(pcm, clock);
  return WriteFrames(pcm, silence, kPrefillFrames, clock);
}

// Between sounds the stream is paused, not stopped: a server keeps a paused
// stream, while one stopped and started anew may start late each time. A
// stream that cannot pause (the device cannot, or it has run dry) plays out
// and stops; false when the device fails.
bool IdleStream(snd_pcm_t* pcm) {
  if (snd_pcm_pause(pcm, 1) >= 0) return true;
  snd_pcm_drain(pcm);
  return snd_pcm_prepare(pcm) >= 0;
}

// Renders and writes the timeline up to the present, as late as the device
// runs, every few milliseconds, until it has been silent for a while with no
// change pending, or the speaker closes; false when the device fails. On
// closing, all that sounded up to the present is written, however late the
// device runs.
bool StreamTones(snd_pcm_t* pcm, std::unique_lock<std::mutex>& lock) {
  int16_t samples[kChunkFrames];
  int64_t lastSound = Sound->Tones.Frame;
  StreamClock clock;
  lock.unlock();
  bool started = StartStream(pcm, clock);
  lock.lock();
  if (!started) return false;
  for (;;) {
    bool closing = Sound->Wakeup.wait_for(lock, kTopUpEvery, [] { return Sound->Quit; });
    lock.unlock();  // the device may take a while to answer
    int64_t now = NowNs();
    int64_t late = LateNs(pcm, clock, now);
    lock.lock();
    int64_t due = FrameAtNs(Sound->Tones, now - late);
    CatchUp(Sound->Tones, due);
    if (closing) due = FrameAtNs(Sound->Tones, now);
    while (Sound->Tones.Frame < due) {
      int count = static_cast<int>(std::min<int64_t>(due - Sound->Tones.Frame, kChunkFrames));
      if (RenderTones(Sound->Tones, samples, count)) lastSound = Sound->Tones.Frame;
      lock.unlock();
      bool written = StartStream(pcm, clock) && WriteFrames(pcm, samples, count, clock);
      lock.lock();
      if (!written) return false;
    }
    if (closing) return true;
    if (Sound->Tones.Frame - lastSound >= kIdleFrames && Sound->Tones.Changes.empty()) return true;
  }
}

// Streams from the opening on, while nothing sounds yet, and again whenever
// changes come after a silence, until the speaker closes or the device fails.
// The last stream ends with what was played up to its end, so a tone sounded
// just before the end is heard and nothing is left sounding.
void PlayTones(snd_pcm_t* pcm) {
  std::unique_lock lock(Sound->Mutex);
  for (;;) {
    if (!StreamTones(pcm, lock)) return;
    bool quit = Sound->Quit;
    lock.unlock();
    bool idle = quit ? snd_pcm_drain(pcm) >= 0 : IdleStream(pcm);
    lock.lock();
    if (quit || !idle) return;
    Sound->Wakeup.wait(lock, [] { return Sound->Quit || !Sound->Tones.Changes.empty(); });
    if (Sound->Tones.Changes.empty()) return;
    BeginTones(Sound->Tones);
  }
}

void RunAudioThread() {
  if (snd_pcm_t* pcm = OpenDevice()) {
    PlayTones(pcm);
    snd_pcm_drop(pcm);  // after a failure, stops whatever the device still holds
    snd_pcm_close(pcm);
  }
  std::lock_guard lock(Sound->Mutex);
  Sound->Silent = true;
  Sound->Tones.Changes.clear();
}

}  // namespace

SpeakerEnd* OpenSoundSpeaker() {
  if (Sound) return &Speaker;
  snd_lib_error_set_handler(IgnoreAlsaError);
  // The same for libpulse under ALSA's pulse plugin (a session whose runtime
  // folder belongs to someone else, say): its log goes to syslog instead.
  setenv("PULSE_LOG_SYSLOG", "1", 0);
  Sound = new SoundState;
  Sound->Tones.Rate = kRate;
  Sound->Tones.OriginNs = NowNs();  // the first stream starts at the opening
  // The device is opened on the audio thread: start-up never waits for it.
  // With no thread to be had the speaker is silent, as without a device.
  try {
    Sound->AudioThread = std::thread(RunAudioThread);
  } catch (const std::system_error&) {
    Sound->Silent = true;
  }
  return &Speaker;
}

void CloseSoundSpeaker() {
  if (!Sound) return;
  {
    std::lock_guard lock(Sound->Mutex);
    Sound->Quit = true;
    Sound->Wakeup.notify_one();
  }
  if (Sound->AudioThread.joinable()) Sound->AudioThread.join();
  delete Sound;
  Sound = nullptr;
  snd_config_update_free_global();
}
