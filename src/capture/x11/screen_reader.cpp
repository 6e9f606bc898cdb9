#include "capture/x11/screen_reader.h"

#include <xcb/shm.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "capture/x11/in_flight_bands.h"
#include "capture/x11/xcb_owned.h"

namespace kestrava::x11 {
namespace {

constexpr std::uint32_t kAllPlanes = ~0u;
// The shared segment is split into this many slots of equal size: the
// server fills the others while we convert the band in one. In
// kestrava_bench four slots of half a megabyte read 1920x1080 and 3840x2160
// screens faster than two of one megabyte (three did about as well as four).
constexpr std::size_t kRingSlots = 4;
// Slots start on cache lines.
constexpr std::size_t kSlotAlignment = 64;
// At most this many rows are converted from a slot at a time when someone
// wants to hear of rows: the caller can work on them while the next ones are
// converted.
constexpr int kConvertRows = 64;
// A read straight into a frame asks for bands of this many rows, a few at a
// time: each band's reply tells that its rows are there.
constexpr int kDirectRows = 64;
constexpr std::size_t kDirectBandsInFlight = 4;

const xcb_visualtype_t* FindVisual(const xcb_screen_t& screen, xcb_visualid_t id) {
  for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem > 0;
       xcb_depth_next(&depths)) {
    for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
         xcb_visualtype_next(&visuals)) {
      if (visuals.data->visual_id == id) return visuals.data;
    }
  }
  return nullptr;
}

const xcb_format_t* FindFormat(const xcb_setup_t* setup, std::uint8_t depth) {
  for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0;
       xcb_format_next(&formats)) {
    if (formats.data->depth == depth) return formats.data;
  }
  return nullptr;
}

void FillBlack(Bitmap& target, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
  for (std::int64_t y = y0; y < y1; ++y) {
    for (std::int64_t x = x0; x < x1; ++x) {
      target.SetPixel(static_cast<int>(x), static_cast<int>(y), Rgb{0, 0, 0});
    }
  }
}

}  // namespace

ScreenReader::ScreenReader(const Display& display, const ScreenReadOptions& options)
    : display_(display), options_(options) {
  const xcb_screen_t& screen = display.Screen();
  const xcb_setup_t* setup = xcb_get_setup(display.Connection());
  const xcb_visualtype_t* visual = FindVisual(screen, screen.root_visual);
  const xcb_format_t* format = FindFormat(setup, screen.root_depth);
  if (visual && format &&
      (visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR ||
       visual->_class == XCB_VISUAL_CLASS_DIRECT_COLOR)) {
    layout_.bitsPerPixel = format->bits_per_pixel;
    layout_.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    layout_.redMask = visual->red_mask;
    layout_.greenMask = visual->green_mask;
    layout_.blueMask = visual->blue_mask;
    scanlinePad_ = std::max<int>(format->scanline_pad, 8);
    readable_ = IsReadable(layout_);
    // Blue, green, red and a free byte, as the frame keeps them.
    frameLayout_ = std::endian::native == std::endian::little && layout_.bitsPerPixel == 32 &&
                   !layout_.msbFirst && layout_.redMask == 0x00ff0000 &&
                   layout_.greenMask == 0x0000ff00 && layout_.blueMask == 0x000000ff;
  }

  if (readable_ && options_.sharedMemory) {
    const xcb_query_extension_reply_t* ext =
        xcb_get_extension_data(display.Connection(), &xcb_shm_id);
    if (ext && ext->present) {
      shmAvailable_ =
          static_cast<bool>(AwaitReply(display.Connection(), xcb_shm_query_version_reply,
                                       xcb_shm_query_version(display.Connection())));
    }
  }
  if (shmAvailable_ && frameLayout_) frames_ = std::make_shared<FrameMemorySource>(display);
}

ScreenReader::~ScreenReader() {
  if (frames_) frames_->Close();
}

PixelAllocator ScreenReader::FrameAllocator() {
  if (!frames_ || !shmAvailable_) return {};
  return frames_->Allocator();
}

