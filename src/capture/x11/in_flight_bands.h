#pragma once

// The bands of one shared-memory screen read that were asked of the server
// and whose replies are not taken yet, oldest first. Whatever ends the read
// (a failed band, an exception from a consumer of the rows), the replies
// still owed are dropped as they come, so none is left on the connection.

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <array>
#include <cassert>
#include <cstddef>

namespace kestrava::x11 {

struct RingBand {
  int top = 0;   // first row, from the top of the read
  int rows = 0;  // rows in the band
  int slot = 0;  // where in the ring it lands
  xcb_shm_get_image_cookie_t cookie{};
};

template <std::size_t Capacity>
class InFlightBands {
 public:
  explicit InFlightBands(xcb_connection_t* connection) : connection_(connection) {}
  ~InFlightBands() {
    for (; count_ > 0; --count_, first_ = (first_ + 1) % Capacity) {
      xcb_discard_reply(connection_, bands_[first_].cookie.sequence);
    }
  }
  InFlightBands(const InFlightBands&) = delete;
  InFlightBands& operator=(const InFlightBands&) = delete;

  bool Empty() const { return count_ == 0; }
  bool Full() const { return count_ == Capacity; }

  void Push(const RingBand& band) {
    assert(!Full());
    bands_[(first_ + count_) % Capacity] = band;
    ++count_;
  }
  // The oldest band; its reply is the caller's to take from here on.
  RingBand Pop() {
    assert(!Empty());
    const RingBand band = bands_[first_];
    first_ = (first_ + 1) % Capacity;
    --count_;
    return band;
  }

 private:
  xcb_connection_t* connection_;
  std::array<RingBand, Capacity> bands_{};
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

}  // namespace kestrava::x11
