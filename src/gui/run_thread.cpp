#include "gui/run_thread.h"

#include <QEventLoop>
#include <QObject>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quillion {
namespace {

// Passes the run's lines to an observer on the thread that made it: the
// run's thread queues them and posts one delivery for each batch.
class LineRelay final : public QObject, public RunObserver {
 public:
  explicit LineRelay(RunObserver& target) : target_(target) {}

  void LogLine(std::string_view line) override {
    bool first = false;
    {
      std::lock_guard lock(mutex_);
      first = pending_.empty();
      pending_.emplace_back(line);
    }
    if (first) QMetaObject::invokeMethod(this, [this] { Deliver(); }, Qt::QueuedConnection);
  }

  // On the thread that made the relay.
  void Deliver() {
    std::vector<std::string> lines;
    {
      std::lock_guard lock(mutex_);
      lines.swap(pending_);
    }
    for (const std::string& line : lines) target_.LogLine(line);
  }

 private:
  RunObserver& target_;
  std::mutex mutex_;
  std::vector<std::string> pending_;
};

// The request's stop check, and a stop of the window's own when it must
// stop waiting for the run.
class AbandonableStop final : public StopCheck {
 public:
  explicit AbandonableStop(StopCheck& inner) : inner_(inner) {}
  bool StopNow() override { return abandoned_.load(std::memory_order_acquire) || inner_.StopNow(); }
  void Abandon() { abandoned_.store(true, std::memory_order_release); }

 private:
  StopCheck& inner_;
  std::atomic<bool> abandoned_{false};
};

}  // namespace

RunOutcome RunOnItsOwnThread(const RunFunction& run, const RunRequest& request) {
  LineRelay relay(request.observer);
  AbandonableStop stop(request.stop);
  QEventLoop loop;
  std::atomic<bool> done{false};
  RunOutcome outcome;
  std::thread worker([&] {
    outcome = run(RunRequest{request.size, request.startTick, relay, stop});
    done.store(true, std::memory_order_release);
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  // The loop also ends when the application quits; a hold that the run
  // waits in is then given up with the rest of the run.
  if (!done.load(std::memory_order_acquire)) stop.Abandon();
  worker.join();
  relay.Deliver();
  return outcome;
}

}  // namespace quillion
