// Date formats, date texts, time texts, leap years, tick synchronisation.
//
// Stored dates are YYYYMMDD; callers see texts in one of seven formats,
// 8 characters, or 10 with Century on. Layering: platform/clock.h for the DOS
// date and time and the BIOS tick count; errors.h for error 220.
#pragma once
#include <cstdint>
#include <string>

// 0 MM/DD/YY, 1 YY.MM.DD, 2 DD/MM/YY, 3 DD-MM-YY, 4-6 DD.MM.YY.
// Set by ReadCountry at start-up (0 before); the forms set it too.
extern uint8_t DateFormat;
extern bool Century;        // four-digit years, default false
extern uint16_t TimeError;  // set by TimeText (242 for a negative amount)

// Date text in the current format (at most 10 characters). A year below 100
// is a short year in the current century (two digits unless Century is on).
// Formats 2 and 4-6 use points, 3 hyphens, 1 is year first, 0 month first.
// Valid (month 1-12, day 1-31, February up to 28 or 29 in a leap year):
// ErrorNumber := 0. Otherwise error 220 with "[DateFrom(yyyy,mm,dd)]" (the
// texts as built, blanks as zeros). The text is returned in either case.
std::string DateFrom(int year, int month, int day);
// Today's date as DateFrom builds it (the year modulo 100 unless Century).
std::string TodayText();
// amount in unit 0 hours, 1 minutes, 2 seconds, 3 BIOS ticks -> "HH:MM:SS",
// rounded to whole seconds; hours above 99 keep their first two digits. A
// negative amount gives "  :  :  " with TimeError 242 (ErrorNumber untouched);
// otherwise TimeError := 0.
std::string TimeText(double amount, int unit);
// The time of day from the BIOS tick count, as TimeText with unit 3.
std::string TimeOfDayText();
// Today's year rounded down to a multiple of 100 (2000).
int CurrentCentury();
// Divisible by 400, or by 4 and not by 100.
bool IsLeapYear(int year);
// Every blank of text becomes '0'.
void ZeroFill(std::string& text);
// Start-up: sets the BIOS tick count from the DOS clock when they differ.
void InitDates();
