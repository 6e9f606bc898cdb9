/*
 * Builds moments of local wall-clock time from calendar fields, for tests that check texts made
 * from the clock.
 */
#pragma once

// Moments of local time for tests that check texts made from the clock.

#include <chrono>
#include <ctime>

namespace kestrava::testsupport {

inline std::tm LocalFields(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so a year of 1999 is stored as 99 and a
  // month of 1 as 0.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // -1 lets mktime decide for itself whether daylight saving applies at that moment.
  t.tm_isdst = -1;
  return t;
}

inline std::chrono::system_clock::time_point LocalMoment(int year, int month, int day, int hour,
                                                         int minute, int second,
                                                         int millisecond = 0) {
  std::tm t = LocalFields(year, month, day, hour, minute, second);
  // mktime reads the fields as local time, so the time point depends on the process's time zone.
  return std::chrono::system_clock::from_time_t(std::mktime(&t)) +
         std::chrono::milliseconds(millisecond);
}

}  // namespace kestrava::testsupport
