// Bitmaps in memory of their own or from an allocator: the pixels survive
// every move between memories, a copy never shares them, and equality looks
// at colours only.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "capture/bitmap.h"

namespace kestrava {
namespace {

// Memory that records what it was made for and whether it is still held.
class CountedMemory final : public PixelMemory {
 public:
  // The object counts itself in the shared alive counter for exactly as long as it exists, so
  // tests can see when a bitmap releases its memory.
  CountedMemory(std::size_t bytes, int& alive) : bytes_(bytes), alive_(alive) { ++alive_; }
  ~CountedMemory() override { --alive_; }
  std::uint8_t* Data() override { return bytes_.data(); }

 private:
  std::vector<std::uint8_t> bytes_;
  int& alive_;
};

// made counts blocks handed out, alive counts blocks still held, sizes records each request's byte
// count, and refuse makes the allocator return null.
struct Allocations {
  int made = 0;
  int alive = 0;
  std::vector<std::size_t> sizes;
  bool refuse = false;

  PixelAllocator Allocator() {
    // The lambda captures this, so the Allocations must outlive every bitmap that uses the
    // allocator.
    return [this](std::size_t bytes) -> std::unique_ptr<PixelMemory> {
      if (refuse) return nullptr;
      ++made;
      sizes.push_back(bytes);
      return std::make_unique<CountedMemory>(bytes, alive);
    };
  }
};

// Every pixel gets colours derived from its position; for example, (2,1) becomes red 2, green 1,
// blue 2+7=9. Any pixel that moves or goes missing then shows up in a comparison.
Bitmap Numbered(int width, int height) {
  Bitmap bitmap(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      bitmap.SetPixel(x, y,
                      Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                          static_cast<std::uint8_t>(x + 7 * y)});
    }
  }
  return bitmap;
}

TEST(BitmapMemory, ResizeTakesTheAllocatorsMemoryAndKeepsTheOverlap) {
  Allocations allocations;
  Bitmap bitmap(allocations.Allocator());
  EXPECT_EQ(bitmap.Memory(), nullptr);
  // The 3 by 2 block and the later 4 by 3 block both come from the allocator.
  bitmap.Resize(3, 2, Rgb{1, 2, 3});
  bitmap.SetPixel(2, 1, Rgb{9, 8, 7});
  bitmap.Resize(4, 3, Rgb{5, 5, 5});

  EXPECT_EQ(allocations.made, 2);
  EXPECT_EQ(allocations.sizes.back(), std::size_t{4 * 3 * kBytesPerPixel});
  EXPECT_EQ(allocations.alive, 1);  // the first block went with its resize
  // In the expected picture, the old 3 by 2 area keeps its colours, including the changed pixel,
  // and the new row and column get the fill colour.
  Bitmap expected(4, 3, Rgb{5, 5, 5});
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) expected.SetPixel(x, y, Rgb{1, 2, 3});
  }
  expected.SetPixel(2, 1, Rgb{9, 8, 7});
  EXPECT_EQ(bitmap, expected);
}

TEST(BitmapMemory, SetAllocatorMovesThePixelsAtOnce) {
  Allocations allocations;
  Bitmap bitmap = Numbered(5, 4);
  const PixelMemory* heap = bitmap.Memory();
  bitmap.SetAllocator(allocations.Allocator());

  EXPECT_TRUE(bitmap.HasAllocator());
  EXPECT_NE(bitmap.Memory(), heap);
  EXPECT_EQ(allocations.alive, 1);
  EXPECT_EQ(bitmap, Numbered(5, 4));
}

TEST(BitmapMemory, AnAllocatorThatMakesNothingLeavesTheHeap) {
  Allocations allocations;
  // With refuse set, every request returns null. The bitmap therefore keeps heap memory through
  // SetAllocator and the later Resize, and its pixels are still correct.
  allocations.refuse = true;
  Bitmap bitmap = Numbered(5, 4);
  bitmap.SetAllocator(allocations.Allocator());
  bitmap.Resize(6, 4, Rgb{});
  bitmap.SetPixel(5, 3, Rgb{1, 1, 1});

  EXPECT_EQ(allocations.made, 0);
  EXPECT_NE(bitmap.Memory(), nullptr);
  Bitmap expected = Numbered(5, 4);
  expected.Resize(6, 4, Rgb{});
  expected.SetPixel(5, 3, Rgb{1, 1, 1});
  EXPECT_EQ(bitmap, expected);
}

TEST(BitmapMemory, ACopyHasPixelsOfItsOwnOnTheHeap) {
  Allocations allocations;
  Bitmap original(allocations.Allocator());
  original.Resize(3, 3, Rgb{4, 4, 4});
  Bitmap copy = original;
  original.SetPixel(0, 0, Rgb{200, 0, 0});

  // Copying made no allocator request, and neither does resizing the copy below: made stays at 1.
  EXPECT_EQ(allocations.made, 1);
  EXPECT_FALSE(copy.HasAllocator());
  EXPECT_EQ(copy, Bitmap(3, 3, Rgb{4, 4, 4}));
  // A copy resized later still takes the heap.
  copy.Resize(4, 4, Rgb{});
  EXPECT_EQ(allocations.made, 1);
}

TEST(BitmapMemory, AMoveTakesMemoryAndAllocatorAndLeavesAnEmptyBitmap) {
  Allocations allocations;
  Bitmap from(allocations.Allocator());
  from.Resize(2, 2, Rgb{3, 3, 3});
  const PixelMemory* memory = from.Memory();
  Bitmap to = std::move(from);

  EXPECT_EQ(to.Memory(), memory);
  EXPECT_TRUE(to.HasAllocator());
  EXPECT_TRUE(from.Empty());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
  EXPECT_EQ(from.Memory(), nullptr);
  to.Resize(3, 2, Rgb{});
  // Resizing the moved-to bitmap still uses the allocator, and the old block is freed: two blocks
  // made, one alive.
  EXPECT_EQ(allocations.made, 2);
  EXPECT_EQ(allocations.alive, 1);
}

TEST(BitmapEquality, ComparesColoursAndSizeButNotTheFourthByte) {
  const Bitmap reference = Numbered(4, 3);
  Bitmap otherFourth = reference;
  // The loop starts at the fourth byte of the first pixel and steps one pixel at a time, so only
  // padding bytes change.
  for (std::size_t i = kBytesPerPixel - 1; i < otherFourth.Pixels().size(); i += kBytesPerPixel) {
    otherFourth.Pixels()[i] = static_cast<std::uint8_t>(i);
  }
  EXPECT_EQ(otherFourth, reference);

  Bitmap otherColour = reference;
  otherColour.Pixels()[2 * kBytesPerPixel + 1] ^= 1;  // one green
  EXPECT_FALSE(otherColour == reference);
  // The pixel count is the same but the width and height are swapped, which is enough to make the
  // bitmaps unequal.
  EXPECT_FALSE(Numbered(3, 4) == reference);
}

}  // namespace
}  // namespace kestrava
