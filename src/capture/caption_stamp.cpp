#include "capture/caption_stamp.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace kestrava {

Bitmap RenderCaptionCell(const std::string& text) {
  if (text.empty()) return Bitmap(0, kCaptionLineHeight);
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
    throw std::runtime_error(
        "The capture caption cannot be drawn without the application's window");
  }

  // The window's label font is an 11-pixel sans serif. Drawn without
  // smoothing, like that bitmap font, so every pixel of the cell is either
  // the letter colour or the background.
  QFont font(QStringLiteral("Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(kCaptionFontPixels);
  font.setStyleStrategy(QFont::NoAntialias);
  const QFontMetrics metrics(font);
  const QString caption = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const int width = metrics.horizontalAdvance(caption);
  if (width <= 0) return Bitmap(0, kCaptionLineHeight);

  // RGB32 is the bitmap's own layout (blue, green, red, 255 in memory on a
  // little-endian machine).
  static_assert(std::endian::native == std::endian::little);
  QImage image(width, kCaptionLineHeight, QImage::Format_RGB32);
  image.fill(QColor(kCaptionBackground.red, kCaptionBackground.green, kCaptionBackground.blue));
  {
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(
        QColor(kCaptionTextColour.red, kCaptionTextColour.green, kCaptionTextColour.blue));
    // The line is 13 pixels; the font's own line may be a pixel taller, so
    // the baseline keeps the descent inside the cell where it can.
    const int descent = std::min(metrics.descent(), kCaptionLineHeight / 4);
    painter.drawText(0, kCaptionLineHeight - descent, caption);
  }

  Bitmap cell(width, kCaptionLineHeight);
  for (int y = 0; y < kCaptionLineHeight; ++y) {
    std::memcpy(cell.Row(y), image.constScanLine(y), cell.Stride());
  }
  return cell;
}

const Bitmap& CaptionStamp::Cell(const std::string& text) {
  if (!rendered_ || text != text_) {
    cell_ = RenderCaptionCell(text);
    text_ = text;
    rendered_ = true;
  }
  return cell_;
}

void CaptionStamp::Stamp(const std::string& text, Bitmap& target, int x, int y) {
  const Bitmap& cell = Cell(text);
  const int left = std::max(x, 0);
  const int right = std::min(x + cell.Width(), target.Width());
  if (right <= left) return;
  const std::size_t bytes = static_cast<std::size_t>(right - left) * kBytesPerPixel;
  const std::size_t skip = static_cast<std::size_t>(left - x) * kBytesPerPixel;
  for (int row = 0; row < cell.Height(); ++row) {
    const int ty = y + row;
    if (ty < 0 || ty >= target.Height()) continue;
    std::memcpy(target.Row(ty) + static_cast<std::size_t>(left) * kBytesPerPixel,
                cell.Row(row) + skip, bytes);
  }
}

}  // namespace kestrava
