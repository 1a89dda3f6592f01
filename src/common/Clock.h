#pragma once

#include <QDateTime>
#include <functional>
#include <memory>

namespace quorva {

// A timer owned by whoever created it: fires its handler every interval while enabled.
// A handler that is still running is not fired again, as with Qt's own timers.
class Ticker {
 public:
  virtual ~Ticker() = default;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool IsEnabled() const = 0;
  virtual int IntervalMs() const = 0;
};

// The program's sense of time: the clock of seconds since midnight and the ways time passes.
// The program runs on the system clock; the tests install a virtual one in which waits take no
// real time and the simulated serial line moves as time passes.
class Clock {
 public:
  virtual ~Clock() = default;

  // Seconds since midnight, local time, with a fractional part.
  virtual double Now() = 0;

  // The local date and time, for what is stamped with them (the transfer record). Virtual clocks
  // give one that moves with their time of day.
  virtual QDateTime CurrentDateTime();

  // Lets pending window events run, then returns promptly.
  virtual void Yield() = 0;

  // One pass of a wait loop that has nothing to do until something happens: lets pending events
  // run, blocking until the next one comes rather than spinning, but no longer than a short while
  // (10 ms on the system clock): a wait for a time of day ends at most that late.
  virtual void Idle() = 0;

  // Asks the next Idle to end no later than seconds from now, more finely than a timer can (a
  // line that has sent its last character ends a sender's wait for it). Virtual clocks need no
  // such hint: their Idle is a short step of time.
  virtual void WakeWithin(double seconds) { (void)seconds; }

  // Lets time pass without handling any window event (a wait that does not yield).
  virtual void Sleep(double seconds) = 0;

  // A timer that runs on this clock.
  virtual std::unique_ptr<Ticker> CreateTicker(int intervalMs, std::function<void()> onTick) = 0;
};

// The clock the program runs on; the system clock unless a ClockScope has installed another.
Clock& TheClock();

// Installs a clock for as long as the scope lives (tests and benchmarks).
class ClockScope {
 public:
  explicit ClockScope(Clock& clock);
  ~ClockScope();
  ClockScope(const ClockScope&) = delete;
  ClockScope& operator=(const ClockScope&) = delete;

 private:
  Clock* previous_;
};

// Seconds since midnight on the installed clock.
double Now();

// Lets pending window events run.
void Yield();

// Waits until start + ms / 1000 is no longer above the clock, letting window events run on
// every pass when yield is true. When the clock goes back (midnight passed) the wait starts
// again from that moment with its full length.
void WaitMs(int ms, bool yield);

}  // namespace quorva
