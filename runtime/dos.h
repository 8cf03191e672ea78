// DOS-level services: handle table start-up, the timer-tick chain, the
// country, the runtime core start-up, and small file-name and text helpers.
//
// Timer-tick chain: ten slots, each a procedure and an 8-bit handle. Slot 1
// holds the tick handler found by InitRuntimeCore (handle 1); occupied slots
// are contiguous from slot 1, and the last one is the installed tick handler
// (pc::SetTickHandler). A procedure in the chain ends its work by calling
// ChainISRAddress(its handle)(), so every procedure runs on each tick that
// the platform delivers at its safe points (pc::TickPoint).
//
// Layering: uses platform/ only (clock, exit chain, files, heap) and the error
// and date settings of this folder.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/text.h"  // TrimRight and the other text helpers

// DOS country code read at start-up, and the numeric display characters.
extern uint16_t CountryCode;
extern char DecimalChar;    // '.' or ','
extern char ThousandsChar;  // ',' or '.'

using ISRProc = void (*)();

// Start-up, before every other module: obtains the 255-byte block that stands
// for the enlarged handle table and gives it back. A Linux process already
// holds more than 255 descriptors, so the handle count is not changed; when
// the block cannot be had nothing is done and nothing is reported.
void InitFileHandles();
// Adds p to the tick chain and installs it as the tick handler; returns its
// handle (the previous slot's handle + 1). Full table: error 212 "Vector
// table full [AddISRVector]", result 0; p nullptr: error 220, result 0.
// Requires InitRuntimeCore (else slot 1 is taken from the handler installed now).
uint8_t AddISRVector(ISRProc p);
// The procedure that the procedure with this handle calls next (never nullptr
// for a known handle); nullptr and error 212 "Handle not found
// [ChainISRAddress]" when the handle is not in slots 2-10.
ISRProc ChainISRAddress(uint8_t handle);
// Removes the procedure with this handle. The last one: the previous slot's
// procedure is installed. Otherwise the later slots move down with their
// handles and the installed handler stays. Unknown handle: error 212
// "Handle not found [RemoveISRVector]".
void RemoveISRVector(uint8_t handle);
// CountryCode := the DOS country code, or the number in the COUNTRY
// environment variable (its first three characters after blanks are removed;
// a value that is no number leaves the DOS code); then DateFormat (33 -> 4,
// 34 -> 6, 39 -> 3, 44 -> 2, 49 -> 5, else 0) and DecimalChar/ThousandsChar
// (',' and '.' for date formats 3-6, else '.' and ',').
void ReadCountry();
// Start-up of the runtime core: the error state back to its defaults (error
// number 0, empty context, error screen on, no pause, no hook, help off with
// the default keys and no help procedure, no idle procedure, no pending key,
// input context 0); the tick table cleared with the current tick handler in
// slot 1, handle 1; an exit handler that reinstalls slot 1's handler;
// ReadCountry. The table engine clears its own hook tables and selects work
// area 1 in its start-up. Tests call it after each pc::StartTestPlatform.
void InitRuntimeCore();

// The name with "." + ext added when its last path component has no
// extension; cut to 79 characters.
std::string DefaultExtension(const std::string& name, const std::string& ext);
// Directory and name with "." + ext in place of any extension; cut to 79.
std::string ForceExtension(const std::string& name, const std::string& ext);
// Directory and name without the extension of the last path component.
std::string StripExtension(const std::string& name);
// The first two digits of today's four-digit year ("20").
std::string CenturyDigits();
// A block of at least size bytes (whole 16-byte paragraphs, 16-aligned) from
// the heap budget, or nullptr when the budget cannot give it. The caller owns
// it until FreeDosBlock.
void* AllocateDosBlock(uint32_t size);
// Gives a block of AllocateDosBlock back; nullptr is ignored.
void FreeDosBlock(void* block);
