#pragma once

// The About window: product, credits and the addresses of the maker and the
// service, the latter two as link labels.

#include <QDialog>

#include "ui/service_links.h"
#include "ui/url_opener.h"

class QLabel;

namespace kestrava {

class TProUrlLabel;

class TKestravaAbout : public QDialog {
  Q_OBJECT

 public:
  TKestravaAbout(QWidget* owner, const ui::ServiceLinks& links, const ui::UrlOpener& opener);

  QLabel* Label3() const { return label3_; }
  TProUrlLabel* ProUrlLabel1() const { return proUrlLabel1_; }
  TProUrlLabel* ProUrlLabel2() const { return proUrlLabel2_; }
  QLabel* Label5() const { return label5_; }
  TProUrlLabel* ProUrlLabel3() const { return proUrlLabel3_; }

 private:
  QLabel* label3_;
  TProUrlLabel* proUrlLabel1_;
  TProUrlLabel* proUrlLabel2_;
  QLabel* label5_;
  TProUrlLabel* proUrlLabel3_;
};

}  // namespace kestrava
