#include "service/store/wal_checkpointer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace kestrava::service {
namespace {

// Writes what the file has in the page cache out to the disk, so that the
// next checkpoint's own waits for the disk are short.
void FlushToDisk(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::close(fd);
}

}  // namespace

WalCheckpointer::WalCheckpointer(const std::filesystem::path& file, WalLimits limits)
    : db_(file), limits_(limits), file_(file), wal_(file.string() + "-wal") {
  db_.Execute("PRAGMA busy_timeout=5000");
  db_.Execute("PRAGMA synchronous=NORMAL");
  thread_ = std::thread([this] { Run(); });
}

WalCheckpointer::~WalCheckpointer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

WalCheckpointer::WriterCopy WalCheckpointer::Committed(int frames) {
  bool wake = false;
  WriterCopy copy = WriterCopy::kNone;
  {
    std::lock_guard lock(mutex_);
    // A WAL that started over reports fewer frames than before.
    if (frames < frames_) copied_ = 0;
    // One write after a full copy decides: started over or not, passes go on.
    awaitingRestart_ = false;
    frames_ = frames;
    wake = frames_ - copied_ >= limits_.stepFrames;
    if (frames >= limits_.maxFrames) {
      copy = WriterCopy::kAll;
    } else if (writerToCopy_) {
      copy = WriterCopy::kRest;
    }
  }
  if (wake) wake_.notify_all();
  return copy;
}

void WalCheckpointer::BeginWriterCopy() {
  std::unique_lock lock(mutex_);
  writerCopying_ = true;
  wake_.wait(lock, [&] { return !passRunning_; });
}

void WalCheckpointer::WriterCheckpointed(int frames, int copied) {
  {
    std::lock_guard lock(mutex_);
    writerCopying_ = false;
    if (frames >= 0) {
      copied_ = copied;
      if (copied == frames) {
        writerToCopy_ = false;
        awaitingRestart_ = true;
      }
    }
  }
  wake_.notify_all();
}

void WalCheckpointer::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Also now and then, so that a quiet service leaves no WAL behind.
    wake_.wait_for(lock, std::chrono::seconds(1), [&] {
      return stopping_ || (!writerToCopy_ && !writerCopying_ && !awaitingRestart_ &&
                           (frames_ - copied_ >= limits_.stepFrames || closingCycle_));
    });
    if (stopping_) return;
    if (writerToCopy_ || writerCopying_) continue;  // the writer's turn
    passRunning_ = true;
    lock.unlock();
    int frames = -1;
    int copied = -1;
    try {
      std::tie(frames, copied) = db_.Checkpoint();
    } catch (const StoreError& error) {
      // SQLite's files stay consistent; the next round tries again.
      std::fprintf(stderr, "kestrava-service: %s\n", error.what());
    }
    lock.lock();
    passRunning_ = false;
    wake_.notify_all();
    if (frames < 0) {
      // Nothing could run (another process checkpoints): wait a while.
      wake_.wait_for(lock, std::chrono::seconds(1), [&] { return stopping_; });
      continue;
    }
    // The WAL may have started over meanwhile.
    const bool progressed = copied > copied_ || copied > frames_;
    if (copied <= frames_) copied_ = copied;
    // At a cycle's length, passes follow each other until one leaves only a
    // little for the writer: its copy holds up every write while it runs.
    // A pass that copied nothing (a reader holds on to old frames) waits for
    // the next step again rather than spinning.
    const int handOver = std::max(limits_.stepFrames / 8, 1);
    closingCycle_ = frames_ >= limits_.cycleFrames && frames_ - copied_ > handOver && progressed;
    if (frames_ >= limits_.cycleFrames && frames_ - copied_ <= handOver) {
      lock.unlock();
      FlushToDisk(wal_);
      FlushToDisk(file_);
      lock.lock();
      writerToCopy_ = true;
    }
  }
}

}  // namespace kestrava::service
