#pragma once

// One cam: its latest picture with game, message and time, and a strip of
// its last pictures. /static/cam.js polls CamJson and swaps in newer
// pictures without a reload.

#include <cstdint>
#include <string>
#include <string_view>

#include "service/site/latest_pictures.h"

namespace kestrava::service {

std::string CamPage(const CamPicture& cam, std::int64_t nowMs);
// An account that has not sent a picture yet.
std::string EmptyCamPage(std::string_view name);
// What cam.js reads: the latest picture and the history, as JSON.
std::string CamJson(const CamPicture& cam, std::int64_t nowMs);

// Addresses of a cam's pictures.
std::string LatestPictureUrl(std::string_view name, std::int64_t id);
std::string PastPictureUrl(std::string_view name, std::int64_t id);

}  // namespace kestrava::service
