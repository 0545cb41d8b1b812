// The host's standard-stream forwarding at shutdown, seen from the client's side: the test
// provider is started as Terraform starts a plugin (without TLS, which these cases do not need),
// and this test is its client.
#include <fcntl.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "proto/grpc_controller.grpc.pb.h"
#include "proto/grpc_stdio.grpc.pb.h"
#include "proto/tfplugin5.grpc.pb.h"
#include "sdk/plugin/handshake.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Bounds a wait that is to succeed: it only ends a hang, far above what the wait takes on a
// loaded machine under the sanitizers.
constexpr auto kBound = 60s;

std::chrono::system_clock::time_point deadline() {
  return std::chrono::system_clock::now() + kBound;
}

// The test provider as a child process; its original standard error is read to its end (which
// comes when the process ends) on a thread of its own.
class Child {
 public:
  explicit Child(const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string_view v(*e);
      // The log level too is the test's to state, as Terraform hands down its own.
      if (!v.starts_with("PLUGIN_") && !v.starts_with(sdk::plugin::kMagicCookieKey) &&
          !v.starts_with("TF_LOG") && !v.starts_with("TF_TEMP_LOG_PATH"))
        env.emplace_back(v);
    }
    env.push_back(std::string(sdk::plugin::kMagicCookieKey) + "=" +
                  std::string(sdk::plugin::kMagicCookieValue));
    env.push_back("PLUGIN_PROTOCOL_VERSIONS=5");
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::string bin = DRELM_TEST_PROVIDER;
    char* argv[] = {bin.data(), nullptr};
    int rc = posix_spawn(&pid_, bin.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    stdout_ = out[0];
    if (rc != 0) {
      pid_ = -1;
      ::close(err[0]);
      ADD_FAILURE() << "posix_spawn " << bin << ": " << std::strerror(rc);
      return;
    }
    stderrReader_ = std::thread([this, fd = err[0]] {
      char buf[4096];
      ssize_t n;
      while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
        std::lock_guard l(mu_);
        if (n > 0) stderr_.append(buf, static_cast<size_t>(n));
        changed_.notify_all();
      }
      ::close(fd);
      std::lock_guard l(mu_);
      stderrEnded_ = true;
      changed_.notify_all();
    });
  }

  ~Child() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (stderrReader_.joinable()) stderrReader_.join();
    if (stdout_ >= 0) ::close(stdout_);
  }

  // The port of the handshake line; 0 when none came.
  int handshakePort() {
    std::string line;
    char c;
    pollfd p{stdout_, POLLIN, 0};
    while (line.empty() || line.back() != '\n') {
      if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kBound).count())) <= 0) break;
      if (::read(stdout_, &c, 1) != 1) break;
      line += c;
    }
    // 1|5|tcp|127.0.0.1:PORT|grpc|
    auto colon = line.find("127.0.0.1:");
    if (colon == std::string::npos) {
      ADD_FAILURE() << "handshake line " << testing::PrintToString(line);
      return 0;
    }
    return std::atoi(line.c_str() + colon + std::strlen("127.0.0.1:"));
  }

  // The exit status once the process has ended; -1 when it did not end within the bound.
  int waitExit() {
    std::unique_lock l(mu_);
    if (!changed_.wait_for(l, kBound, [this] { return stderrEnded_; })) return -1;
    l.unlock();
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return -1;
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::string stderrText() {
    std::lock_guard l(mu_);
    return stderr_;
  }

  // Whether the original standard error showed text within the bound.
  bool waitForStderr(std::string_view text) {
    std::unique_lock l(mu_);
    return changed_.wait_for(l, kBound, [&] {
      return stderr_.find(text) != std::string::npos || stderrEnded_;
    }) && stderr_.find(text) != std::string::npos;
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int stdout_ = -1;
  std::thread stderrReader_;
  std::mutex mu_;  // guards the three below
  std::condition_variable changed_;
  std::string stderr_;
  bool stderrEnded_ = false;
};

// One GRPCStdio stream, read on a thread of its own to its end, as the plugin client reads it.
class StdioReader {
 public:
  StdioReader(plugin::GRPCStdio::Stub& stub, bool read) : read_(read) {
    ctx_.set_deadline(deadline());
    stream_ = stub.StreamStdio(&ctx_, google::protobuf::Empty());
    if (!read) return;
    thread_ = std::thread([this] {
      plugin::StdioData d;
      while (stream_->Read(&d)) {
        maxMessage_ = std::max(maxMessage_, d.data().size());
        (d.channel() == plugin::StdioData::STDOUT ? out_ : err_) += d.data();
        if (d.channel() == plugin::StdioData::STDERR) errMessages_.push_back(d.data());
      }
      status_ = stream_->Finish();
    });
  }
  ~StdioReader() {
    ctx_.TryCancel();
    if (thread_.joinable()) thread_.join();
    if (!read_) stream_->Finish();
  }
  // Waits for the end of the stream.
  void join() { thread_.join(); }

  std::string out_, err_;
  std::vector<std::string> errMessages_;
  size_t maxMessage_ = 0;
  grpc::Status status_;

 private:
  const bool read_;
  grpc::ClientContext ctx_;
  std::unique_ptr<grpc::ClientReader<plugin::StdioData>> stream_;
  std::thread thread_;
};

struct Client {
  explicit Client(int port)
      : channel(grpc::CreateChannel("127.0.0.1:" + std::to_string(port),
                                    grpc::InsecureChannelCredentials())),
        provider(tfplugin5::Provider::NewStub(channel)),
        controller(plugin::GRPCController::NewStub(channel)),
        stdio(plugin::GRPCStdio::NewStub(channel)) {}

  grpc::Status configure() {
    grpc::ClientContext ctx;
    ctx.set_deadline(deadline());
    tfplugin5::Configure::Response resp;
    return provider->Configure(&ctx, tfplugin5::Configure::Request(), &resp);
  }
  grpc::Status shutdown() {
    grpc::ClientContext ctx;
    ctx.set_deadline(deadline());
    plugin::Empty resp;
    return controller->Shutdown(&ctx, plugin::Empty(), &resp);
  }

  std::shared_ptr<grpc::Channel> channel;
  std::unique_ptr<tfplugin5::Provider::Stub> provider;
  std::unique_ptr<plugin::GRPCController::Stub> controller;
  std::unique_ptr<plugin::GRPCStdio::Stub> stdio;
};

// What the provider wrote just before it answered, the last of it still in the pipe or in the C
// library's buffer, reaches the stream before Shutdown answers (the client closes the
// connection then), whole and in order, in messages Terraform's log keeps whole.
TEST(HostStdio, OutputWrittenJustBeforeShutdownReachesTheStream) {
  constexpr int kLines = 3000;
  Child child({"DRELM_TEST_LINES_BEFORE_ANSWER=" + std::to_string(kLines)});
  int port = child.handshakePort();
  ASSERT_GT(port, 0);
  Client client(port);
  StdioReader stdio(*client.stdio, true);
  ASSERT_TRUE(client.configure().ok());
  ASSERT_TRUE(client.shutdown().ok());
  stdio.join();

  EXPECT_TRUE(stdio.status_.ok()) << stdio.status_.error_message();
  EXPECT_EQ(stdio.out_, "hello from stdout\nlast words on stdout\n");
  std::string want = "hello from stderr\n";
  for (int i = 1; i <= kLines; ++i)
    want += "line " + std::to_string(i) + " of " + std::to_string(kLines) + "\n";
  EXPECT_EQ(stdio.err_.size(), want.size());
  EXPECT_TRUE(stdio.err_ == want) << "the stream's standard error ends in "
                                  << testing::PrintToString(stdio.err_.substr(
                                         stdio.err_.size() -
                                         std::min<size_t>(200, stdio.err_.size())));
  EXPECT_LE(stdio.maxMessage_, 1024u);
  EXPECT_EQ(child.waitExit(), 0) << child.stderrText();
}

// A line the provider writes in parts, each part a write of its own, reaches the client in
// messages that Terraform, which trims each one, keeps whole: no message starts or ends with a
// blank, but for the line end after which it was cut.
TEST(HostStdio, ALineWrittenInPartsLosesNoBlankToTrimming) {
  const std::vector<std::string> lines = {
      "a body of {\"value\": | \"v=spf1 -all\"}\n",
      "two blanks  |  at the flush\n",
      "text at the end of one write, |and more\n",
  };
  std::string writes, want;
  for (const auto& l : lines) {
    writes += (writes.empty() ? "" : "|") + l;
    for (char c : l)
      if (c != '|') want += c;
  }
  Child child({"DRELM_TEST_WRITES=" + writes});
  int port = child.handshakePort();
  ASSERT_GT(port, 0);
  Client client(port);
  StdioReader stdio(*client.stdio, true);
  ASSERT_TRUE(client.configure().ok());
  ASSERT_TRUE(client.shutdown().ok());
  stdio.join();
  EXPECT_EQ(stdio.err_, "hello from stderr\n" + want);
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  for (std::string m : stdio.errMessages_) {
    if (!m.empty() && m.back() == '\n') m.pop_back();
    if (m.empty()) continue;
    EXPECT_FALSE(blank(m.front()) || blank(m.back()))
        << "a message Terraform trims: " << testing::PrintToString(m);
  }
  EXPECT_EQ(child.waitExit(), 0) << child.stderrText();
}

// A client that opened the stream and never reads it holds neither the Shutdown answer nor the
// exit; the output that gave way in the full buffer is counted in the log.
TEST(HostStdio, AClientThatDoesNotReadHoldsNeitherAnswerNorExit) {
  // Far more than the host's buffer and what the client's transport takes in unread.
  Child child({"DRELM_TEST_MIB_BEFORE_ANSWER=64", "TF_LOG=warn"});
  int port = child.handshakePort();
  ASSERT_GT(port, 0);
  Client client(port);
  StdioReader stdio(*client.stdio, false);
  ASSERT_TRUE(client.configure().ok());
  auto answered = client.shutdown();
  EXPECT_TRUE(answered.ok()) << answered.error_code() << " " << answered.error_message();
  EXPECT_EQ(child.waitExit(), 0) << child.stderrText();
  EXPECT_NE(child.stderrText().find("bytes of the standard output and error were dropped"),
            std::string::npos)
      << child.stderrText();
}

// A prompt the provider writes and then waits after, no line end coming: what it shows reaches
// the client while it waits, not only once the provider ends.
TEST(HostStdio, AQuietPromptReachesTheClientWhileTheProviderWaits) {
  Child child({"DRELM_TEST_WRITES=Enter a value: "});
  int port = child.handshakePort();
  ASSERT_GT(port, 0);
  Client client(port);
  grpc::ClientContext ctx;
  ctx.set_deadline(deadline());
  auto stream = client.stdio->StreamStdio(&ctx, google::protobuf::Empty());
  std::mutex mu;
  std::string err;
  std::thread reader([&] {
    plugin::StdioData d;
    while (stream->Read(&d)) {
      std::lock_guard l(mu);
      if (d.channel() == plugin::StdioData::STDERR) err += d.data();
    }
  });
  ASSERT_TRUE(client.configure().ok());
  std::this_thread::sleep_for(4s);  // the host holds a partial line for a second
  {
    std::lock_guard l(mu);
    EXPECT_NE(err.find("Enter a value:"), std::string::npos) << testing::PrintToString(err);
  }
  ASSERT_TRUE(client.shutdown().ok());
  reader.join();
  stream->Finish();
  EXPECT_EQ(child.waitExit(), 0) << child.stderrText();
}

// A call still at work when the client shuts the plugin down, ending within the grace period,
// after the server stopped waiting for it but before the hard stop, or never in time: however it
// ends, the call is answered or cut, and the process ends at once with status 0, no library
// assertion on its standard error.
TEST(HostStdio, ACallStillRunningAtShutdownEndsCleanly) {
  for (int waitMs : {200, 1300, 3000}) {
    SCOPED_TRACE("the call answers " + std::to_string(waitMs) + " ms after the shutdown");
    Child child({"DRELM_TEST_CONFIGURE_WAIT_MS=" + std::to_string(waitMs)});
    int port = child.handshakePort();
    ASSERT_GT(port, 0);
    Client client(port);
    std::thread call([&] { client.configure(); });
    EXPECT_TRUE(child.waitForStderr("[DEBUG] after the log lines")) << child.stderrText();
    client.shutdown();
    call.join();
    EXPECT_EQ(child.waitExit(), 0) << child.stderrText();
    EXPECT_EQ(child.stderrText().find("assert"), std::string::npos) << child.stderrText();
  }
}

// A handler that throws fails its own call, as gRPC's own server answers such a call, and leaves
// the plugin serving the others: the process does not end with every other call in flight.
TEST(HostStdio, AHandlerThatThrowsFailsOnlyItsCall) {
  Child child({"DRELM_TEST_CONFIGURE_THROWS=1"});
  int port = child.handshakePort();
  ASSERT_GT(port, 0);
  Client client(port);
  EXPECT_EQ(client.configure().error_code(), grpc::StatusCode::UNKNOWN);
  grpc::ClientContext ctx;
  ctx.set_deadline(deadline());
  tfplugin5::GetProviderSchema::Response schema;
  auto status = client.provider->GetSchema(&ctx, tfplugin5::GetProviderSchema::Request(), &schema);
  EXPECT_TRUE(status.ok()) << status.error_code() << " " << status.error_message();
  EXPECT_TRUE(client.shutdown().ok());
  EXPECT_EQ(child.waitExit(), 0) << child.stderrText();
}

// A request whose bytes do not parse fails its own call as gRPC's own server answers it
// (INTERNAL, no text), and the plugin goes on serving.
TEST(HostStdio, ARequestThatDoesNotParseFailsOnlyItsCall) {
  Child child({});
  int port = child.handshakePort();
  ASSERT_GT(port, 0);
  Client client(port);
  grpc::GenericStub generic(client.channel);
  grpc::CompletionQueue queue;
  grpc::ClientContext ctx;
  ctx.set_deadline(deadline());
  // A field whose length runs past the end of the message.
  grpc::Slice bytes(std::string("\x0a\x7f"));
  grpc::ByteBuffer req(&bytes, 1), resp;
  auto call = generic.PrepareUnaryCall(&ctx, "/tfplugin5.Provider/GetSchema", req, &queue);
  call->StartCall();
  grpc::Status status;
  call->Finish(&resp, &status, &queue);
  void* tag = nullptr;
  bool ok = false;
  ASSERT_TRUE(queue.Next(&tag, &ok));
  EXPECT_EQ(status.error_code(), grpc::StatusCode::INTERNAL);
  EXPECT_EQ(status.error_message(), "");
  queue.Shutdown();
  while (queue.Next(&tag, &ok)) {
  }
  grpc::ClientContext schemaCtx;
  schemaCtx.set_deadline(deadline());
  tfplugin5::GetProviderSchema::Response schema;
  auto schemaStatus =
      client.provider->GetSchema(&schemaCtx, tfplugin5::GetProviderSchema::Request(), &schema);
  EXPECT_TRUE(schemaStatus.ok()) << schemaStatus.error_code() << " "
                                 << schemaStatus.error_message();
  EXPECT_TRUE(client.shutdown().ok());
  EXPECT_EQ(child.waitExit(), 0) << child.stderrText();
}

}  // namespace