std::size_t ScreenReader::SourceStride(int width) const {
  const std::size_t bits = static_cast<std::size_t>(width) * layout_.bitsPerPixel;
  const std::size_t pad = static_cast<std::size_t>(scanlinePad_);
  return (bits + pad - 1) / pad * pad / 8;
}

bool ScreenReader::Copy(const Rect& area, Bitmap& target, int x, int y,
                        const std::function<void(int rows)>& rowsFinal) {
  display_.ThrowIfLost();
  if (!readable_) return false;

  // Everything in 64 bits: the rectangle's corners may be anywhere in the
  // 32-bit range.
  const std::int64_t areaW = std::int64_t{area.right} - area.left;
  const std::int64_t areaH = std::int64_t{area.bottom} - area.top;
  if (areaW <= 0 || areaH <= 0) return true;

  // The part of the target the copy covers...
  const std::int64_t dx0 = std::max<std::int64_t>(x, 0);
  const std::int64_t dy0 = std::max<std::int64_t>(y, 0);
  const std::int64_t dx1 = std::min<std::int64_t>(std::int64_t{x} + areaW, target.Width());
  const std::int64_t dy1 = std::min<std::int64_t>(std::int64_t{y} + areaH, target.Height());
  if (dx1 <= dx0 || dy1 <= dy0) return true;

  // ...and the screen pixels that land there, as far as they are on the
  // screen at this moment (it may have been resized since we connected).
  auto [geometry, error] = Await(display_.Connection(), xcb_get_geometry_reply,
                                 xcb_get_geometry(display_.Connection(), display_.Root()));
  if (!geometry) {
    display_.ThrowIfLost();
    return false;
  }
  const std::int64_t toScreenX = std::int64_t{area.left} - x;
  const std::int64_t toScreenY = std::int64_t{area.top} - y;
  const std::int64_t rx0 = std::max<std::int64_t>(dx0 + toScreenX, 0) - toScreenX;
  const std::int64_t ry0 = std::max<std::int64_t>(dy0 + toScreenY, 0) - toScreenY;
  const std::int64_t rx1 = std::min<std::int64_t>(dx1 + toScreenX, geometry->width) - toScreenX;
  const std::int64_t ry1 = std::min<std::int64_t>(dy1 + toScreenY, geometry->height) - toScreenY;

  if (rx1 <= rx0 || ry1 <= ry0) {
    FillBlack(target, dx0, dy0, dx1, dy1);
    return true;
  }
  // Off-screen margins around the readable block read as black.
  FillBlack(target, dx0, dy0, dx1, ry0);
  FillBlack(target, dx0, ry1, dx1, dy1);
  FillBlack(target, dx0, ry0, rx0, ry1);
  FillBlack(target, rx1, ry0, dx1, ry1);

  // Rows above the copy and the black margins are final already; rows of
  // the read are final as their band arrives.
  RowsRead rowsRead;
  if (rowsFinal) {
    rowsRead = [&rowsFinal, first = static_cast<int>(ry0), bottom = static_cast<int>(ry1),
                last = static_cast<int>(dy1)](int rows) {
      // Rows below the read are black already, so the read's last band ends
      // the copy.
      const int done = first + rows;
      rowsFinal(done >= bottom ? last : done);
    };
  }
  const ShmSegment* frame = frames_ ? frames_->SegmentOf(target.Memory()) : nullptr;
  return Read(static_cast<int>(rx0 + toScreenX), static_cast<int>(ry0 + toScreenY),
              static_cast<int>(rx1 - rx0), static_cast<int>(ry1 - ry0),
              target.Row(static_cast<int>(ry0)) + rx0 * kBytesPerPixel, target.Stride(), frame,
              rowsRead);
}

