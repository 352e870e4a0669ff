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
//
// WindowPacer is the whole policy of a busy window, the same for every front end: the status
// line paced as above, the rest of the window repainted and the pending messages processed at
// most once per interval of their own. Each front end passes the intervals that suit its
// toolkit; the pacer only counts time, on a monotonic clock in nanoseconds.

#include <cstdint>

namespace velmora {

/// The pacing interval in nanoseconds: a thirtieth of a second, as often as a film changes its
/// picture.
inline constexpr int64_t kStatusRepaintInterval = 33'333'333;

/// A thing done at most once per interval: the first time asked it is due, later only when
/// the interval has passed since it was last due.
class Throttle {
 public:
  explicit Throttle(int64_t interval) : interval_(interval) {}
  /// True when the thing is to be done at `now`; it then counts as done.
  bool Due(int64_t now) {
    if (done_ && now - last_ < interval_) return false;
    done_ = true;
    last_ = now;
    return true;
  }

 private:
  int64_t interval_;
  bool done_ = false;
  int64_t last_ = 0;
};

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

/// The intervals of a busy window, in nanoseconds.
struct PacingIntervals {
  int64_t status = kStatusRepaintInterval;  ///< least time between two paints of the status line
  int64_t repaint = 0;   ///< between two repaints of the rest of the window during a run
  int64_t messages = 0;  ///< between two processings of the pending messages during a run
};

/// The pacing of a busy window: the status line (a RepaintPacer), the repaints of the rest of
/// the window and the processing of messages (a Throttle each).
class WindowPacer {
 public:
  explicit WindowPacer(const PacingIntervals& intervals)
      : status_(intervals.status), repaint_(intervals.repaint), messages_(intervals.messages) {}

  /// The status line's pacer: Changed at each new text, Due at each repaint point, Painted
  /// after each paint.
  RepaintPacer& status() { return status_; }
  /// True when the rest of the window is to be repainted at `now` (the run's repaint point).
  bool RepaintDue(int64_t now) { return repaint_.Due(now); }
  /// True when the pending messages are to be processed at `now` (the run's yield).
  bool MessagesDue(int64_t now) { return messages_.Due(now); }

 private:
  RepaintPacer status_;
  Throttle repaint_;
  Throttle messages_;
};

}  // namespace velmora
