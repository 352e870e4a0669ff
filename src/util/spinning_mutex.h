#pragma once

// A mutex for short critical sections taken by several busy threads: a thread that finds it
// held tries again for a moment before it sleeps, since the holder lets go within a few
// hundred nanoseconds far more often than a sleep and a wake-up take.

#include <mutex>

namespace velmora {

class SpinningMutex {
 public:
  /// Takes the mutex: tries again a few hundred times, pausing between tries, before it
  /// waits for the holder to let go.
  void lock() {
    for (int i = 0; i < kTries; ++i) {
      if (mutex_.try_lock()) return;
      Pause();
    }
    mutex_.lock();
  }
  bool try_lock() { return mutex_.try_lock(); }
  void unlock() { mutex_.unlock(); }

 private:
  static constexpr int kTries = 1000;

  static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }

  std::mutex mutex_;
};

}  // namespace velmora
