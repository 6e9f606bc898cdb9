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
  setFont(ui::FormFont(11, scale));

  auto place = [scale](QLabel* label, const char* name, QRect laidOut) {
    label->setObjectName(QLatin1String(name));
    label->setGeometry(ui::Scaled(laidOut, scale));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  };
  auto link = [&](const QString& caption, const QString& url, const char* name, QRect laidOut) {
    auto* l = new LinkLabel(caption, this);
    QFont f = l->font();
    f.setPixelSize(ui::Scaled(12, scale));
    l->setFont(f);
    l->SetURL(url);
    l->SetOpener(opener);
    place(l, name, laidOut);
    return l;
  };

  label3_ = new QLabel(QStringLiteral("Kestrava\n"
                                      "(c) 2003-2024 Tallowmere\n"
                                      "\n"
                                      "Written by"),
                       this);
  place(label3_, "Label3", QRect(8, 0, 153, 61));
  label3_->setAlignment(Qt::AlignCenter);

  proUrlLabel1_ = link(QStringLiteral("The Kestrava Team"), links.authorMail, "ProUrlLabel1",
                       QRect(12, 66, 151, 13));
  proUrlLabel2_ = link(links.webAddress, links.homePage, "ProUrlLabel2", QRect(6, 84, 162, 19));

  label5_ = new QLabel(QStringLiteral("Broadcast your game on"), this);
  place(label5_, "Label5", QRect(8, 108, 157, 13));

  // No target of its own: a click opens the caption, the service's address.
  proUrlLabel3_ = link(links.webAddress, QString(), "ProUrlLabel3", QRect(8, 124, 153, 13));

  setFixedSize(ui::Scaled(173, scale), ui::Scaled(140, scale));
}

}  // namespace kestrava
