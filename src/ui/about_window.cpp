/*
 * Builds the About dialog as a fixed-size tool window whose five labels sit at rectangles laid out
 * for 96 pixels per inch and scaled to the owner's screen. Two lambdas do the shared setup: one
 * names, places and top-centres any label, the other makes a link label with a scaled 12-pixel
 * font, its target and the URL opener, then places it the same way.
 */
#include "ui/about_window.h"

#include <QLabel>

#include "ui/layout.h"
#include "ui/link_label.h"

namespace kestrava {

AboutWindow::AboutWindow(QWidget* owner, const ui::ServiceLinks& links, const ui::UrlOpener& opener)
    : QDialog(owner) {
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("About"));
  const double scale = ui::LayoutScale(owner, 96);
  setFont(ui::WindowFont(11, scale));

  auto place = [scale](QLabel* label, const char* name, QRect laidOut) {
    label->setObjectName(QLatin1String(name));
    label->setGeometry(ui::Scaled(laidOut, scale));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  };
  auto link = [&](const QString& caption, const QString& target, const char* name, QRect laidOut) {
    auto* l = new LinkLabel(caption, this);
    QFont f = l->font();
    f.setPixelSize(ui::Scaled(12, scale));
    l->setFont(f);
    l->SetTarget(target);
    l->SetOpener(opener);
    place(l, name, laidOut);
    return l;
  };

  credits_ = new QLabel(QStringLiteral("Kestrava\n"
                                       "(c) 2003-2024 Tallowmere\n"
                                       "\n"
                                       "Written by"),
                        this);
  place(credits_, "credits", QRect(8, 0, 153, 61));
  // Set after place(), which aligns to the top, so that the four credit lines are centred
  // vertically too.
  credits_->setAlignment(Qt::AlignCenter);

  authorLink_ = link(QStringLiteral("The Kestrava Team"), links.authorMail, "authorLink",
                     QRect(12, 66, 151, 13));
  makerLink_ = link(links.webAddress, links.homePage, "makerLink", QRect(6, 84, 162, 19));

  serviceIntro_ = new QLabel(QStringLiteral("Broadcast your game on"), this);
  place(serviceIntro_, "serviceIntro", QRect(8, 108, 157, 13));

  // No target of its own: a click opens the caption, the service's address.
  serviceLink_ = link(links.webAddress, QString(), "serviceLink", QRect(8, 124, 153, 13));

  // Fixed at the scaled laid-out size, so the user cannot resize the window away from the placed
  // labels.
  setFixedSize(ui::Scaled(173, scale), ui::Scaled(140, scale));
}

}  // namespace kestrava
