#pragma once
// Keeps a current token for the whole provider: checks it once at creation, then on a
// background task every refresh interval, renewing it when it expires within that interval.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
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

  // Blocks until the background task has ended (it ends with the context it was given).
  void waitStopped() const;

  // Settings; options may change them before the first check.
  std::shared_ptr<const sdk::core::Logger> log;
  std::shared_ptr<const JWTProvider> provider;
  std::shared_ptr<JWTStore> store;
  sdk::core::Duration refreshInterval{};
  sdk::core::Duration requestTimeout = std::chrono::seconds(10);
  sdk::core::Duration retryPeriod = std::chrono::seconds(60);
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
  void loop(const sdk::core::Context& ctx);
  void markStopped();

  mutable std::mutex mutex_;  // guards jwt_ only; never held during I/O
  std::shared_ptr<const JWT> jwt_;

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
