#include "ui/status_text.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>
#include <algorithm>

namespace kestrava::ui {

namespace {

// A label's default alignment.
constexpr Qt::Alignment kAlignment = Qt::AlignLeft | Qt::AlignVCenter;
// The width Qt gives a line of text that does not wrap.
constexpr qreal kUnwrappedWidth = 0x01000000;
// A tick with an upload shows five texts, one in local capture mode three.
constexpr std::size_t kRecentTexts = 6;

// Whether Qt draws `text` in a label as it is, on one line from the left:
// line breaks, tabs and the alternatives after a U+009C go through Qt's own
// text formatting, and right-to-left text is aligned to the right.
bool DrawnAsOnePlainLine(const QString& text) {
  if (text.isRightToLeft()) return false;
  return std::none_of(text.begin(), text.end(), [](QChar c) {
    switch (c.unicode()) {
      case u'\r':
      case u'\n':
      case u'\t':
      case 0x9c:
      case QChar::LineSeparator:
      case QChar::ParagraphSeparator:
        return true;
      default:
        return false;
    }
  });
}

// A screen reader's view of the panel: a label's, whose name is the text.
class StatusTextAccessible : public QAccessibleWidget {
 public:
  explicit StatusTextAccessible(StatusText* panel)
      : QAccessibleWidget(panel, QAccessible::StaticText) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return static_cast<const StatusText*>(widget())->Text();
    return QAccessibleWidget::text(kind);
  }
};

QAccessibleInterface* MakeAccessible(const QString& className, QObject* object) {
  if (className != QLatin1String(StatusText::staticMetaObject.className())) return nullptr;
  auto* panel = qobject_cast<StatusText*>(object);
  return panel != nullptr ? new StatusTextAccessible(panel) : nullptr;
}

}  // namespace

struct StatusText::Line {
  QString text;
  QFont font;
  QTextLayout layout;
  // Ascent and descent of the line, which Qt centres in the panel.
  qreal height = 0;
};

StatusText::StatusText(QWidget* parent) : QWidget(parent) {
  // Qt keeps the factories for the whole program; one is enough.
  static const bool accessible = (QAccessible::installFactory(MakeAccessible), true);
  Q_UNUSED(accessible);
  setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred, QSizePolicy::Label));
  FollowBackground();
}

StatusText::~StatusText() = default;

bool StatusText::Take(const QString& text) {
  if (text == text_) return false;
  text_ = text;
  painted_ = false;
  // Screen readers ask for the text when they need it; when none listens,
  // nobody needs telling.
  if (QAccessible::isActive()) {
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
  }
  return true;
}

void StatusText::SetText(const QString& text) {
  if (Take(text)) update();
}

void StatusText::ShowNow(const QString& text) {
  if (!Take(text) && painted_) return;
  // Painted now: no event loop may run before the call that follows.
  if (isVisible()) {
    repaint();
  } else {
    update();
  }
}

void StatusText::FollowBackground() {
  setAttribute(Qt::WA_OpaquePaintEvent, palette().brush(backgroundRole()).isOpaque());
}

void StatusText::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) FollowBackground();
  QWidget::changeEvent(event);
}

QSize StatusText::sizeHint() const {
  // The status bar gives the panel its width; the height of one line keeps
  // the status bar as high as a label would.
  return QSize(0, fontMetrics().height());
}

QSize StatusText::minimumSizeHint() const {
  return sizeHint();
}

void StatusText::paintEvent(QPaintEvent* event) {
  painted_ = true;
  QPainter painter(this);
  // The window's background, which the status bar shows around the panel.
  if (testAttribute(Qt::WA_OpaquePaintEvent)) {
    painter.fillRect(event->rect(), palette().brush(backgroundRole()));
  }
  if (text_.isEmpty()) return;
  QStyleOption option;
  option.initFrom(this);
  const QRect area = contentsRect();
  const Line* line = isEnabled() ? PlainLine(text_, painter.font()) : nullptr;
  if (line == nullptr) {
    // Drawn by the style, as a label has it drawn.
    const bool rightToLeft = text_.isRightToLeft();
    const int flags =
        QStyle::visualAlignment(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight, kAlignment) |
        Qt::TextExpandTabs | (rightToLeft ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight);
    style()->drawItemText(&painter, area, flags, option.palette, isEnabled(), text_,
                          foregroundRole());
    return;
  }
  // The steps of the style's drawing of the text, with the line laid out
  // beforehand.
  painter.setPen(QPen(option.palette.brush(foregroundRole()), painter.pen().widthF()));
  line->layout.lineAt(0).draw(&painter,
                              QPointF(area.x(), area.y() + (area.height() - line->height) / 2));
}

const StatusText::Line* StatusText::PlainLine(const QString& text, const QFont& font) {
  auto found = std::find_if(recentLines_.begin(), recentLines_.end(), [&](const auto& line) {
    return line->text == text && line->font == font;
  });
  if (found != recentLines_.end()) {
    std::rotate(recentLines_.begin(), found, found + 1);
    return recentLines_.front().get();
  }
  if (!DrawnAsOnePlainLine(text)) return nullptr;

  auto line = std::make_unique<Line>();
  line->text = text;
  line->font = font;
  QTextLayout& layout = line->layout;
  layout.setText(text);
  layout.setFont(font);
  QTextOption option = layout.textOption();
  option.setTextDirection(Qt::LeftToRight);
  option.setAlignment(Qt::AlignLeft);
  layout.setTextOption(option);
  // Keeps the shaped glyphs for every later drawing.
  layout.setCacheEnabled(true);
  layout.beginLayout();
  QTextLine first = layout.createLine();
  first.setLineWidth(kUnwrappedWidth);
  first.setPosition(QPointF(0, 0));
  line->height = first.ascent() + first.descent();
  layout.endLayout();
  if (layout.lineCount() != 1) return nullptr;

  if (recentLines_.size() == kRecentTexts) recentLines_.pop_back();
  recentLines_.insert(recentLines_.begin(), std::move(line));
  return recentLines_.front().get();
}

}  // namespace kestrava::ui
