/*
 * Builds the FAQ dialog: a read-only, silver-backed text view filled from the static FaqText(),
 * with a Close button below it. Both sit at rectangles laid out for 96 pixels per inch and scaled
 * to the owner's screen, in a window of fixed size. The button's click goes through
 * OnCloseClicked(), which only calls close().
 */
#include "ui/faq_window.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include "ui/layout.h"

namespace kestrava {

FaqWindow::FaqWindow(QWidget* owner) : QDialog(owner) {
  // Stays above other windows; its own text warns that such a window over the game is sent in the
  // pictures.
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("FAQ"));
  const double scale = ui::LayoutScale(owner, 96);
  setFont(ui::WindowFont(11, scale));

  textView_ = new QPlainTextEdit(this);
  textView_->setObjectName(QStringLiteral("textView"));
  textView_->setGeometry(ui::Scaled(QRect(0, 0, 397, 319), scale));
  textView_->setReadOnly(true);
  // An always-present bar keeps the viewport width, and so the word wrapping, the same whether or
  // not the text overflows.
  textView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  textView_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  QPalette silver = textView_->palette();
  silver.setColor(QPalette::Base, QColor(192, 192, 192));
  textView_->setPalette(silver);
  textView_->setPlainText(FaqText());

  closeButton_ = new QPushButton(QStringLiteral("Close"), this);
  closeButton_->setObjectName(QStringLiteral("closeButton"));
  closeButton_->setGeometry(ui::Scaled(QRect(144, 324, 75, 25), scale));
  connect(closeButton_, &QPushButton::clicked, this, [this] { OnCloseClicked(); });

  setTabOrder(textView_, closeButton_);
  // 399 by 353 before scaling: the view's 397 by 319 and the button's 25-pixel height at y 324
  // both fit inside it.
  setFixedSize(ui::Scaled(399, scale), ui::Scaled(353, scale));
}

void FaqWindow::OnCloseClicked() {
  close();
}

// Shown through setPlainText, so quotes and line breaks appear exactly as written and nothing is
// read as markup.
QString FaqWindow::FaqText() {
  return QStringLiteral(
      "Kestrava - Frequently Asked Questions\n"
      "\n"
      "Kestrava puts your game on the web as a live game cam. Here are answers to the questions "
      "players ask most.\n"
      "\n"
      "Q: What does Kestrava do?\n"
      "A: Every 30 seconds it looks at the window in front. When it is the game you chose, it "
      "takes a picture of the game window, stamps a small caption on it and sends it to your "
      "page on the Kestrava site, where your friends can watch. When the game is not in front, "
      "nothing is sent and the window shows \"Away From Game\".\n"
      "\n"
      "Q: How do I report a problem?\n"
      "A: Use the contact page of the Kestrava site. Please tell us what you did, what you saw, "
      "and attach the file error.log from the folder you started Kestrava in.\n"
      "\n"
      "Q: What connection speed and operating system do I need?\n"
      "A: Any always-on connection works: one small picture every 30 seconds is a few "
      "kilobytes. Kestrava runs on Linux desktops with an X11 session (or XWayland).\n"
      "\n"
      "Q: Why do other windows show up in my broadcast?\n"
      "A: Kestrava copies what is on the screen where the game window is. A window that stays "
      "on top of the game (a chat, a player, this FAQ) covers it and is sent too. Move such "
      "windows away from the game while you broadcast.\n"
      "\n"
      "Q: The pictures are black, cut off or the wrong size.\n"
      "A: Run the game in a window rather than full screen, or at the same resolution as your "
      "desktop. Parts of the game window outside the screen are sent black.\n"
      "\n"
      "Q: Where do I see my broadcast and change my account?\n"
      "A: On the Kestrava site: log in there to see your cam page, your pictures and your "
      "account settings. The \"Need An Account?\" link opens the sign-up page.\n");
}

}  // namespace kestrava
