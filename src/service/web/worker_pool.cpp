/*
 * Runs queued jobs on a fixed set of pthreads, each started up front with the given stack size.
 * enqueue appends to a deque under the mutex and wakes one thread, which takes jobs from the
 * front. shutdown sets the stop flag, wakes every thread and joins them.
 */
#include "service/web/worker_pool.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace kestrava::service {

WorkerPool::WorkerPool(std::size_t threads, std::size_t stackBytes) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stackBytes);
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    pthread_t thread;
    const int error = pthread_create(&thread, &attributes, &WorkerPool::Run, this);
    if (error != 0) {
      pthread_attr_destroy(&attributes);
      // The destructor never runs when the constructor throws, so the threads already started are
      // stopped and joined here.
      shutdown();
      throw std::runtime_error("cannot start " + std::to_string(threads) +
                               " worker threads: " + std::strerror(error));
    }
    threads_.push_back(thread);
  }
  pthread_attr_destroy(&attributes);
}

WorkerPool::~WorkerPool() {
  shutdown();
}

void WorkerPool::enqueue(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void WorkerPool::shutdown() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (const pthread_t thread : threads_) pthread_join(thread, nullptr);
  threads_.clear();
}

void* WorkerPool::Run(void* pool) {
  static_cast<WorkerPool*>(pool)->Work();
  return nullptr;
}

void WorkerPool::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      // The queue can be empty here only when stopping, so jobs already queued still run before a
      // thread exits.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace kestrava::service
