#pragma once
// Work a test runs on another thread, ended on every way out of the test body. A failed ASSERT
// returns at once: a future or thread left waiting then would hold the test until its time
// limit, or end the whole binary. The guard first runs the stop step the test gives (cancel the
// work's context, move a fake clock past its wait, lower a flag), then waits for the work.
#include <chrono>
#include <functional>
#include <future>
#include <type_traits>
#include <utility>

namespace testsupport {

template <class T>
class Background {
 public:
  template <class F>
  Background(F work, std::function<void()> stop)
      : stop_(std::move(stop)), done_(std::async(std::launch::async, std::move(work))) {}
  ~Background() {
    if (!done_.valid()) return;
    stop_();
    done_.wait();
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // True once the work has ended; waits at most `bound` in real time.
  bool endsWithin(std::chrono::milliseconds bound) const {
    return done_.wait_for(bound) == std::future_status::ready;
  }
  bool ended() const { return endsWithin(std::chrono::milliseconds(0)); }
  // The work's result; waits for it (the test's time limit bounds that wait).
  T get() { return done_.get(); }

 private:
  std::function<void()> stop_;
  std::future<T> done_;
};

template <class F>
Background(F, std::function<void()>) -> Background<std::invoke_result_t<F>>;

// Runs its function when the scope ends, however it ends: for work the test did not start itself
// (a task a product object runs) that must end before what it uses goes.
class OnExit {
 public:
  explicit OnExit(std::function<void()> f) : f_(std::move(f)) {}
  ~OnExit() { f_(); }
  OnExit(const OnExit&) = delete;
  OnExit& operator=(const OnExit&) = delete;

 private:
  std::function<void()> f_;
};

}  // namespace testsupport
