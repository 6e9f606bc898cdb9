#pragma once

// Texts formatted after the user's C library locale (LC_TIME, LC_NUMERIC), as
// set by setlocale(LC_ALL, "") at start-up; under the "C" locale they take the
// plain forms shown below.

#include <chrono>
#include <string>

namespace kestrava::text {

// The local time of day in the locale's time format (nl_langinfo(T_FMT)),
// for example "13:05:09".
std::string LongTimeText(std::chrono::system_clock::time_point t);

// The locale's short date (nl_langinfo(D_FMT)), a blank and the long time,
// for example "12/07/26 13:05:09".
std::string DateTimeText(std::chrono::system_clock::time_point t);

// The shortest decimal text that reads back as `value`, with the locale's
// decimal separator: 1.2 gives "1.2", or "1,2" under a German locale.
std::string DecimalText(double value);

}  // namespace kestrava::text
