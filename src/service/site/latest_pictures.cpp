/*
 * Keeps one shared, immutable picture per cam name behind a reader-writer lock. Find takes a
 * shared lock and Offer an exclusive one. bytes_ tracks the summed sizes of the held pictures'
 * bytes, so EvictBeyondCap can trim the map while Offer still holds the lock.
 */
#include "service/site/latest_pictures.h"

#include <mutex>

namespace kestrava::service {
namespace {

std::size_t SizeOf(const CamPicture& picture) {
  return picture.bytes != nullptr ? picture.bytes->size() : 0;
}

}  // namespace

std::shared_ptr<const CamPicture> LatestPictures::Find(std::string_view name) const {
  std::shared_lock lock(mutex_);
  const auto found = byName_.find(name);
  return found == byName_.end() ? nullptr : found->second;
}

void LatestPictures::Offer(std::shared_ptr<const CamPicture> picture) {
  if (picture == nullptr || picture->history.empty()) return;
  std::unique_lock lock(mutex_);
  auto found = byName_.find(picture->name);
  if (found == byName_.end()) {
    bytes_ += SizeOf(*picture);
    found = byName_.emplace(picture->name, std::move(picture)).first;
  } else {
    // An equal id is refused as well, so offering the same picture twice changes nothing.
    if (found->second->Latest().id >= picture->Latest().id) return;
    bytes_ -= SizeOf(*found->second);
    bytes_ += SizeOf(*picture);
    found->second = std::move(picture);
  }
  EvictBeyondCap(found->first);
}

std::size_t LatestPictures::Bytes() const {
  std::shared_lock lock(mutex_);
  return bytes_;
}

void LatestPictures::EvictBeyondCap(std::string_view keep) {
  // The entry just offered is never evicted and the loop stops at one entry, so a single picture
  // larger than the cap is still kept.
  while (bytes_ > maxBytes_ && byName_.size() > 1) {
    auto oldest = byName_.end();
    for (auto it = byName_.begin(); it != byName_.end(); ++it) {
      if (it->first == keep) continue;
      if (oldest == byName_.end() ||
          it->second->Latest().sentMs < oldest->second->Latest().sentMs) {
        oldest = it;
      }
    }
    bytes_ -= SizeOf(*oldest->second);
    byName_.erase(oldest);
  }
}

}  // namespace kestrava::service
