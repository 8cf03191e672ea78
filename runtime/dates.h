// Date formats, date texts, time texts, leap years, tick synchronisation.
#pragma once
#include <cstdint>
#include <string>

// 0 MM/DD/YY, 1 YY.MM.DD, 2 DD/MM/YY, 3 DD-MM-YY, 4-6 DD.MM.YY.
extern uint8_t DateFormat;
extern bool Century;                // four-digit years, default false
extern uint16_t TimeError;          // set by TimeText (242 for a negative amount)

// Date text in the current format; raises 220 for an impossible date (the
// text is returned in either case).
std::string DateFrom(int year, int month, int day);
std::string TodayText();
// amount in unit 0 hours, 1 minutes, 2 seconds, 3 BIOS ticks -> "HH:MM:SS".
std::string TimeText(double amount, int unit);
std::string TimeOfDayText();
int CurrentCentury();
bool IsLeapYear(int year);
void ZeroFill(std::string& text);
// Start-up: sets the BIOS tick count from the DOS clock.
void InitDates();
