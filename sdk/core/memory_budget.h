#pragma once
// The memory of the process that work made of outside input holds: answers, what they decode
// into, what a call builds of them and hands back. Each answer has bounds of its own, but
// Terraform runs ten calls at once by default and what they hold together has one budget.
//
// Each protocol call holds an account; whatever holds memory for the call charges it in bytes and
// releases what it gives back; the account's end releases the rest. A call may hold half the
// budget at most (a charge past that is refused at once). One account, the first, may always
// grow to that half; the others share the rest, and a charge that does not fit waits until
// others give memory back, bounded by the account's context and the budget's wait limit. The
// first stays first while it reserves anything; once it reserves nothing (it never charged, or
// it ended) the oldest account that reserves memory or waits for it is first. So a call that
// has charged nothing yet (its answer still to come) keeps no room from the others, the first
// never waits (the others hold at most the rest), and what all hold stays in the budget. An
// account that gives all back keeps a slab and stays first: handing its room on at once would
// let others grow into memory that its call still holds uncounted (what it hands back).
//
//   MemoryAccount account(MemoryBudget::process(), ctx);
//   MemoryAccount::Scope scope(account);  // found by MemoryAccount::current() on this thread
//   if (!account.charge(bytes)) return fail(*account.failure());
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "sdk/core/context.h"
#include "sdk/core/error.h"

namespace sdk::core {

// The budget of the process unless configured otherwise.
inline constexpr size_t kDefaultMemoryBudget = size_t{1} << 30;

// The failure of a charge past what one call may hold: "would pass 536870912 bytes (512 MiB)".
class MemoryCapPassed : public ErrorPayload {
 public:
  explicit MemoryCapPassed(size_t cap) : cap(cap) {}
  std::string message() const override;
  size_t cap;
};

class MemoryAccount;

class MemoryBudget {
 public:
  explicit MemoryBudget(size_t limit) : limit_(limit) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  // The one budget of the process (kDefaultMemoryBudget until setLimit).
  static MemoryBudget& process();

  size_t limit() const;
  // What one account may hold at most: half the limit.
  size_t accountCap() const { return limit() / 2; }
  // Changes the limit; accounts that already hold more keep it until they release it.
  void setLimit(size_t limit);
  // What the accounts hold together (in whole slabs), for tests.
  size_t held() const;
  // The accounts alive.
  size_t accounts() const;
  // The charges waiting for room, for tests.
  size_t waiting() const;
  // How long a charge waits for room at most, beside its context (none: zero or less).
  void setWaitLimit(Duration limit);

 private:
  friend class MemoryAccount;
  mutable std::mutex mu_;
  std::condition_variable cv_;      // an account released memory, ended, or its context ended
  size_t limit_;                    // guarded by mu_
  size_t total_ = 0;                // guarded by mu_: what the accounts reserved
  uint64_t nextTicket_ = 0;         // guarded by mu_
  size_t waiting_ = 0;              // guarded by mu_
  Duration waitLimit_{};            // guarded by mu_
  MemoryAccount* first_ = nullptr;  // guarded by mu_: the account that may grow to its cap
  // guarded by mu_: the live accounts by age, the oldest first.
  std::map<uint64_t, MemoryAccount*> accounts_;
};

class MemoryAccount {
 public:
  // ctx bounds the waits for room (the call's Stop); setContext narrows it for a while.
  MemoryAccount(MemoryBudget& budget, Context ctx);
  ~MemoryAccount();
  MemoryAccount(const MemoryAccount&) = delete;
  MemoryAccount& operator=(const MemoryAccount&) = delete;

  // Counts bytes as held; false (counting nothing) when they would take the account past its
  // cap, or when its context ended while it waited for room: failure() says which.
  bool charge(size_t bytes) {
    if (bytes <= reserved_ - held_) [[likely]] {
      held_ += bytes;
      return true;
    }
    return grow(bytes);
  }
  // Counts bytes as given back.
  void release(size_t bytes) {
    held_ -= bytes < held_ ? bytes : held_;
    if (reserved_ - held_ > 2 * kSlab) [[unlikely]]
      shrink();
  }

  size_t held() const { return held_; }
  size_t cap() const { return cap_; }
  // Why the last charge refused was refused: MemoryCapPassed, or the context's end.
  const std::optional<Error>& failure() const { return failure_; }

  // The context the waits are bounded by from now on; returns the one before.
  Context setContext(Context ctx);

  // Narrows the context of account (null: none) for its life.
  class Bounded {
   public:
    Bounded(MemoryAccount* account, Context ctx) : account_(account) {
      if (account_ != nullptr) prev_ = account_->setContext(std::move(ctx));
    }
    ~Bounded() {
      if (account_ != nullptr) account_->setContext(std::move(*prev_));
    }
    Bounded(const Bounded&) = delete;
    Bounded& operator=(const Bounded&) = delete;

   private:
    MemoryAccount* account_;
    std::optional<Context> prev_;
  };

  // The account of the call this thread runs, or null: a call and the requests it makes run on
  // one thread.
  static MemoryAccount* current();

  // Makes account the current one on this thread for its life.
  class Scope {
   public:
    explicit Scope(MemoryAccount& account);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    MemoryAccount* prev_;
  };

 private:
  // What an account takes of the budget at a time, so that most charges count in place.
  static constexpr size_t kSlab = size_t{1} << 20;
  // An account that held this much gives the freed heap back to the system at its end while
  // others are alive.
  static constexpr size_t kTrimAfter = size_t{64} << 20;
  // An account that holds this much keeps the heap's tops until its end (holdHeapTops), and
  // has the freed heap watched from then (watchFreedHeap).
  static constexpr size_t kWatchAfter = size_t{8} << 20;

  bool grow(size_t bytes);
  void shrink();
  // Called with budget_.mu_ held: the account that may grow to its cap, chosen anew when the
  // one before holds nothing.
  MemoryAccount* first();

  MemoryBudget& budget_;
  Context ctx_;
  uint64_t ticket_;
  size_t cap_;
  size_t held_ = 0;
  size_t reserved_ = 0;  // written under budget_.mu_ only; read unlocked by the owner
  bool waits_ = false;   // guarded by budget_.mu_: a charge of this account waits for room
  size_t peak_ = 0;
  bool holdsTops_ = false;
  std::optional<Error> failure_;
};

}  // namespace sdk::core
