#include "platform/speaker/sound_speaker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

// Sets an environment variable for a scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The default sound device of this process is whatever `pcm` says in an
// asoundrc of a temporary configuration folder; whatever alsa-lib or the
// speaker write on stderr is caught in a file.
class SoundSpeakerTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/halvex-speaker-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::create_directories(dir_ / "alsa");
    configHome_.emplace("XDG_CONFIG_HOME", dir_);
    int caught = open((dir_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(caught, 0);
    savedStderr_ = dup(2);
    dup2(caught, 2);
    close(caught);
  }

  void TearDown() override {
    CloseSoundSpeaker();
    dup2(savedStderr_, 2);
    close(savedStderr_);
    configHome_.reset();
    std::filesystem::remove_all(dir_);
  }

  void UseDevice(const std::string& pcm) {
    std::ofstream(dir_ / "alsa" / "asoundrc") << "pcm.!default " << pcm << "\n";
  }

  std::string CaughtStderr() {
    std::ifstream in(dir_ / "stderr");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path dir_;
  std::optional<ScopedEnv> configHome_;
  int savedStderr_ = -1;
};

// Lengths of the runs of equal non-zero samples: the half periods of a square wave.
std::vector<int> HalfPeriods(const std::vector<int16_t>& samples) {
  std::vector<int> lengths;
  for (size_t i = 0; i < samples.size();) {
    size_t j = i;
    while (j < samples.size() && samples[j] == samples[i]) j++;
    if (samples[i] != 0) lengths.push_back(static_cast<int>(j - i));
    i = j;
  }
  return lengths;
}

// Lengths of the runs of silence after the first sound: a square wave has
// none, so each is a gap between tones or inside one.
std::vector<int> Gaps(const std::vector<int16_t>& samples) {
  std::vector<int> gaps;
  auto sound = std::find_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; });
  int quiet = 0;
  for (auto it = sound; it != samples.end(); ++it) {
    if (*it == 0) {
      quiet++;
    } else if (quiet > 0) {
      gaps.push_back(quiet);
      quiet = 0;
    }
  }
  return gaps;
}

uintmax_t FileSize(const std::filesystem::path& file) {
  std::error_code error;
  uintmax_t size = std::filesystem::file_size(file, error);
  return error ? 0 : size;
}

std::vector<int16_t> ReadSamples(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<int16_t> samples;
  int16_t s;
  while (in.read(reinterpret_cast<char*>(&s), sizeof s)) samples.push_back(s);
  return samples;
}

}  // namespace

TEST_F(SoundSpeakerTest, NoDeviceIsSilentAndSaysNothing) {
  UseDevice("{ type hw; card \"nosuchcard\" }");  // alsa-lib reports this on stderr
  SpeakerEnd* speaker = OpenSoundSpeaker();
  ASSERT_NE(speaker, nullptr);
  speaker->Start(2000);
  speaker->Stop();
  CloseSoundSpeaker();
  EXPECT_EQ(CaughtStderr(), "");
}

TEST_F(SoundSpeakerTest, SoundServerOfAnotherUserSaysNothing) {
  // libpulse, under ALSA's pulse plugin, complains about such a folder.
  std::filesystem::path run = dir_ / "run";
  std::filesystem::create_directory(run);
  ASSERT_EQ(chown(run.c_str(), 65534, 65534), 0);
  ScopedEnv runtimeDir("XDG_RUNTIME_DIR", run);
  UseDevice("pulse");
  OpenSoundSpeaker()->Start(2000);
  CloseSoundSpeaker();
  EXPECT_EQ(CaughtStderr(), "");
}

TEST_F(SoundSpeakerTest, StartUpNeverWaitsForTheDevice) {
  // The device writes what it plays into a FIFO: opening it blocks until a
  // reader comes, so the device stays unopened while nothing reads.
  std::string fifo = dir_ / "played";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  UseDevice("{ type file; slave.pcm \"null\"; file \"" + fifo + "\"; format \"raw\" }");

  // The reader comes once OpenSoundSpeaker has returned, or after a while
  // if it never does, so that a speaker that waits fails instead of hanging.
  std::mutex mutex;
  std::condition_variable opened;
  bool returned = false;
  bool readerWaitedInVain = false;
  std::vector<int16_t> played;
  std::atomic<size_t> playedCount{0};
  std::thread reader([&] {
    {
      std::unique_lock lock(mutex);
      readerWaitedInVain =
          !opened.wait_for(lock, std::chrono::seconds(5), [&] { return returned; });
    }
    int fd = open(fifo.c_str(), O_RDONLY);  // lets the device open
    int16_t buffer[4096];
    ssize_t n;
    while (fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0) {
      played.insert(played.end(), buffer, buffer + n / 2);
      playedCount = played.size();
    }
    if (fd >= 0) close(fd);
  });

  SpeakerEnd* speaker = OpenSoundSpeaker();
  speaker->Start(3000);  // neither of these waits for the device either
  speaker->Stop();
  {
    std::lock_guard lock(mutex);
    returned = true;
    opened.notify_one();
  }
  speaker->Start(1000);
  // Sound until the device has taken a good stretch of the tone (on a busy
  // machine the device may open late), but never wait forever.
  for (int i = 0; i < 500 && playedCount < 9600; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  speaker->Stop();
  CloseSoundSpeaker();  // closing the device ends the reader
  reader.join();

  EXPECT_FALSE(readerWaitedInVain) << "start-up waited for the device";
  // The 1000 Hz tone reached the device: half periods of 48000 / 2000 frames.
  std::vector<int> halves = HalfPeriods(played);
  ASSERT_GE(halves.size(), 10u);
  for (size_t i = 1; i + 1 < halves.size(); i++) EXPECT_EQ(halves[i], 24) << "half period " << i;
  EXPECT_EQ(CaughtStderr(), "");
}

TEST_F(SoundSpeakerTest, ATonePlaysWholeAfterTheStreamWentIdle) {
  std::filesystem::path file = dir_ / "played.raw";
  UseDevice("{ type file; slave.pcm \"null\"; file \"" + file.string() + "\"; format \"raw\" }");
  SpeakerEnd* speaker = OpenSoundSpeaker();
  // The first tone only once the device has taken the stream's first
  // silence: on a busy machine the device may open late, and sound older
  // than the backlog is dropped, never played late.
  for (int i = 0; i < 500 && FileSize(file) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GT(FileSize(file), 0u) << "the device never opened";
  for (int i = 0; i < 2; i++) {
    speaker->Start(1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    speaker->Stop();
    // Long enough a silence for the stream to pause, or stop where it cannot.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
  }
  CloseSoundSpeaker();

  std::vector<int16_t> played = ReadSamples(file);
  // Two tones with one silence between them, and nothing cut out of either:
  // half periods of 48000 / 2000 frames, but where a tone starts or ends.
  EXPECT_EQ(Gaps(played).size(), 1u);
  std::vector<int> halves = HalfPeriods(played);
  ASSERT_GE(halves.size(), 20u);
  EXPECT_LE(std::count_if(halves.begin(), halves.end(), [](int h) { return h != 24; }), 4);
  EXPECT_EQ(CaughtStderr(), "");
}
