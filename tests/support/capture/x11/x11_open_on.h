#pragma once

// Opens the window system on a test's private X server; a server that
// cannot be reached fails the test with the backend's own message.

#include <memory>
#include <stdexcept>

#include "capture/x11/x11_window_system.h"
#include "support/capture/x11/x11_test_window.h"

namespace kestrava::testkit {

inline std::unique_ptr<X11WindowSystem> OpenOn(const PrivateXServer& server,
                                               const X11Options& options = {}) {
  auto result = X11WindowSystem::Open(server.DisplayName(), options);
  if (!result.windowSystem) throw std::runtime_error(result.error);
  return std::move(result.windowSystem);
}

}  // namespace kestrava::testkit
