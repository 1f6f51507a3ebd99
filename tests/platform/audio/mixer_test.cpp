// The mixer run offline, as the audio thread would run it: mixing, volume, mute, the music loop
// with its fade, and the limit of voices.
#include "platform/audio/mixer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/audio/mixer_sounds.h"
#include "support/error_lines.h"
#include "support/temp_folder.h"

namespace lapdash::testing {
namespace {

// A clip of n samples all of value v at rate.
SoundClip Constant(int n, std::int16_t v, int rate = 1000) {
  SoundClip clip;
  clip.sampleRate = rate;
  clip.samples.assign(static_cast<std::size_t>(n), v);
  return clip;
}

std::vector<std::int16_t> Mix(Mixer& mixer, int frames) {
  std::vector<std::int16_t> out(static_cast<std::size_t>(frames), 12345);
  mixer.Mix(out.data(), frames);
  return out;
}

TEST(Mixer, EffectsAddUpPlayOnceAndLeaveSilence) {
  Mixer mixer(1000);
  const int a = mixer.AddClip(Constant(10, 1000));
  const int b = mixer.AddClip(Constant(5, -300));
  EXPECT_EQ(Mix(mixer, 4), std::vector<std::int16_t>(4, 0)) << "silence before any sound";
  mixer.Play(a);
  mixer.Play(b);
  const auto out = Mix(mixer, 12);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(out[static_cast<std::size_t>(i)], 700) << i;
  EXPECT_EQ(out[9], 1000);
  EXPECT_EQ(out[11], 0) << "both ended";
  EXPECT_EQ(mixer.ActiveVoices(), 0);
  // Out-of-range clips and empty clips are refused, not played.
  mixer.Play(7);
  mixer.Play(-1);
  EXPECT_EQ(mixer.AddClip(SoundClip{}), -1);
  EXPECT_EQ(Mix(mixer, 3), std::vector<std::int16_t>(3, 0));
}

TEST(Mixer, VolumeScalesMuteSilencesAndTheSumIsClampedNotWrapped) {
  struct Row {
    float volume;
    bool muted;
    std::int16_t sample;
    int copies;
    std::int16_t expected;
  };
  const Row rows[] = {
      {1.0f, false, 1000, 1, 1000},     {0.5f, false, 1000, 1, 500},
      {0.25f, false, -2000, 1, -500},   {1.0f, true, 1000, 1, 0},
      {0.0f, false, 1000, 1, 0},        {1.0f, false, 30000, 3, 32767},
      {1.0f, false, -30000, 3, -32768}, {2.0f, false, 1000, 1, 1000},  // volume clamped to 1
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.volume << (row.muted ? " muted " : " ") << row.sample
                                      << " x" << row.copies);
    Mixer mixer(1000);
    const int clip = mixer.AddClip(Constant(8, row.sample));
    mixer.SetVolume(row.volume);
    mixer.SetMuted(row.muted);
    for (int i = 0; i < row.copies; ++i)
      mixer.Play(clip);
    EXPECT_EQ(Mix(mixer, 4)[2], row.expected);
  }
  // Unmuting brings back the volume set before.
  Mixer mixer(1000);
  const int clip = mixer.AddClip(Constant(8, 1000));
  mixer.SetVolume(0.5f);
  mixer.SetMuted(true);
  mixer.SetMuted(false);
  mixer.Play(clip);
  EXPECT_EQ(Mix(mixer, 2)[0], 500);
}

TEST(Mixer, ASlowerClipIsResampledToTheOutputRate) {
  // A ramp at half the output rate: each clip sample lasts two frames, halfway interpolated.
  SoundClip ramp;
  ramp.sampleRate = 500;
  ramp.samples = {0, 100, 200, 300};
  Mixer mixer(1000);
  mixer.Play(mixer.AddClip(ramp));
  const auto out = Mix(mixer, 10);
  EXPECT_EQ(out, (std::vector<std::int16_t>{0, 50, 100, 150, 200, 250, 300, 150, 0, 0}));

  // A loop faster than the output and shorter than one step wraps round more than once a frame.
  SoundClip tiny;
  tiny.sampleRate = 3000;
  tiny.samples = {600};
  Mixer fast(1000);
  fast.StartLoop(fast.AddClip(tiny));
  EXPECT_EQ(Mix(fast, 4), std::vector<std::int16_t>(4, 600));
}

TEST(Mixer, MusicLoopsWithoutASeamAndFadesWhenStoppedOrReplaced) {
  SoundClip loop;
  loop.sampleRate = 1000;
  loop.samples = {10, 20, 30, 40};
  Mixer mixer(1000);
  const int music = mixer.AddClip(loop);
  const int other = mixer.AddClip(Constant(4, 500));
  mixer.StartLoop(music);
  auto out = Mix(mixer, 10);
  EXPECT_EQ(out, (std::vector<std::int16_t>{10, 20, 30, 40, 10, 20, 30, 40, 10, 20}));
  EXPECT_TRUE(mixer.MusicPlaying());
  mixer.StartLoop(music);  // the same loop goes on where it was
  EXPECT_EQ(Mix(mixer, 2), (std::vector<std::int16_t>{30, 40}));

  // Replaced: the new loop at full level at once, the old one fading out under it.
  mixer.StartLoop(other);
  out = Mix(mixer, Mixer::kFadeFrames + 8);
  EXPECT_EQ(out[0], 510) << "the old loop's first faded frame is at full level";
  EXPECT_LT(out[Mixer::kFadeFrames / 2], 500 + 30);
  EXPECT_EQ(out[Mixer::kFadeFrames + 4], 500);

  // Stopped: a fade to silence, never a jump to 0.
  mixer.StopLoop();
  out = Mix(mixer, Mixer::kFadeFrames + 8);
  for (int i = 1; i < Mixer::kFadeFrames; ++i)
    ASSERT_LE(std::abs(out[static_cast<std::size_t>(i)] - out[static_cast<std::size_t>(i - 1)]), 2)
        << i;
  EXPECT_EQ(out[Mixer::kFadeFrames + 4], 0);
  EXPECT_FALSE(mixer.MusicPlaying());
}

// A paused loop ramps down (no click), holds its place while silent and ramps back up where it
// was; a new loop started while paused plays at its level at once.
TEST(Mixer, APausedLoopRampsDownHoldsItsPlaceAndGoesOn) {
  Mixer mixer(1000);
  const int music = mixer.AddClip(Constant(4, 1000));
  SoundClip ramp;
  ramp.sampleRate = 1000;
  for (int i = 0; i < 4000; ++i)
    ramp.samples.push_back(static_cast<std::int16_t>(i % 2000));
  const int counting = mixer.AddClip(ramp);
  mixer.StartLoop(music);
  EXPECT_EQ(Mix(mixer, 4), (std::vector<std::int16_t>(4, 1000)));

  mixer.PauseLoop(true);
  auto out = Mix(mixer, Mixer::kFadeFrames + 16);
  for (int i = 1; i < Mixer::kFadeFrames; ++i)
    ASSERT_LE(std::abs(out[static_cast<std::size_t>(i)] - out[static_cast<std::size_t>(i - 1)]), 2)
        << i;
  EXPECT_EQ(out.back(), 0);
  EXPECT_TRUE(mixer.MusicPlaying()) << "paused is not stopped";
  EXPECT_EQ(Mix(mixer, 100), (std::vector<std::int16_t>(100, 0)));

  mixer.PauseLoop(false);
  out = Mix(mixer, Mixer::kFadeFrames + 16);
  EXPECT_LT(out[0], 10) << "it comes back through the ramp";
  EXPECT_EQ(out.back(), 1000);

  // The place is held while paused: a counting loop goes on from the sample it stopped at.
  mixer.StartLoop(counting);
  Mix(mixer, Mixer::kFadeFrames + 100);  // the old loop fades; the new one is 1124 in
  mixer.PauseLoop(true);
  Mix(mixer, Mixer::kFadeFrames + 500);  // down to silence, 1024 more played on the way
  mixer.PauseLoop(false);
  out = Mix(mixer, Mixer::kFadeFrames + 1);
  // Back at full level kFadeFrames frames after the resume, at the place it held plus them.
  const int held = (Mixer::kFadeFrames + 100 + Mixer::kFadeFrames) % 2000;
  EXPECT_EQ(out.back(), (held + Mixer::kFadeFrames) % 2000);

  mixer.PauseLoop(true);
  Mix(mixer, Mixer::kFadeFrames + 1);
  mixer.StartLoop(music);  // a new loop while paused: at its level at once, the paused one silent
  out = Mix(mixer, Mixer::kFadeFrames + 2);
  EXPECT_EQ(out.front(), 1000);
  EXPECT_EQ(out.back(), 1000);
}

TEST(Mixer, PastTheVoiceLimitTheSoundFurthestThroughGivesWay) {
  Mixer mixer(1000);
  // Voice k plays a clip of value k + 1 and length 100; each starts one frame after the last.
  std::vector<int> clips;
  for (int k = 0; k <= Mixer::kVoices; ++k)
    clips.push_back(mixer.AddClip(Constant(100, static_cast<std::int16_t>(k + 1))));
  int sum = 0;
  for (int k = 0; k < Mixer::kVoices; ++k) {
    mixer.Play(clips[static_cast<std::size_t>(k)]);
    Mix(mixer, 1);
    sum += k + 1;
  }
  EXPECT_EQ(mixer.ActiveVoices(), Mixer::kVoices);
  // One more: the first (furthest through) stops, the newest plays.
  mixer.Play(clips.back());
  const auto out = Mix(mixer, 1);
  EXPECT_EQ(out[0], sum - 1 + (Mixer::kVoices + 1));
  EXPECT_EQ(mixer.ActiveVoices(), Mixer::kVoices);
}

TEST(Mixer, CommandsPastTheQueueBeforeTheNextMixAreDropped) {
  Mixer mixer(1000);
  const int effect = mixer.AddClip(Constant(10, 1));
  const int music = mixer.AddClip(Constant(10, 100));
  for (int i = 0; i < Mixer::kQueuedCommands; ++i)
    mixer.Play(effect);
  mixer.StartLoop(music);  // the 65th: dropped
  Mix(mixer, 1);
  EXPECT_FALSE(mixer.MusicPlaying());
  EXPECT_EQ(mixer.ActiveVoices(), Mixer::kVoices);
  mixer.StartLoop(music);  // the queue is empty again
  Mix(mixer, 1);
  EXPECT_TRUE(mixer.MusicPlaying());
}

TEST(MixerSounds, TheShippedSoundsLoadAndPlayByNameAndTheVolumeFollowsItsSquare) {
  MixerSounds sounds(44100);
  const int loaded =
      sounds.LoadFolder(std::string(LAPDASH_SOURCE_DIR) + "/assets/Resources/Sounds");
  EXPECT_EQ(loaded, 21);
  EXPECT_EQ(sounds.GetMixer().ClipCount(), loaded);
  // The music plays under the effects.
  sounds.StartMusic("music_race");
  std::vector<std::int16_t> music(4096);
  sounds.GetMixer().Mix(music.data(), 4096);
  EXPECT_TRUE(sounds.GetMixer().MusicPlaying());
  int musicPeak = 0;
  for (std::int16_t v : music)
    musicPeak = std::max(musicPeak, std::abs(static_cast<int>(v)));
  EXPECT_GT(musicPeak, 500);
  EXPECT_LE(musicPeak, static_cast<int>(MixerSounds::kMusicGain * 22937) + 2);
  sounds.StopMusic();
  sounds.GetMixer().Mix(music.data(), 4096);
  EXPECT_FALSE(sounds.GetMixer().MusicPlaying());

  sounds.Play("jump");
  sounds.Play("no such sound");
  std::vector<std::int16_t> out(2048);
  sounds.GetMixer().Mix(out.data(), 2048);
  EXPECT_EQ(sounds.GetMixer().ActiveVoices(), 1);
  int peak = 0;
  for (std::int16_t v : out)
    peak = std::max(peak, std::abs(static_cast<int>(v)));
  EXPECT_GT(peak, 1000) << "the jump is heard";

  // Half the volume is a quarter of the amplitude.
  SoundClip clip = Constant(100, 10000);
  MixerSounds quiet(1000);
  Mixer& mixer = quiet.GetMixer();
  mixer.AddClip(clip);
  quiet.SetVolume(50);
  mixer.Play(0);
  EXPECT_EQ(Mix(mixer, 1)[0], 2500);
  quiet.SetVolume(150);  // clamped to 100; the first sound still plays under the second
  mixer.Play(0);
  EXPECT_EQ(Mix(mixer, 1)[0], 20000);
}

TEST(MixerSounds, AFileThatDoesNotReadIsOneErrorLineAndStaysSilent) {
  TempFolder folder("audio");
  const std::string shipped = std::string(LAPDASH_SOURCE_DIR) + "/assets/Resources/Sounds/";
  std::filesystem::copy_file(shipped + "jump.wav", folder.Path() / "jump.wav");
  std::ofstream(folder.Path() / "land.wav") << "not a sound";
  ErrorLines errors;
  MixerSounds sounds(22050);
  EXPECT_EQ(sounds.LoadFolder(folder.Path().string()), 1);
  // The bad file and each missing one: one line each, naming it.
  ASSERT_EQ(errors.lines.size(), 20u);
  EXPECT_EQ(errors.lines[2], "sound: " + (folder.Path() / "land.wav").string() +
                                 ": not a sound file (no RIFF WAVE header); it stays silent");
  sounds.Play("land");
  sounds.StartMusic("music_menu");  // missing: no music
  std::vector<std::int16_t> out(64);
  sounds.GetMixer().Mix(out.data(), 64);
  EXPECT_EQ(out, std::vector<std::int16_t>(64, 0));
  EXPECT_FALSE(sounds.GetMixer().MusicPlaying());
  sounds.Play("jump");
  sounds.GetMixer().Mix(out.data(), 64);
  EXPECT_EQ(sounds.GetMixer().ActiveVoices(), 1);
}

}  // namespace
}  // namespace lapdash::testing
