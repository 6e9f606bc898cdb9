#pragma once

// The threads that serve connections. The HTTP library serves each
// connection on one thread for its whole keep-alive life, so the pool must
// hold a thread for every connection expected at once (hundreds of
// broadcasters and viewers). Threads get small stacks: nothing on them
// recurses deeply (the one regular expression the library runs on request
// data is kept short by RequestHeadGuard), and the memory a stack touches
// stays resident.

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include <httplib.h>

namespace kestrava::service {

class WorkerPool final : public httplib::TaskQueue {
 public:
  static constexpr std::size_t kStackBytes = 512 * 1024;

  // Throws std::runtime_error when the threads cannot be started.
  explicit WorkerPool(std::size_t threads, std::size_t stackBytes = kStackBytes);
  ~WorkerPool() override;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void enqueue(std::function<void()> job) override;
  // Runs the jobs already queued, then joins every thread.
  void shutdown() override;

 private:
  static void* Run(void* pool);
  void Work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<pthread_t> threads_;
};

}  // namespace kestrava::service
