#pragma once

// Paces the repaints of a line that a run may change thousands of times a second: the status
// line, which shows "Now examining" for every folder. Painting every change at once costs more
// than the run's own work; painting none until the run lets the window process its messages
// leaves the line behind while a long folder keeps the thread busy. The pacer lets a change be
// painted at once when the last paint is at least one interval old. Otherwise the change waits
// and is painted as soon as the interval is over: at the next repaint point of the run (after
// every accepted file, at every processing of messages) or by a timer of the front end. The
// line on screen is thus never more than about one interval behind, and the latest text is
// always painted.

#include <cstdint>

namespace velmora {

/// The pacing interval in nanoseconds: a thirtieth of a second, as often as a film changes its
/// picture.
inline constexpr int64_t kStatusRepaintInterval = 33'333'333;

class RepaintPacer {
 public:
  explicit RepaintPacer(int64_t interval = kStatusRepaintInterval) : interval_(interval) {}

  /// The line changed at `now` (a monotonic clock, in nanoseconds). True when the change is
  /// to be painted now: the caller paints it and calls Painted. False: the change waits.
  bool Changed(int64_t now) {
    waiting_ = true;
    return Due(now);
  }
  /// True when a change waits and its time has come at `now`.
  bool Due(int64_t now) const { return waiting_ && (!painted_ || now - last_paint_ >= interval_); }
  /// True when a change waits, due or not.
  bool Waiting() const { return waiting_; }
  /// Nanoseconds from `now` until the waiting change is due: 0 when it is due or none waits.
  int64_t Remaining(int64_t now) const {
    if (!waiting_ || Due(now)) return 0;
    return last_paint_ + interval_ - now;
  }
  /// The line was painted at `now`: nothing waits any more.
  void Painted(int64_t now) {
    painted_ = true;
    last_paint_ = now;
    waiting_ = false;
  }

 private:
  int64_t interval_;
  bool painted_ = false;
  int64_t last_paint_ = 0;
  bool waiting_ = false;
};

}  // namespace velmora
