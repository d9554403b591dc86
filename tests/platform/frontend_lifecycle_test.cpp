// The front-end lifecycle over a device that records what is asked of it:
// when the device is taken, drawn, read and given back, for a device that
// is there and for one that is missing.
#include "platform/frontend_lifecycle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/waiting_call.h"
#include "tests/support/table.h"

namespace {

using platform::FrontendBackend;
using platform::LifecycleFrontend;
using platform::PcKey;

// What the lifecycle asked of the device, in order. present() is left out:
// the background redraw may call it from its own thread.
struct DeviceLog {
  std::vector<std::string> calls;
  void add(const std::string& call) { calls.push_back(call); }
};

class RecordingBackend final : public FrontendBackend {
 public:
  RecordingBackend(DeviceLog& log, bool present) : log_(log), device_present_(present) {}

  bool take() override {
    log_.add("take");
    return device_present_;
  }
  void show() override { log_.add("show"); }
  void present(bool) override {}
  void draw() override { log_.add("draw"); }
  std::optional<PcKey> wait_key() override {
    log_.add("wait_key");
    return PcKey{'a', 0x1E};
  }
  bool key_ready() override {
    log_.add("key_ready");
    return false;
  }
  void give_back() override { log_.add("give_back"); }
  void forget_run() override { log_.add("forget_run"); }
  int pending_signal() override { return 0; }

 private:
  DeviceLog& log_;
  bool device_present_;
};

struct LifecycleCase {
  const char* name;
  bool device_present;
  std::vector<std::string> actions;   // wait_key, key_ready, present, begin, shutdown
  std::vector<std::string> expected;  // the device's calls
  std::vector<std::string> results;   // what wait_key and key_ready gave
};

std::string run_action(LifecycleFrontend& frontend, const std::string& action) {
  if (action == "wait_key") return frontend.wait_key() ? "key" : "no key";
  if (action == "key_ready") return frontend.key_ready() ? "ready" : "not ready";
  if (action == "present") frontend.present(true);
  if (action == "begin") frontend.begin_screen();
  if (action == "shutdown") frontend.shutdown();
  return "";
}

TEST(FrontendLifecycle, TakesTheDeviceWhenFirstNeededAndGivesItBackOnce) {
  const std::vector<LifecycleCase> cases = {
      {"taken at the first key, once",
       true,
       {"wait_key", "key_ready"},
       {"take", "show", "wait_key", "key_ready"},
       {"key", "not ready"}},
      {"taken by the first screen access", true, {"begin", "present", "begin"}, {"take", "show"}, {}},
      {"given back after a last draw, then forgotten",
       true,
       {"begin", "shutdown"},
       {"take", "show", "draw", "give_back", "forget_run"},
       {}},
      {"a second shutdown gives nothing back",
       true,
       {"begin", "shutdown", "shutdown"},
       {"take", "show", "draw", "give_back", "forget_run", "forget_run"},
       {}},
      {"taken afresh by the next run",
       true,
       {"begin", "shutdown", "wait_key"},
       {"take", "show", "draw", "give_back", "forget_run", "take", "show", "wait_key"},
       {"key"}},
      {"never taken: nothing to give back", true, {"shutdown"}, {"forget_run"}, {}},
      {"a missing device is looked for once and reads as ended input",
       false,
       {"wait_key", "key_ready", "present", "wait_key"},
       {"take"},
       {"no key", "ready", "no key"}},
      {"a missing device is looked for again after a shutdown",
       false,
       {"begin", "shutdown", "begin"},
       {"take", "forget_run", "take"},
       {}},
  };
  testing_support::for_each_case(cases, [&](const LifecycleCase& c) {
    DeviceLog log;
    std::vector<std::string> results;
    LifecycleFrontend frontend(std::make_unique<RecordingBackend>(log, c.device_present));
    for (const std::string& action : c.actions) {
      std::string result = run_action(frontend, action);
      if (!result.empty()) results.push_back(result);
    }
    EXPECT_EQ(log.calls, c.expected);
    EXPECT_EQ(results, c.results);
  });
}

// A device that counts its drawings and says whether it wants them while
// the program waits in a file call.
class CountingBackend final : public FrontendBackend {
 public:
  CountingBackend(std::atomic<int>& presents, bool redraws) : presents_(presents), redraws_(redraws) {}
  bool take() override { return true; }
  void show() override {}
  void present(bool) override { ++presents_; }
  void draw() override {}
  std::optional<PcKey> wait_key() override { return std::nullopt; }
  bool key_ready() override { return false; }
  void give_back() override {}
  void forget_run() override {}
  int pending_signal() override { return 0; }
  bool redraws_while_waiting() const override { return redraws_; }

 private:
  std::atomic<int>& presents_;
  bool redraws_;
};

TEST(FrontendLifecycle, RedrawsDuringAWaitingCallOnlyForADeviceThatWantsIt) {
  for (const bool redraws : {true, false}) {
    SCOPED_TRACE(redraws ? "redrawn while waiting" : "no redraw while waiting");
    std::atomic<int> presents{0};
    LifecycleFrontend frontend(std::make_unique<CountingBackend>(presents, redraws));
    frontend.begin_screen();
    {
      platform::WaitingCall waiting;
      // A redraw comes every 20 ms; long enough to see one, or none.
      const auto until = std::chrono::steady_clock::now() +
                         (redraws ? std::chrono::milliseconds(5000) : std::chrono::milliseconds(200));
      while (presents == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(presents > 0, redraws);
    frontend.shutdown();
  }
}

}  // namespace
