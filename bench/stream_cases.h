// The stream and string benchmark cases, shared by the Google Benchmark
// driver (native) and our own timing harness (the Windows build under Wine).
//
// Every case belongs to a group; within a group the variants do the same work
// on the same bytes, so their times are compared as ratios:
//   product   TolvData / TolvString as the program uses them
//   vector    a std::vector<uint8_t> serializer with amortized growth (and the
//             same platform code-page conversions), or std::basic_string
//             appends for the string cases
//   memcpy    the same bytes copied once into a ready buffer
#pragma once

#include <functional>
#include <string>
#include <vector>

struct StreamCase {
  std::string m_sGroup;      // "reply_write/4096"
  std::string m_sVariant;    // "product", "vector", "memcpy"
  std::function<void()> op;  // one operation; state is captured
  std::string Name() const { return m_sGroup + "/" + m_sVariant; }
};

// quick: smaller growth and range sizes, for the smoke run.
std::vector<StreamCase> MakeStreamCases(bool quick);

// Keeps a value alive for the optimizer without costing anything.
inline void KeepAlive(const void* p) { asm volatile("" : : "g"(p) : "memory"); }
