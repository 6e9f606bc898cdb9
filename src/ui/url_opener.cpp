#include "ui/url_opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace kestrava::ui {

void OpenWithDesktop(const QString& target) {
  // fromUserInput keeps full addresses (http:, mailto:) as they are and
  // gives a bare host the http scheme.
  QDesktopServices::openUrl(QUrl::fromUserInput(target));
}

}  // namespace kestrava::ui
