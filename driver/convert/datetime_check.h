// The one check of date and time fields, for values going to the database
// (parameters) and values coming from it (results, text read as a date):
// months 1-12, the day against its month with the Gregorian leap years,
// hours 0-23, minutes 0-59, seconds 0-60 (60 for a leap second).
#pragma once

#include "base/common.h"

// A day of the calendar, for any year.
bool valid_day(int year, int month, int day);
// A date of the ODBC structures as parameters take them: years 1-9999.
bool valid_date(int year, int month, int day);
bool valid_time(int hour, int minute, int second);

// A date or timestamp the fetch could not put in the C structure arrives
// with month 0 and day 0, which no real date has; the year says which.
enum datetime_special { DT_VALUE, DT_PLUS_INFINITY, DT_MINUS_INFINITY, DT_OUT_OF_RANGE };
datetime_special special_datetime(int year, int month, int day);

// A cached result value whose fields ODBC allows (a special one is not).
bool valid_result_date(const SQL_DATE_STRUCT &d);
bool valid_result_time(const SQL_TIME_STRUCT &t);
bool valid_result_timestamp(const SQL_TIMESTAMP_STRUCT &t);