bool ScreenReader::Read(int x, int y, int width, int height, std::uint8_t* dst,
                        std::size_t dstStride, const ShmSegment* frame, const RowsRead& rowsRead) {
  int done = 0;
  if (shmAvailable_) {
    // Whole rows of a frame in shared memory, rows as the server lays them
    // out, go straight into it (offsets into a segment are 32-bit).
    const std::size_t frameOffset =
        frame != nullptr ? static_cast<std::size_t>(dst - frame->Data()) : 0;
    const bool direct = frame != nullptr && SourceStride(width) == dstStride &&
                        frameOffset + dstStride * static_cast<std::size_t>(height) <= UINT32_MAX;
    const bool read = direct ? ReadDirect(x, y, width, height, *frame, frameOffset, rowsRead, done)
                             : ReadShared(x, y, width, height, dst, dstStride, rowsRead, done);
    if (read) return true;
    // The server would not share memory with us (a remote display, a
    // container without SysV IPC, ...): read the plain way from now on.
    shmAvailable_ = false;
    segment_.reset();
    if (frames_) frames_->Stop();
  }
  // Rows already reported stay as they are: someone may be reading them.
  const std::size_t offset = dstStride * static_cast<std::size_t>(done);
  if (!ReadPlain(x, y + done, width, height - done, dst + offset, dstStride)) return false;
  if (rowsRead) rowsRead(height);
  return true;
}

xcb_shm_get_image_cookie_t ScreenReader::AskForRows(const ShmSegment& segment, std::size_t offset,
                                                    int x, int y, int width, int rows) {
  return xcb_shm_get_image(display_.Connection(), display_.Root(), static_cast<std::int16_t>(x),
                           static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                           static_cast<std::uint16_t>(rows), kAllPlanes, XCB_IMAGE_FORMAT_Z_PIXMAP,
                           segment.Id(), static_cast<std::uint32_t>(offset));
}

bool ScreenReader::TakeRows(const RingBand& band, std::size_t minBytes, std::size_t maxBytes) {
  auto [reply, error] = Await(display_.Connection(), xcb_shm_get_image_reply, band.cookie);
  if (!reply) {
    if (!error) display_.ThrowIfLost();
    return false;
  }
  return reply->depth == display_.Screen().root_depth && reply->size >= minBytes &&
         reply->size <= maxBytes;
}

bool ScreenReader::ReserveRing(std::size_t stride) {
  if (segment_ && slotBytes_ >= stride) return true;
  segment_.reset();
  // Offsets into the segment are 32-bit; a budget beyond them would not do.
  const std::size_t budget = std::min<std::size_t>(options_.ringBytes, UINT32_MAX);
  slotBytes_ = std::max(budget / kRingSlots / kSlotAlignment * kSlotAlignment, stride);
  segment_ = ShmSegment::Create(display_, slotBytes_ * kRingSlots);
  return segment_ != nullptr;
}

bool ScreenReader::ReadShared(int x, int y, int width, int height, std::uint8_t* dst,
                              std::size_t dstStride, const RowsRead& rowsRead, int& done) {
  const std::size_t stride = SourceStride(width);
  if (!ReserveRing(stride)) return false;
  const int slotRows = static_cast<int>(
      std::min<std::size_t>(slotBytes_ / stride, static_cast<std::size_t>(height)));

  xcb_connection_t* c = display_.Connection();
  InFlightBands<kRingSlots> inFlight(c);
  int nextTop = 0;
  // Asks for the next rows into `slot`, which nothing reads until the
  // server's reply says they are there.
  auto request = [&](int slot) {
    const int rows = std::min(slotRows, height - nextTop);
    inFlight.Push({nextTop, rows, slot,
                   AskForRows(*segment_, slotBytes_ * static_cast<std::size_t>(slot), x,
                              y + nextTop, width, rows)});
    nextTop += rows;
  };
  for (int slot = 0; slot < static_cast<int>(kRingSlots) && nextTop < height; ++slot) {
    request(slot);
  }
  // Sent now, not when we next wait: the server copies while we convert.
  xcb_flush(c);

  while (!inFlight.Empty()) {
    const RingBand band = inFlight.Pop();
    if (!TakeRows(band, stride * static_cast<std::size_t>(band.rows), slotBytes_)) return false;
    const std::uint8_t* slot = segment_->Data() + slotBytes_ * static_cast<std::size_t>(band.slot);
    // A band in pieces of equal size, none larger than kConvertRows.
    const int pieces = rowsRead ? (band.rows + kConvertRows - 1) / kConvertRows : 1;
    const int chunk = (band.rows + pieces - 1) / pieces;
    for (int first = 0; first < band.rows; first += chunk) {
      const int count = std::min(chunk, band.rows - first);
      ConvertToBgrx(slot + stride * static_cast<std::size_t>(first), stride, width, count, layout_,
                    dst + dstStride * static_cast<std::size_t>(band.top + first), dstStride);
      done = band.top + first + count;
      if (rowsRead) rowsRead(done);
    }
    // The slot is converted: the server may fill it again.
    if (nextTop < height) {
      request(band.slot);
      xcb_flush(c);
    }
  }
  return true;
}

