#pragma once

// Every address the windows show or open, built from the one service host so
// that pointing the program at another service moves all of them together.

#include <QString>

namespace kestrava::ui {

struct ServiceLinks {
  QString webAddress;  // what the windows show: the host, e.g. "www.kestrava.com"
  QString homePage;    // "http://" + host + "/"
  QString signUp;      // new-account page
  QString sponsorCurrency;
  QString sponsorGame;
  QString sponsorCode;
  QString tellAFriend;  // mailto: link with subject and body
  QString authorMail;   // About window
};

// `host` is a host name with an optional ":port".
ServiceLinks MakeServiceLinks(const QString& host);

// A mailto: link with no recipient; every character outside the unreserved
// set of RFC 3986 is percent-encoded as UTF-8, so blanks, "&", "=", "?" and
// "#" in the texts cannot break the link apart.
QString MailtoLink(const QString& subject, const QString& body);

}  // namespace kestrava::ui
