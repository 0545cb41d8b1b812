#pragma once
// Keeps a current token for the whole provider: checks it once at creation, then on a
// background task every refresh interval, renewing it when it expires within that interval;
// and renews it before a request that would carry it past its own expiry.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "iam/jwt.h"
#include "iam/jwt_provider.h"
#include "sdk/core/context.h"
#include "sdk/core/logger.h"
#include "sdk/core/result.h"

namespace iam {

// Where the refresher loads its first token and keeps each renewed one.
class JWTStore {
 public:
  virtual ~JWTStore() = default;
  // A store that reports no error returns a token.
  virtual sdk::core::Result<std::shared_ptr<const JWT>> LoadJWT() = 0;
  virtual sdk::core::Result<void> StoreJWT(const JWT& jwt) = 0;
};

class JWTRefresher;
// Receives the new refresher after its defaults are set; applied in the order given.
using RefresherOption = std::function<void(JWTRefresher&)>;

class JWTRefresher : public std::enable_shared_from_this<JWTRefresher> {
 public:
  using WallClock = std::function<std::chrono::system_clock::time_point()>;

  // A consistent copy of the current token; safe from any task.
  JWT GetJWT() const;
  // The token to send with a request: the current one, renewed first when its own expiry has
  // passed or comes within expiryMargin (an endpoint may hand out tokens that live shorter than
  // the refresh interval). Renewals never overlap: a request that finds one under way waits for
  // it and takes its token, or its failure. ctx (the request's) bounds the wait and the renewal;
  // a failed renewal is the result.
  sdk::core::Result<JWT> FreshJWT(const sdk::core::Context& ctx);

  // Blocks until the background task has ended (it ends with the context it was given).
  void waitStopped() const;

  // Settings; options may change them before the first check.
  std::shared_ptr<const sdk::core::Logger> log;
  std::shared_ptr<const JWTProvider> provider;
  std::shared_ptr<JWTStore> store;
  sdk::core::Duration refreshInterval{};
  sdk::core::Duration requestTimeout = std::chrono::seconds(10);
  sdk::core::Duration retryPeriod = std::chrono::seconds(60);
  // How close to its expiry a token is renewed before a request is sent with it.
  sdk::core::Duration expiryMargin = std::chrono::minutes(1);
  // What "now" is when compared with a token's expiry. Waits and deadlines follow the clock of
  // the context instead, so tests replace both.
  WallClock wallClock = [] { return std::chrono::system_clock::now(); };

  JWTRefresher() = default;  // use NewJWTRefresher
  JWTRefresher(const JWTRefresher&) = delete;
  JWTRefresher& operator=(const JWTRefresher&) = delete;

 private:
  friend sdk::core::Result<std::shared_ptr<JWTRefresher>> NewJWTRefresher(
      const sdk::core::Context&, std::shared_ptr<const sdk::core::Logger>,
      std::shared_ptr<const JWTProvider>, std::shared_ptr<JWTStore>, sdk::core::Duration,
      const std::vector<RefresherOption>&);

  void setJWT(const JWT& jwt);
  sdk::core::Result<void> maybeRefresh(const sdk::core::Context& ctx);
  // Tries of requestTimeout, 1 s apart, for up to retryPeriod, bounded by ctx.
  sdk::core::Result<void> renew(const sdk::core::Context& ctx);
  void loop(const sdk::core::Context& ctx);
  void markStopped();

  // The one renewal at a time. Mine: the caller renews, then calls endRenewal. Waited: the
  // renewal under way ended meanwhile, *failure set when it failed for a reason other than the
  // end of its own caller's context. Ended: ctx ended first.
  enum class Turn { Mine, Waited, Ended };
  Turn beginRenewal(const sdk::core::Context& ctx, std::optional<sdk::core::Error>* failure);
  void endRenewal(const sdk::core::Result<void>& outcome, const sdk::core::Context& ctx);

  mutable std::mutex mutex_;  // guards jwt_ only; never held during I/O
  std::shared_ptr<const JWT> jwt_;

  std::mutex renewMutex_;  // guards renewing_, renewals_ and lastFailure_; never held during I/O
  std::condition_variable renewCv_;
  bool renewing_ = false;
  uint64_t renewals_ = 0;  // renewals ended so far
  std::optional<sdk::core::Error> lastFailure_;

  mutable std::mutex stopMutex_;  // guards stopped_
  mutable std::condition_variable stopCv_;
  bool stopped_ = false;
};

// ctx governs the first check, every renewal and the life of the background task.
sdk::core::Result<std::shared_ptr<JWTRefresher>> NewJWTRefresher(
    const sdk::core::Context& ctx, std::shared_ptr<const sdk::core::Logger> log,
    std::shared_ptr<const JWTProvider> provider, std::shared_ptr<JWTStore> store,
    sdk::core::Duration refreshInterval, const std::vector<RefresherOption>& options = {});

}  // namespace iam
