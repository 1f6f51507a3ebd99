#include "app/replay_record.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/core/engine.h"
#include "platform/log/log.h"
#include "platform/ui/ui_system.h"

namespace lapdash {

InputState QuietInput(const InputState& state) {
  InputState quiet = state;
  quiet.keysDown = 0;
  quiet.pointerDown = false;
  quiet.pointerUp = false;
  quiet.textTyped.clear();
  return quiet;
}

void RecordingInput::Poll(Input& input, double gameTime) {
  if (inner_) inner_->Poll(input, gameTime);
  last_ = input.State();
}

void ReplayInput::Poll(Input& input, double gameTime) {
  if (window_) {
    windowInput_.BeginFrame();
    window_->Poll(windowInput_, gameTime);
  }
  const InputState& state = next_ ? *next_ : quiet_;
  input.Restore(state);
  quiet_ = QuietInput(state);
  next_.reset();
}

std::unique_ptr<ReplayRecorder> ReplayRecorder::Open(const std::string& path,
                                                     const ReplayHeader& header,
                                                     std::string& error) {
  std::unique_ptr<ReplayRecorder> recorder(new ReplayRecorder());
  recorder->path_ = path;
  recorder->out_ = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
  if (!*recorder->out_) {
    error = path + ": cannot write the replay file";
    return nullptr;
  }
  const std::string line = ReplayHeaderLine(header);
  *recorder->out_ << line;
  recorder->out_->flush();
  recorder->bytes_ = line.size();
  recorder->width_ = header.width;
  recorder->height_ = header.height;
  return recorder;
}

ReplayRecorder::~ReplayRecorder() {
  if (!finished_ && out_) {
    FlushPending();
    out_->flush();
  }
}

void ReplayRecorder::Attach(Engine& engine) {
  auto input = std::make_unique<RecordingInput>(engine.TakeInputSource());
  input_ = input.get();
  engine.SetInputSource(std::move(input));
  scene_ = engine.ActiveSceneIndex();
}

void ReplayRecorder::BeforeFrame(Engine& engine) {
  const UiSystem& ui = UiSystem::Of(engine);
  if (ui.ScreenWidth() == width_ && ui.ScreenHeight() == height_) return;
  width_ = ui.ScreenWidth();
  height_ = ui.ScreenHeight();
  next_.emplace();
  next_->width = width_;
  next_->height = height_;
}

void ReplayRecorder::AfterFrame(Engine& engine, bool tap) {
  ReplayStep step = next_ ? std::move(*next_) : ReplayStep{};
  next_.reset();
  step.dt = engine.LastFrameElapsed();
  ++frames_;
  if (tap) ++taps_;
  time_ = engine.GetTime().time;
  if (input_) {
    // Only what differs from a frame in which nothing happened is kept.
    const InputState& state = input_->Last();
    if (state != quietBefore_) step.input = state;
    quietBefore_ = QuietInput(state);
  }
  if (engine.ActiveSceneIndex() != scene_) {
    scene_ = engine.ActiveSceneIndex();
    step.scene = scene_;
  }
  if (full_) return;
  const bool quiet = !step.input && !step.width && !step.scene;
  if (quiet && pending_ && pending_->dt == step.dt && pending_->frames < kMaxReplayFrames) {
    ++pending_->frames;
    return;
  }
  FlushPending();
  if (quiet) {
    pending_ = step;
  } else {
    Write(step);
  }
}

void ReplayRecorder::FlushPending() {
  if (!pending_) return;
  const ReplayStep step = *pending_;
  pending_.reset();
  Write(step);
}

void ReplayRecorder::Write(const ReplayStep& step) {
  if (full_) return;
  const std::string line = ReplayStepLine(step);
  // Room is kept for the end line.
  if (bytes_ + line.size() + 200 > kMaxReplayBytes) {
    full_ = true;
    LogErrorFormat("record: {} reached {} MiB; the recording ends at frame {}", path_,
                   kMaxReplayBytes >> 20, frames_ - 1);
    return;
  }
  *out_ << line;
  bytes_ += line.size();
  if (step.frames == 1) out_->flush();  // a crash keeps the frames up to it
}

void ReplayRecorder::Finish(Engine& engine) {
  (void)engine;
  if (finished_) return;
  finished_ = true;
  FlushPending();
  if (full_) {
    out_->flush();
    return;  // the file ends without its end line, as a cut recording does
  }
  ReplayEnd end;
  end.frames = frames_;
  end.taps = taps_;
  end.time = time_;
  *out_ << ReplayEndLine(end);
  out_->flush();
  if (!*out_) LogErrorFormat("record: {}: the replay file could not be written whole", path_);
}

std::string PathForReplay(const std::string& text) {
  std::error_code ec;
  if (text.empty() || !std::filesystem::is_regular_file(text, ec)) return text;
  const std::filesystem::path absolute = std::filesystem::absolute(text, ec);
  return ec ? text : absolute.lexically_normal().string();
}

std::optional<std::string> ReadPrefsForReplay(const std::string& path) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxReplayPrefsBytes) {
    LogErrorFormat("record: {} is over {} bytes; the replay starts with no preferences", path,
                   kMaxReplayPrefsBytes);
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace lapdash