bool ScreenReader::ReadDirect(int x, int y, int width, int height, const ShmSegment& frame,
                              std::size_t offset, const RowsRead& rowsRead, int& done) {
  const std::size_t stride = SourceStride(width);
  xcb_connection_t* c = display_.Connection();
  InFlightBands<kDirectBandsInFlight> inFlight(c);
  int nextTop = 0;
  auto request = [&] {
    const int rows = std::min(kDirectRows, height - nextTop);
    inFlight.Push({nextTop, rows, 0,
                   AskForRows(frame, offset + stride * static_cast<std::size_t>(nextTop), x,
                              y + nextTop, width, rows)});
    nextTop += rows;
  };
  while (!inFlight.Full() && nextTop < height) request();
  xcb_flush(c);

  while (!inFlight.Empty()) {
    const RingBand band = inFlight.Pop();
    const std::size_t bytes = stride * static_cast<std::size_t>(band.rows);
    if (!TakeRows(band, bytes, bytes)) return false;
    if (nextTop < height) {
      request();
      xcb_flush(c);
    }
    done = band.top + band.rows;
    if (rowsRead) rowsRead(done);
  }
  ++directReads_;
  return true;
}

bool ScreenReader::ReadPlain(int x, int y, int width, int height, std::uint8_t* dst,
                             std::size_t dstStride) {
  xcb_connection_t* c = display_.Connection();
  const std::size_t stride = SourceStride(width);
  std::size_t limit = std::size_t{xcb_get_maximum_request_length(c)} * 4;
  if (options_.maxImageBytes != 0) limit = std::min(limit, options_.maxImageBytes);
  const int bandRows = static_cast<int>(
      std::clamp<std::size_t>(limit / std::max<std::size_t>(stride, 1), 1, height));

  // Ask for every band at once, then take the answers in order.
  struct Band {
    int top;
    int rows;
    xcb_get_image_cookie_t cookie;
  };
  std::vector<Band> bands;
  for (int top = 0; top < height; top += bandRows) {
    const int rows = std::min(bandRows, height - top);
    bands.push_back(
        {top, rows,
         xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, display_.Root(), static_cast<std::int16_t>(x),
                       static_cast<std::int16_t>(y + top), static_cast<std::uint16_t>(width),
                       static_cast<std::uint16_t>(rows), kAllPlanes)});
  }

  bool ok = true;
  for (const Band& band : bands) {
    if (!ok) {
      // Nobody will read these any more; let xcb drop them as they come.
      xcb_discard_reply(c, band.cookie.sequence);
      continue;
    }
    auto [reply, error] = Await(c, xcb_get_image_reply, band.cookie);
    if (!reply) {
      if (!error) display_.ThrowIfLost();
      ok = false;
      continue;
    }
    const std::size_t needed = stride * static_cast<std::size_t>(band.rows);
    if (reply->depth != display_.Screen().root_depth ||
        static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) < needed) {
      ok = false;
      continue;
    }
    ConvertToBgrx(xcb_get_image_data(reply.get()), stride, width, band.rows, layout_,
                  dst + dstStride * static_cast<std::size_t>(band.top), dstStride);
  }
  return ok;
}

}  // namespace kestrava::x11
