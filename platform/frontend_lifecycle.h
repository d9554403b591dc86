#pragma once
// The life of a front-end on a real screen, the same for every device: the
// device is taken over the first time the program needs it (or found
// missing), followed by a background redraw while the program waits in a
// file call, and given back by shutdown(), at exit and after a run, so that
// the next run takes it over afresh. A device only says how it is taken,
// drawn, read and given back.
#include <memory>
#include <optional>

#include "platform/frontend.h"

namespace platform {

class FrontendBackend {
 public:
  virtual ~FrontendBackend() = default;

  // Takes the device over. False when there is none: the program then runs
  // on as if input had ended. A device the program cannot run without may
  // end the program here instead.
  virtual bool take() = 0;
  // The first drawing once the device has been taken.
  virtual void show() = 0;
  // Draws the visible page; at most so often unless now is set.
  virtual void present(bool now) = 0;
  // Draws the visible page as it is, now.
  virtual void draw() = 0;
  virtual std::optional<PcKey> wait_key() = 0;
  virtual bool key_ready() = 0;
  // Gives the device back as it was taken.
  virtual void give_back() = 0;
  // Forgets what one run left behind (a signal, keys not read), whether or
  // not the device was taken.
  virtual void forget_run() = 0;
  virtual int pending_signal() = 0;
  // Whether the device is drawn from a thread of its own while the program
  // waits in a file call. A web page has no threads, and its files, held in
  // memory, never keep a call waiting.
  virtual bool redraws_while_waiting() const { return true; }
};

class LifecycleFrontend final : public Frontend {
 public:
  explicit LifecycleFrontend(std::unique_ptr<FrontendBackend> backend);
  ~LifecycleFrontend() override;

  std::optional<PcKey> wait_key() override;
  bool key_ready() override;
  void present(bool now) override;
  void begin_screen() override { start(); }
  void shutdown() override;
  int pending_signal() override { return backend_->pending_signal(); }

 private:
  enum class State { kIdle, kRunning, kUnavailable };

  // Takes the device over, the first time it is needed. False when there is
  // none.
  bool start();

  std::unique_ptr<FrontendBackend> backend_;
  State state_ = State::kIdle;
};

}  // namespace platform
