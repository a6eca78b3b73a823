// Reading a gwconsole script line: its words and numbers. Pure text
// handling, built natively too (for tests and fuzzing): the script is input
// from whoever wrote it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gwconsole {

// The script's first line without a UTF-8 byte-order mark, which editors
// put at the start of a file saved as UTF-8 (the agent's data file skips it
// too); any other line unchanged.
std::string WithoutByteOrderMark(const std::string& line, std::size_t lineNumber);

// Splits a script line into words; "quoted" words may hold blanks, and
// key="quoted value" keeps its key. nullopt on an unclosed quote.
std::optional<std::vector<std::string>> SplitScriptLine(const std::string& line);
// Decimal or 0x-hex, optionally negative (taken modulo 2^64).
std::optional<std::uint64_t> ParseScriptNumber(const std::string& text);
// The same for a field of `bits` bits (1 to 64): 0 to 2^bits - 1, or
// -2^(bits-1) to -1 taken modulo 2^bits; nullopt for anything outside, so
// that no value is silently cut to fit.
std::optional<std::uint64_t> ParseScriptNumberOfBits(const std::string& text, unsigned bits);

}  // namespace gwconsole
