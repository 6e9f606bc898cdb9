#pragma once

// The latest picture of each cam, kept in memory so that viewers polling a
// cam are served without touching the database. Entries are immutable and
// shared: a reply keeps its entry alive while a newer one replaces it. The
// bytes held are capped; past the cap the cams that sent longest ago go and
// come back from the store when asked for.

#include <cstddef>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "service/store/store.h"

namespace kestrava::service {

struct CamPicture {
  std::string name;
  std::vector<PictureInfo> history;  // newest first; history.front() is the latest
  // The latest JPEG, a view into bytes: an upload's whole request body is
  // kept rather than copying the picture out of it.
  std::string_view jpeg;
  std::shared_ptr<const std::string> bytes;
  std::string etag;  // of the latest, quotes included

  const PictureInfo& Latest() const { return history.front(); }
};

class LatestPictures {
 public:
  explicit LatestPictures(std::size_t maxBytes) : maxBytes_(maxBytes) {}

  std::shared_ptr<const CamPicture> Find(std::string_view name) const;
  // Keeps the picture unless a newer one of the same cam is already there,
  // so a slow read from the store cannot undo a fresh upload.
  void Offer(std::shared_ptr<const CamPicture> picture);
  std::size_t Bytes() const;

 private:
  void EvictBeyondCap(std::string_view keep);

  const std::size_t maxBytes_;
  mutable std::shared_mutex mutex_;
  std::map<std::string, std::shared_ptr<const CamPicture>, std::less<>> byName_;
  std::size_t bytes_ = 0;
};

}  // namespace kestrava::service
