#include "ui/service_links.h"

#include <QUrl>

namespace kestrava::ui {

namespace {

QString Encoded(const QString& text) {
  // toPercentEncoding leaves only ASCII bytes, so reading them as Latin-1 keeps them unchanged.
  return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// The mail domain of the service: its host without a "www." and without port.
QString MailDomain(const QString& host) {
  QString domain = host.section(':', 0, 0);
  if (domain.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) domain = domain.mid(4);
  return domain;
}

}  // namespace

QString MailtoLink(const QString& subject, const QString& body) {
  return QStringLiteral("mailto:?subject=") + Encoded(subject) + QStringLiteral("&Body=") +
         Encoded(body);
}

ServiceLinks MakeServiceLinks(const QString& host) {
  ServiceLinks links;
  const QString base = QStringLiteral("http://") + host;
  links.webAddress = host;
  links.homePage = base + QStringLiteral("/");
  links.signUp = base + QStringLiteral("/signup.php");
  links.sponsorCurrency = base + QStringLiteral("/sponsor/currency.html");
  links.sponsorGame = base + QStringLiteral("/sponsor/game.html");
  links.sponsorCode = base + QStringLiteral("/sponsor/code.html");
  // The subject is the host as given, port included; the body holds the home page address before
  // it is encoded.
  links.tellAFriend = MailtoLink(host, QStringLiteral("Check this site out ") + links.homePage +
                                           QStringLiteral(".  Watch me play live!"));
  links.authorMail = QStringLiteral("mailto:support@") + MailDomain(host);
  return links;
}

}  // namespace kestrava::ui
