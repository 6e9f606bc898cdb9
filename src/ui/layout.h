#pragma once

// Window layouts are drawn at a fixed resolution and a fixed client size;
// these helpers place a control for the window's real size and resolution.

#include <QFont>
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

namespace kestrava::ui {

// Which edges of its parent a control keeps its distance to. A control
// anchored to both opposite edges grows with the parent; one anchored to the
// far edge only moves with it.
enum Anchor : unsigned {
  kAnchorLeft = 1u << 0,
  kAnchorTop = 1u << 1,
  kAnchorRight = 1u << 2,
  kAnchorBottom = 1u << 3,
};
inline constexpr unsigned kAnchorLeftTop = kAnchorLeft | kAnchorTop;
inline constexpr unsigned kAnchorLeftBottom = kAnchorLeft | kAnchorBottom;
inline constexpr unsigned kAnchorRightBottom = kAnchorRight | kAnchorBottom;
inline constexpr unsigned kAnchorAll = kAnchorLeft | kAnchorTop | kAnchorRight | kAnchorBottom;

// The control's rectangle once its parent has grown by `growth` (negative
// when it shrank) from the size the layout was drawn for.
QRect Anchored(const QRect& laidOut, unsigned anchors, const QSize& growth);

// Stretch rule of the preview: stretch when the picture is at least as tall
// or at least as wide as the preview, or when there is no picture yet.
bool PreviewStretches(const QSize& picture, const QSize& preview);

// Factor from a layout drawn at `layoutDpi` to the screen of `widget` (the
// primary screen when the widget has none yet). Qt already maps its logical
// pixels to the device, so this is 1 for a 96 dpi layout unless the desktop
// asks for a different logical resolution.
double LayoutScale(const QWidget* widget, double layoutDpi);

inline int Scaled(int value, double scale) {
  return static_cast<int>(value * scale + 0.5);
}
QRect Scaled(const QRect& r, double scale);

// Where a layout put one control, and how it follows its parent's size.
struct Placement {
  QWidget* widget;
  QRect laidOut;  // at the layout's resolution and size
  unsigned anchors;
  // The control sizes itself to its text; the layout fixes no size.
  bool sizeToText;
  // A control that follows a text on the same row starts after that text
  // even when this font draws it wider than the layout's did.
  QWidget* after = nullptr;
};

// Sets the geometry of every control in `placements`, in order (a control
// placed after a text needs that text placed first). `scale` maps the layout
// to the screen; `growth` is how much the parent has grown, in screen pixels,
// beyond the scaled size the layout was drawn for (negative when smaller).
// A label is never narrower than its text.
void Place(const std::vector<Placement>& placements, double scale, const QSize& growth);

// The windows' sans-serif font, `pixelSize` high at the layout's resolution.
QFont WindowFont(int pixelSize, double scale);

}  // namespace kestrava::ui
