#pragma once

// Copies the WAL into the database file on a thread of its own. With
// synchronous=NORMAL every checkpoint waits for the disk twice (the WAL,
// then the database); SQLite's automatic checkpoint would make the upload
// that crosses the threshold wait for both. Here writers only append to the
// WAL, while this thread checkpoints whenever the WAL has grown by a step.
//
// A WAL only starts over once a checkpoint has left nothing behind, which a
// steady stream of writes never allows. So once the WAL has grown to a
// cycle's length, this thread runs passes back to back until one has
// nearly caught up, writes the files out to the disk and asks the writer
// to copy the small rest itself,
// right after its next commit, while no other write can come between; the
// write after that starts the WAL over. Should the passes fall behind, the
// writer copies everything itself at maxFrames, which bounds the file.
// SQLite runs one checkpoint at a time and refuses a second at once, so the
// writer's copy and this thread's passes take turns.

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "service/store/sqlite_connection.h"

namespace kestrava::service {

// In WAL frames (one page each, 4 KiB by default).
struct WalLimits {
  int stepFrames = 1000;    // SQLite's own automatic step
  int cycleFrames = 16384;  // 64 MiB
  int maxFrames = 65536;
};

class WalCheckpointer {
 public:
  WalCheckpointer(const std::filesystem::path& file, WalLimits limits);
  // Stops the thread; the last connection to close copies the rest.
  ~WalCheckpointer();
  WalCheckpointer(const WalCheckpointer&) = delete;
  WalCheckpointer& operator=(const WalCheckpointer&) = delete;

  enum class WriterCopy {
    kNone,
    kRest,  // a passive checkpoint
    kAll,   // the WAL is at maxFrames: a full checkpoint, whatever it waits for
  };
  // From the writer's commit hook: the WAL now holds this many frames, and
  // what the writer is to copy once its commit is done.
  WriterCopy Committed(int frames);
  // The writer, holding its mutex: waits until no pass runs here, and keeps
  // new passes from starting until WriterCheckpointed.
  void BeginWriterCopy();
  // The writer's checkpoint: the WAL's frames and how many are copied
  // (negative when it could not run; the next commit asks again).
  void WriterCheckpointed(int frames, int copied);

 private:
  void Run();

  SqliteConnection db_;
  const WalLimits limits_;
  const std::filesystem::path file_;
  const std::filesystem::path wal_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool passRunning_ = false;
  bool writerCopying_ = false;
  bool writerToCopy_ = false;
  // The writer copied everything: passes wait until the next write has
  // started the WAL over, since a pass holding SQLite's locks would stop that.
  bool awaitingRestart_ = false;
  // The WAL is at a cycle's length: the next pass runs at once.
  bool closingCycle_ = false;
  int frames_ = 0;
  int copied_ = 0;
  std::thread thread_;
};

}  // namespace kestrava::service
