#include "folders/writer_pool.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace velmora {

int DefaultWriterThreads(bool on_share) {
  if (!on_share) return 1;
  const int hardware = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(hardware, 2, 4);
}

// A thread that the system refuses to start is done without; with none at all, every folder
// is made by the walk.
WriterPool::WriterPool(FileSystem& fs, const WriterLimits& limits) : fs_(fs), limits_(limits) {
  try {
    for (int i = 0; i < limits_.threads; ++i) writers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
  }
}

WriterPool::~WriterPool() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  for (std::thread& writer : writers_) writer.join();
}

std::shared_ptr<WriterPool::Job> WriterPool::Make(std::shared_ptr<Folder> parent, std::string name,
                                                  std::optional<PlaylistPlan> playlist) {
  if (writers_.empty() || parent == nullptr) return nullptr;
  auto job = std::make_shared<Job>(std::move(parent), std::move(name), std::move(playlist));
  {
    std::lock_guard lock(mutex_);
    if (out_ >= limits_.max_folders) return nullptr;
    ++out_;
    ++unfinished_;
    if (queue_.size() >= 2 * limits_.max_folders) {  // jobs taken before a writer came
      std::erase_if(queue_, [](const auto& j) { return j->state == Job::State::kDropped; });
    }
    queue_.push_back(job);
  }
  work_.notify_one();
  return job;
}

bool WriterPool::Take(Job& job) {
  std::unique_lock lock(mutex_);
  --out_;
  if (job.state == Job::State::kWaiting) {
    job.state = Job::State::kDropped;
    --unfinished_;
    return false;
  }
  done_.wait(lock, [&] { return job.state == Job::State::kDone; });
  return true;
}

void WriterPool::TakeBack(Job& job) {
  if (!Take(job) || job.create_error != 0) return;
  if (job.playlist != nullptr) {
    job.playlist->Discard();
    job.playlist.reset();
  }
  // Every handle on it is closed first: on Windows an open folder cannot be removed.
  const bool opened = std::exchange(job.folder, nullptr) != nullptr;
  // The folder is removed only if it is still the one made; one that could not be opened to
  // learn its identity (nor can now) is removed only if it is empty, which the removal itself
  // makes sure of.
  std::unique_ptr<Folder> now;
  const int error = fs_.OpenSubFolder(*job.parent, job.name, SubFolderUse::kEnter, &now);
  if (opened && (error != 0 || now->identity() != job.identity)) return;
  now.reset();
  (void)fs_.RemoveSubFolder(*job.parent, job.name, /*force=*/false);  // refused unless empty
}

void WriterPool::Discard(std::unique_ptr<TextFile> file, std::shared_ptr<Folder> folder) {
  if (file == nullptr) return;
  if (writers_.empty()) {
    file->Discard();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    ++discarding_;
    discards_.emplace_back(std::move(file), std::move(folder));
  }
  work_.notify_one();
}

void WriterPool::AwaitDiscards() {
  std::unique_lock lock(mutex_);
  discarded_.wait(lock, [&] { return discarding_ == 0; });
}

std::size_t WriterPool::out() const {
  std::lock_guard lock(mutex_);
  return out_;
}

std::size_t WriterPool::unfinished() const {
  std::lock_guard lock(mutex_);
  return unfinished_;
}

void WriterPool::Work() {
  std::unique_lock lock(mutex_);
  while (!stop_ || !discards_.empty()) {
    if (!discards_.empty()) {
      auto [file, folder] = std::move(discards_.back());
      discards_.pop_back();
      lock.unlock();
      file->Discard();
      file.reset();
      folder.reset();
      lock.lock();
      if (--discarding_ == 0) discarded_.notify_all();
      continue;
    }
    if (stop_) break;
    if (queue_.empty()) {
      work_.wait(lock);
      continue;
    }
    std::shared_ptr<Job> job = std::move(queue_.back());
    queue_.pop_back();
    if (job->state != Job::State::kWaiting) continue;  // taken meanwhile
    job->state = Job::State::kRunning;
    lock.unlock();
    Run(*job);
    lock.lock();
    job->state = Job::State::kDone;
    --unfinished_;
    done_.notify_all();
  }
}

// The calls the walk would make: the folder is made, or found taken and checked; a folder
// made or found is opened, for the folders below it and for the take back.
void WriterPool::Run(Job& job) {
  job.create_error = fs_.CreateSubFolder(*job.parent, job.name);
  if (job.create_error != 0) {
    if (!fs_.IsAlreadyExists(job.create_error)) return;
    job.check_error = fs_.CheckSubFolder(*job.parent, job.name);
    if (job.check_error != 0) return;
  }
  std::unique_ptr<Folder> opened;
  if (fs_.OpenSubFolder(*job.parent, job.name, SubFolderUse::kEnter, &opened) != 0) return;
  if (job.create_error == 0) {
    job.identity = opened->identity();
    if (job.playlist_plan) {
      job.playlist_tried = true;
      job.playlist = fs_.CreateText(opened.get(), job.playlist_plan->name,
                                    job.playlist_plan->options, &job.playlist_error);
    }
  }
  job.folder = std::move(opened);
}

}  // namespace velmora
