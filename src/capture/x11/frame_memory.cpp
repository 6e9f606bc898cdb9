/*
 * Hands bitmaps memory in segments shared with the X server, and later recognises that memory so a
 * screen read can go straight into it. Each piece of memory holds a shared pointer to its source,
 * so it can tell when released whether the connection was closed meanwhile. SegmentOf finds the
 * segment again only for memory this source made, and only while its connection is open.
 */
#include "capture/x11/frame_memory.h"

#include <utility>

namespace kestrava::x11 {
namespace {

class SharedFrameMemory final : public PixelMemory {
 public:
  SharedFrameMemory(std::shared_ptr<const FrameMemorySource> source,
                    std::unique_ptr<ShmSegment> segment)
      : source_(std::move(source)), segment_(std::move(segment)) {}
  // After Close the connection is gone, so the segment is told to forget it rather than detach
  // through it when released.
  ~SharedFrameMemory() override {
    if (source_->Closed()) segment_->ForgetDisplay();
  }

  std::uint8_t* Data() override { return segment_->WritableData(); }
  const FrameMemorySource* Source() const { return source_.get(); }
  const ShmSegment& Segment() const { return *segment_; }

 private:
  std::shared_ptr<const FrameMemorySource> source_;
  std::unique_ptr<ShmSegment> segment_;
};

}  // namespace

std::unique_ptr<PixelMemory> FrameMemorySource::Allocate(std::size_t bytes) {
  if (stopped_ || Closed()) return nullptr;
  std::unique_ptr<ShmSegment> segment =
      ShmSegment::Create(*display_, bytes, ShmSegment::Access::kReadWriteHere);
  if (!segment) return nullptr;
  // shared_from_this needs the source to be owned by a shared_ptr; the copy keeps the source alive
  // as long as this memory.
  return std::make_unique<SharedFrameMemory>(shared_from_this(), std::move(segment));
}

PixelAllocator FrameMemorySource::Allocator() {
  return [source = shared_from_this()](std::size_t bytes) { return source->Allocate(bytes); };
}

const ShmSegment* FrameMemorySource::SegmentOf(const PixelMemory* memory) const {
  const auto* frame = dynamic_cast<const SharedFrameMemory*>(memory);
  // The cast rejects heap memory and other PixelMemory kinds; the source check rejects segments
  // made by another source.
  if (frame == nullptr || frame->Source() != this || Closed()) return nullptr;
  return &frame->Segment();
}

}  // namespace kestrava::x11
