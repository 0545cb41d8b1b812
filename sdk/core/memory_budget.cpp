#include "sdk/core/memory_budget.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "sdk/core/heap.h"

namespace sdk::core {

namespace {
thread_local MemoryAccount* currentAccount = nullptr;
}  // namespace

std::string MemoryCapPassed::message() const {
  if (cap % (size_t{1} << 20) != 0) {
    return fmt::format("what the answer makes in memory would pass {} bytes", cap);
  }
  return fmt::format("what the answer makes in memory would pass {} bytes ({} MiB)", cap,
                     cap >> 20);
}

MemoryBudget& MemoryBudget::process() {
  // Never destroyed: accounts of threads still running at exit refer to it.
  static MemoryBudget* budget = new MemoryBudget(kDefaultMemoryBudget);
  return *budget;
}

size_t MemoryBudget::limit() const {
  std::lock_guard l(mu_);
  return limit_;
}

void MemoryBudget::setWaitLimit(Duration limit) {
  std::lock_guard l(mu_);
  waitLimit_ = limit;
}

void MemoryBudget::setLimit(size_t limit) {
  {
    std::lock_guard l(mu_);
    limit_ = limit;
  }
  cv_.notify_all();
}

size_t MemoryBudget::held() const {
  std::lock_guard l(mu_);
  return total_;
}

size_t MemoryBudget::accounts() const {
  std::lock_guard l(mu_);
  return accounts_.size();
}

size_t MemoryBudget::waiting() const {
  std::lock_guard l(mu_);
  return waiting_;
}

MemoryAccount::MemoryAccount(MemoryBudget& budget, Context ctx)
    : budget_(budget), ctx_(std::move(ctx)) {
  std::lock_guard l(budget_.mu_);
  ticket_ = budget_.nextTicket_++;
  cap_ = budget_.limit_ / 2;
  budget_.accounts_.emplace(ticket_, this);
}

MemoryAccount::~MemoryAccount() {
  // What a large call freed goes back to the system: once no other large call runs, the
  // allocator trims the heaps' tops as memory is freed (letGoOfHeapTops); with calls running
  // beside it, what lies below their memory in every arena goes back before they count on it.
  // The watch starts again here, not only at the decode: on a busy machine a read may build its
  // values for longer than the watch a decode started lasts.
  if (holdsTops_) letGoOfHeapTops();
  if (peak_ >= kWatchAfter) {
    if (peak_ >= kTrimAfter && budget_.accounts() > 1) returnFreedHeap();
    watchFreedHeap();
  }
  {
    std::lock_guard l(budget_.mu_);
    budget_.total_ -= reserved_;
    reserved_ = 0;
    budget_.accounts_.erase(ticket_);
    if (budget_.first_ == this) budget_.first_ = nullptr;
  }
  // The next oldest may grow now, and the others into what this one held.
  budget_.cv_.notify_all();
}

Context MemoryAccount::setContext(Context ctx) {
  std::swap(ctx_, ctx);
  return ctx;
}

bool MemoryAccount::grow(size_t bytes) {
  if (bytes > cap_ || held_ > cap_ - bytes) {
    failure_ = Error::typed(MemoryCapPassed(cap_));
    return false;
  }
  const size_t need = held_ + bytes - reserved_;
  // Whole slabs, but never past the cap: what the accounts hold stays within the limit.
  const size_t add = std::min((need + kSlab - 1) / kSlab * kSlab, cap_ - reserved_);
  std::unique_ptr<Context::Subscription> woken;
  std::unique_lock l(budget_.mu_);
  waits_ = true;
  // A wait outside a request (building what the call hands back) has no deadline of its own.
  std::optional<TimePoint> until = ctx_.deadline();
  if (budget_.waitLimit_ > Duration::zero()) {
    const TimePoint now = ctx_.now();
    if (budget_.waitLimit_ < TimePoint::max() - now) {
      const TimePoint bound = now + budget_.waitLimit_;
      if (!until || bound < *until) until = bound;
    }
  }
  for (;;) {
    const MemoryAccount* first = this->first();
    const size_t others = budget_.total_ - first->reserved_ + (first == this ? 0 : add);
    if (first == this || others <= budget_.limit_ - budget_.limit_ / 2) {
      if (woken) --budget_.waiting_;
      waits_ = false;
      reserved_ += add;
      peak_ = std::max(peak_, reserved_);
      budget_.total_ += add;
      held_ += bytes;
      if (!holdsTops_ && peak_ >= kWatchAfter) {
        // What the call frees from here on is for what it makes next.
        l.unlock();
        holdHeapTops();
        holdsTops_ = true;
      }
      return true;
    }
    auto e = ctx_.err();
    if (!e && until && ctx_.now() >= *until) e = deadlineExceededError();
    if (e) {
      if (woken) --budget_.waiting_;
      waits_ = false;
      failure_ = Error::wrap("waiting for memory other calls hold", *e);
      return false;
    }
    if (!woken) {
      ++budget_.waiting_;
      // Subscribed unlocked: a context that ended already calls back at once.
      l.unlock();
      woken = ctx_.onDone([this] {
        { std::lock_guard g(budget_.mu_); }
        budget_.cv_.notify_all();
      });
      l.lock();
      continue;
    }
    if (until) {
      budget_.cv_.wait_until(l, *until);
    } else {
      budget_.cv_.wait(l);
    }
  }
}

MemoryAccount* MemoryAccount::first() {
  MemoryAccount*& first = budget_.first_;
  if (first != nullptr && first->reserved_ != 0) return first;
  // The oldest that holds memory, else the oldest waiting for it: this one waits.
  first = nullptr;
  for (const auto& [ticket, account] : budget_.accounts_) {
    if (account->reserved_ != 0) {
      first = account;
      break;
    }
    if (first == nullptr && account->waits_) first = account;
  }
  return first;
}

void MemoryAccount::shrink() {
  const size_t keep = std::min((held_ + kSlab - 1) / kSlab * kSlab + kSlab, reserved_);
  {
    std::lock_guard l(budget_.mu_);
    budget_.total_ -= reserved_ - keep;
    reserved_ = keep;
  }
  // What this one gave back is room for others.
  budget_.cv_.notify_all();
}

MemoryAccount* MemoryAccount::current() { return currentAccount; }

MemoryAccount::Scope::Scope(MemoryAccount& account)
    : prev_(std::exchange(currentAccount, &account)) {}

MemoryAccount::Scope::~Scope() { currentAccount = prev_; }

}  // namespace sdk::core
