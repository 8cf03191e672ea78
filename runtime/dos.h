// DOS-level services: handle table start-up, the timer-tick chain, the
// country, the runtime core start-up, and small file-name and text helpers.
#pragma once
#include <cstdint>
#include <string>

// DOS country code read at start-up, and the numeric display characters.
extern uint16_t CountryCode;
extern char DecimalChar;            // '.' or ','
extern char ThousandsChar;          // ',' or '.'

using ISRProc = void (*)();

void InitFileHandles();
// Adds p to the tick chain; returns its handle, 0 (error 212) when full.
uint8_t AddISRVector(ISRProc p);
// The procedure that the procedure with this handle calls next; nullptr and
// error 212 when the handle is unknown.
ISRProc ChainISRAddress(uint8_t handle);
void RemoveISRVector(uint8_t handle);
void ReadCountry();
void InitRuntimeCore();

std::string DefaultExtension(const std::string& name, const std::string& ext);
std::string ForceExtension(const std::string& name, const std::string& ext);
std::string StripExtension(const std::string& name);
std::string TrimRight(const std::string& text);
std::string CenturyDigits();
void* AllocateDosBlock(uint32_t size);
void FreeDosBlock(void* block);
