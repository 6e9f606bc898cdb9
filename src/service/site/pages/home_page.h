#pragma once

// The home page: the live cams, newest first, and how to join in.

#include <cstdint>
#include <string>
#include <vector>

#include "service/store/store.h"

namespace kestrava::service {

std::string HomePage(const std::vector<LiveCam>& cams, std::int64_t nowMs);

}  // namespace kestrava::service
