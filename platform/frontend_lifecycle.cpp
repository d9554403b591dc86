#include "platform/frontend_lifecycle.h"

#include <cstdlib>

#include "platform/waiting_call.h"

namespace platform {

namespace {

// The front-end whose device is taken, for the exit handler.
LifecycleFrontend* live_frontend = nullptr;

}  // namespace

LifecycleFrontend::LifecycleFrontend(std::unique_ptr<FrontendBackend> backend)
    : backend_(std::move(backend)) {}

LifecycleFrontend::~LifecycleFrontend() { shutdown(); }

std::optional<PcKey> LifecycleFrontend::wait_key() {
  if (!start()) return std::nullopt;
  backend_->present(true);
  return backend_->wait_key();
}

bool LifecycleFrontend::key_ready() {
  if (!start()) return true;  // no keyboard at all: as if input had ended
  backend_->present(false);
  return backend_->key_ready();
}

void LifecycleFrontend::present(bool now) {
  if (start()) backend_->present(now);
}

void LifecycleFrontend::shutdown() {
  if (state_ == State::kRunning) {
    stop_background_redraw();
    backend_->draw();
    backend_->give_back();
  }
  backend_->forget_run();
  state_ = State::kIdle;
  if (live_frontend == this) live_frontend = nullptr;
}

bool LifecycleFrontend::start() {
  if (state_ == State::kRunning) return true;
  if (state_ == State::kUnavailable) return false;
  state_ = State::kUnavailable;
  if (!backend_->take()) return false;
  state_ = State::kRunning;
  live_frontend = this;
  static bool exit_handler_installed = false;
  if (!exit_handler_installed) {
    std::atexit([] {
      if (live_frontend) live_frontend->shutdown();
    });
    exit_handler_installed = true;
  }
  backend_->show();
  // While the program waits in a file call the screen follows all the same.
  if (backend_->redraws_while_waiting()) start_background_redraw([this] { present(true); });
  return true;
}

}  // namespace platform
