#include "convert/datetime_check.h"

bool valid_day(int year, int month, int day) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool valid_date(int year, int month, int day) { return year >= 1 && year <= 9999 && valid_day(year, month, day); }

bool valid_time(int hour, int minute, int second) {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 60;
}

datetime_special special_datetime(int year, int month, int day) {
  if (month != 0 || day != 0) return DT_VALUE;
  return year == 1 ? DT_PLUS_INFINITY : year == -1 ? DT_MINUS_INFINITY : DT_OUT_OF_RANGE;
}

bool valid_result_date(const SQL_DATE_STRUCT &d) { return valid_day(d.year, d.month, d.day); }

bool valid_result_time(const SQL_TIME_STRUCT &t) { return valid_time(t.hour, t.minute, t.second); }

bool valid_result_timestamp(const SQL_TIMESTAMP_STRUCT &t) {
  return valid_day(t.year, t.month, t.day) && valid_time(t.hour, t.minute, t.second) && t.fraction <= 999999999;
}
