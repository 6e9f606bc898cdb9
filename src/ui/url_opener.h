#pragma once

// Hands an address to the desktop's default handler (browser, mail program).
// Windows take it as a function object so that tests can watch what would
// have been opened instead of starting a browser.

#include <QString>
#include <functional>

namespace kestrava::ui {

using UrlOpener = std::function<void(const QString& target)>;

// QDesktopServices::openUrl; a bare host name such as "www.example.com" is
// taken as a web address. Failures are not reported.
void OpenWithDesktop(const QString& target);

}  // namespace kestrava::ui
