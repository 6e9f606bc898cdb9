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

  QLabel* Label3() const { return label3_; }
  LinkLabel* ProUrlLabel1() const { return proUrlLabel1_; }
  LinkLabel* ProUrlLabel2() const { return proUrlLabel2_; }
  QLabel* Label5() const { return label5_; }
  LinkLabel* ProUrlLabel3() const { return proUrlLabel3_; }

 private:
  QLabel* label3_;
  LinkLabel* proUrlLabel1_;
  LinkLabel* proUrlLabel2_;
  QLabel* label5_;
  LinkLabel* proUrlLabel3_;
};

}  // namespace kestrava
