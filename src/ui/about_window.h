#pragma once

// The About window: product, credits and the addresses of the maker and the
// service, the latter two as link labels.

#include <QDialog>

#include "ui/service_links.h"
#include "ui/url_opener.h"

class QLabel;

namespace kestrava {

class LinkLabel;

class AboutWindow : public QDialog {
  Q_OBJECT

 public:
  AboutWindow(QWidget* owner, const ui::ServiceLinks& links, const ui::UrlOpener& opener);

  // From top to bottom.
  QLabel* Credits() const { return credits_; }
  LinkLabel* AuthorLink() const { return authorLink_; }
  LinkLabel* MakerLink() const { return makerLink_; }
  QLabel* ServiceIntro() const { return serviceIntro_; }
  LinkLabel* ServiceLink() const { return serviceLink_; }

 private:
  QLabel* credits_;        // product, years, the line before the author
  LinkLabel* authorLink_;  // the author's name, a mail link
  LinkLabel* makerLink_;   // the maker's web address
  QLabel* serviceIntro_;   // the line before the service's address
  LinkLabel* serviceLink_;
};

}  // namespace kestrava
