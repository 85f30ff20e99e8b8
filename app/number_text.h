// Numbers read from option, switch and configuration texts the way the C library reads
// them (leading white space, optional sign, digits up to the first other character, 0 when
// there are none), except that a value out of range saturates instead of overflowing.
#pragma once
#include <cstdint>
#include <string_view>

// atoi: decimal, saturated to the 32-bit range.
std::int32_t readInt(std::string_view text);

// strtoll base 10, saturated to the 64-bit range.
std::int64_t readLong(std::string_view text);

// strtoull base 10 (a leading "-" negates modulo 2^64, as the C library does).
std::uint64_t readDecimal(std::string_view text);

// strtoul with a 32-bit unsigned long: `base` 10, 16 (optional "0x") or 0 (C notation);
// a magnitude above 0xFFFFFFFF gives 0xFFFFFFFF, a leading "-" negates modulo 2^32.
std::uint32_t readUnsigned32(std::string_view text, int base);

// strtol with a 32-bit long: saturated to the signed 32-bit range.
std::int32_t readSigned32(std::string_view text, int base);

// atof in the C locale, whatever the process's locale.
double readFloat(std::string_view text);

// The C library reads a number from the start of `text` (at least one digit in `base`, 10
// or 16 with an optional "0x"), rather than giving 0 for want of one.
bool holdsNumber(std::string_view text, int base);
// The same for atof: digits, a point and digits, or "inf" / "nan".
bool holdsFloat(std::string_view text);
