/*
 * Builds the stream benchmark's cases: each one pairs a group and a variant name with a closure
 * that performs one complete operation, so variants within a group can be set side by side. The
 * bytes to read are encoded in advance by a small vector-based writer, and the strings to write
 * are built in advance too. The closures hold them by shared_ptr, which keeps setup out of the
 * measured body and the data alive after the building functions return. The same fields then pass
 * through TolvData and TolvString, through local variants that work on those classes' buffers,
 * through the vector reader and writer, and through a plain memcpy of equal size. Further cases
 * cover UTF-8 detection, string building and repeated growth.
 */
#include "bench/stream_cases.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/win32.h"
#include "stream/codepage_stream.h"
#include "text/tolv_string.h"

namespace {

using WString = std::basic_string<WCHAR>;

// Copies unit by unit because char16_t and WCHAR are distinct types even where both have 16 bits.
// Nothing is re-encoded, and the copy stops at the first zero unit.
WString Widen(const char16_t* text) {
  WString out;
  for (; *text; ++text) out.push_back(static_cast<WCHAR>(*text));
  return out;
}

// `units` UTF-16 units made by repeating `pattern`.
WString Repeat(const char16_t* pattern, size_t units) {
  // The pattern must not be empty, or the loop below would never reach the wanted length.
  const WString piece = Widen(pattern);
  WString out;
  while (out.size() < units) out += piece;
  // Cuts the last copy short. For 256 units of a ten-unit pattern, 26 copies make 260 units and
  // the last four are dropped, so the text may end in the middle of the pattern.
  out.resize(units);
  return out;
}

// ---------------------------------------------------------------------------
// The baseline serializer: a growable vector with the same platform
// conversions, no checks, amortized growth.

class VectorWriter {
 public:
  // Appends at the end and leaves growth to the vector, so many small appends share few
  // reallocations.
  void Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    m_vBytes.insert(m_vBytes.end(), p, p + size);
  }
  // Both integer writers copy the value's memory as it lies, in the machine's own byte order and
  // without padding. VectorReader::Take copies it back the same way, so the two must change
  // together.
  void U32(std::uint32_t value) { Bytes(&value, 4); }
  void U64(std::uint64_t value) { Bytes(&value, 8); }
  // fallback: the default character passed to the conversion, or null for
  // the code page's own (which is "?" for Windows-1252 as well).
  void Text(const WCHAR* text, UINT codePage, const char* fallback = nullptr) {
    // A length of -1 makes the conversion include the terminator, so the count covers the 0 byte:
    // "GW01" needs 5 bytes and an empty text 1. The fallback must stay null for CP_UTF8, where the
    // conversion rejects a default character.
    const int need = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, fallback, nullptr);
    // Kept as an offset and not as a pointer, because the resize below may move the bytes.
    const size_t at = m_vBytes.size();
    // The resize also zeroes the new bytes before the conversion overwrites them, so this small
    // extra pass is part of the baseline's time.
    m_vBytes.resize(at + static_cast<size_t>(need));
    WideCharToMultiByte(codePage, 0, text, -1, reinterpret_cast<char*>(m_vBytes.data() + at), need, fallback,
                        nullptr);
  }
  // A reference into the writer, valid only while the writer lives and is not written to again.
  // The Encode functions return a copy for that reason.
  const std::vector<std::uint8_t>& Data() const { return m_vBytes; }

 private:
  std::vector<std::uint8_t> m_vBytes;
};

// Owns one malloc-family block, which VectorReader::Text allocates and the destructor frees.
// Copying is deleted because two owners would free the same block. Until the first read p is null,
// which free accepts.
struct HeapText {
  HeapText() = default;
  HeapText(const HeapText&) = delete;
  HeapText& operator=(const HeapText&) = delete;
  ~HeapText() { std::free(p); }
  WCHAR* p = nullptr;
};

// Reads back what VectorWriter wrote, in the same order, from bytes it only borrows: they must
// outlive the reader. The type of the target picks the Text overload, which lets one template
// serve both kinds of text.
class VectorReader {
 public:
  VectorReader(const std::uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}
  void U32(std::uint32_t& value) { Take(&value, 4); }
  void U64(std::uint64_t& value) { Take(&value, 8); }
  void Text(WString& out, UINT codePage) {
    const auto* start = reinterpret_cast<const char*>(m_pData + m_iPos);
    // The search is limited to the bytes that remain, so a last text without its 0 byte ends where
    // the data ends.
    const void* end = std::memchr(start, 0, m_nSize - m_iPos);
    const size_t bytes = end ? static_cast<size_t>(static_cast<const char*>(end) - start) : m_nSize - m_iPos;
    // Steps over the 0 byte only if there was one. "GW01" with its terminator moves the position
    // by 5, while an unterminated text moves it exactly to the end.
    m_iPos += end ? bytes + 1 : bytes;
    // One unit per byte is enough room for UTF-8: one to three bytes give one unit, four bytes
    // give two. This saves a first call that only counts.
    out.resize(bytes);
    const int units = MultiByteToWideChar(codePage, 0, start, static_cast<int>(bytes), out.data(),
                                          static_cast<int>(bytes));
    out.resize(static_cast<size_t>(units));
  }
  // The same text in a heap block of its own, as every TolvString target
  // needs one: converted straight into a block of (bytes + 1) units.
  void Text(HeapText& out, UINT codePage) {
    const auto* start = reinterpret_cast<const char*>(m_pData + m_iPos);
    const void* end = std::memchr(start, 0, m_nSize - m_iPos);
    const size_t bytes = end ? static_cast<size_t>(static_cast<const char*>(end) - start) : m_nSize - m_iPos;
    m_iPos += end ? bytes + 1 : bytes;
    // Reuses the target's earlier block if it has one. The extra unit is for the terminator, so
    // even an empty text gets a block.
    out.p = static_cast<WCHAR*>(std::realloc(out.p, (bytes + 1) * sizeof(WCHAR)));
    // An empty text skips the conversion, which treats a byte count of 0 as an error.
    const int units = bytes == 0 ? 0
                                 : MultiByteToWideChar(codePage, 0, start, static_cast<int>(bytes), out.p,
                                                       static_cast<int>(bytes));
    // The byte count left out the 0 byte, so the conversion wrote no terminator and it is added
    // here. A failed conversion returns 0 and gives an empty text.
    out.p[units > 0 ? units : 0] = 0;
  }

 private:
  // Fixed-size read. If fewer than n bytes remain, the value becomes 0 and the position jumps to
  // the end, so later reads also give zeros or empty texts. With 4 bytes left, a U64 yields 0 and
  // does not use those 4 bytes.
  void Take(void* out, size_t n) {
    if (m_nSize - m_iPos < n) {
      std::memset(out, 0, n);
      m_iPos = m_nSize;
      return;
    }
    std::memcpy(out, m_pData + m_iPos, n);
    m_iPos += n;
  }
  const std::uint8_t* m_pData;
  size_t m_nSize;
  // Never exceeds m_nSize: Take and both Text overloads keep it so. The unsigned subtractions
  // m_nSize - m_iPos depend on that, as they would wrap to a huge count otherwise.
  size_t m_iPos = 0;
};

// These two overloads give the read templates one way to reach the converted units, whichever text
// type they were instantiated with.
const void* DataOf(const WString& text) { return text.data(); }
const void* DataOf(const HeapText& text) { return text.p; }

// The vector reader's side of the read cases, into either kind of text.
template <class Text>
void ReadRequestWithVector(const std::vector<std::uint8_t>& wire) {
  // The wire has no tags or lengths, so the order of the reads is the whole format. It must match
  // EncodeRequest: four texts, one 64-bit value, three 32-bit values, the name.
  VectorReader in(wire.data(), wire.size());
  Text t1, t2, t3, t4, name;
  std::uint64_t value = 0;
  std::uint32_t code = 0, objData = 0, flags = 0;
  in.Text(t1, CP_ACP);
  in.Text(t2, CP_ACP);
  in.Text(t3, CP_ACP);
  in.Text(t4, CP_ACP);
  in.U64(value);
  in.U32(code);
  in.U32(objData);
  in.U32(flags);
  in.Text(name, CP_ACP);
  KeepAlive(DataOf(name));
  KeepAlive(&flags);
}

// Same scheme for the reply, in the order of EncodeReply: here the numbers follow the first text,
// and the long result text comes after them.
template <class Text>
void ReadReplyWithVector(const std::vector<std::uint8_t>& wire) {
  VectorReader in(wire.data(), wire.size());
  Text t1, result, name;
  std::uint64_t value = 0;
  std::uint32_t objData = 0;
  in.Text(t1, CP_ACP);
  in.U64(value);
  in.U32(objData);
  in.Text(result, CP_ACP);
  in.Text(name, CP_ACP);
  KeepAlive(DataOf(result));
}

// Takes the code page as INT because the cases pass the same variable to TolvData's m_nCodePage;
// the platform conversions want a UINT.
template <class Text>
void ReadTextWithVector(const std::vector<std::uint8_t>& wire, INT codePage) {
  VectorReader in(wire.data(), wire.size());
  Text target;
  in.Text(target, static_cast<UINT>(codePage));
  KeepAlive(DataOf(target));
}

// A cheaper ReadString, measured beside the real one: the same result and the
// same exact growth of the target (emptied, then grown by the text's units
// only when they do not fit), but the text is converted straight into the
// target's buffer: no conversion buffer, no temporary string (its copy and
// its comparison) and no second copy by Append.
void ReadStringDirect(TolvData& in, TolvString& target) {
  target.Assign(nullptr);
  const char* text = nullptr;
  in.ReadTextRef(&text);  // in place; a last text without its 0 byte ends at m_nLen
  // An empty text leaves the target emptied and returns before the conversion, which would refuse
  // a byte count of 0.
  if (text[0] == 0) return;
  // The limit for the search is the end of the whole stream, as the text lies inside the stream's
  // own buffer and ReadTextRef hands back only its start.
  const char* end = reinterpret_cast<const char*>(in.m_pData + in.m_nLen);
  const void* zero = std::memchr(text, 0, static_cast<size_t>(end - text));
  const int bytes = static_cast<int>((zero ? static_cast<const char*>(zero) : end) - text);
  const UINT codePage = static_cast<UINT>(in.m_nCodePage);
  // Asks for the size only. The byte count excludes the 0 byte, so units excludes the terminator
  // as well.
  const int units = MultiByteToWideChar(codePage, 0, text, bytes, nullptr, 0);
  // m_nCapacity is in bytes while counts are in units, hence the factor 2; the 1 is the
  // terminator. An emptied target receiving 4 units needs 2 * (0 + 1 + 4) = 10 bytes. The sum is
  // done in long long so that doubling a large count cannot overflow an int.
  if (2 * (static_cast<long long>(target.m_nCount) + 1 + units) > target.m_nCapacity) target.Grow(units);
  MultiByteToWideChar(codePage, 0, text, bytes, target.m_pText + target.m_nCount, units);
  target.m_nCount += units;
  // Must follow the new count: the conversion wrote no terminator, and this index is the unit
  // reserved for it above.
  target.m_pText[target.m_nCount] = 0;
  target.IsValid();
}

// A cheaper WriteString, measured beside the real one: the same bytes and the
// same exact growth of the stream (one Grow by the converted size, which
// includes the 0 byte), but converted straight into the stream's buffer: no
// conversion buffer of (length + 1) x 2 or x 4 bytes and no second copy.
void WriteStringDirect(TolvData& out, const TolvString& text) {
  text.IsValid();
  static const WCHAR kNone[] = {0};
  // A string without a buffer is written as an empty text. The conversion below then reads
  // m_nCount + 1 units from kNone, so this relies on the count being 0 whenever m_pText is null.
  const WCHAR* units = text.m_pText ? text.m_pText : kNone;
  const UINT codePage = static_cast<UINT>(out.m_nCodePage);
  // WideCharToMultiByte fails if it is given a default character together with UTF-8, so only the
  // other code pages get the "?".
  const char* fallback = codePage == CP_UTF8 ? nullptr : "?";
  // Passing m_nCount + 1 instead of -1 spares a search for the terminator and still converts it:
  // "PC-1" is 5 units and gives 5 bytes.
  const int bytes = WideCharToMultiByte(codePage, 0, units, text.m_nCount + 1, nullptr, 0, fallback, nullptr);
  out.Grow(bytes);
  // The write address is computed after Grow, since growing may move the buffer. The length is
  // raised only once the bytes are in place.
  WideCharToMultiByte(codePage, 0, units, text.m_nCount + 1, reinterpret_cast<char*>(out.m_pData + out.m_nLen),
                      bytes, fallback, nullptr);
  out.m_nLen += bytes;
  out.IsValid();
}

// The text operations as they were before ReadString converted by count and
// the writers stopped scanning their buffers, measured beside the product to
// show what that change bought. Reads: the text's length found again by
// strlen, its terminator converted too, a stack or heap buffer of n + 1
// units, then Append scanning the result once more. Writes: a heap buffer
// zeroed whole, the conversion finding the terminator itself, then strlen.
void WriteStringBefore(TolvData& out, const TolvString& text) {
  text.IsValid();
  static const WCHAR kNone[] = {0};
  const WCHAR* units = text.m_pText ? text.m_pText : kNone;
  const UINT codePage = static_cast<UINT>(out.m_nCodePage);
  // An upper bound in place of a first counting call: for 256 units this is 514 bytes, or 1028 for
  // UTF-8, where a unit needs at most 3 bytes.
  const INT size = (text.m_nCount + 1) * (codePage == CP_UTF8 ? 4 : 2);
  char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
  std::memset(buffer, 0, static_cast<size_t>(size));
  WideCharToMultiByte(codePage, 0, units, -1, buffer, size, nullptr, nullptr);
  // The buffer is usually larger than the text, so strlen finds the real end, and the 1 sends the
  // 0 byte along as the text's delimiter.
  out.WriteBytes(buffer, static_cast<INT>(std::strlen(buffer)) + 1);
  std::free(buffer);
}

void ReadStringBefore(TolvData& in, TolvString& target) {
  target.Assign(nullptr);
  const char* text = nullptr;
  in.ReadTextRef(&text);  // the benchmark's texts are all terminated
  const size_t n = std::strlen(text);
  WCHAR local[512];
  // Up to 511 bytes the text and its terminator fit the stack buffer; from 512 bytes on, the heap
  // is used. The 256-unit texts stay on the stack even in UTF-8, where the longest has 476 bytes.
  WCHAR* wide = n < 512 ? local : new WCHAR[n + 1];
  const int units = static_cast<int>(n + 1);
  if (MultiByteToWideChar(static_cast<UINT>(in.m_nCodePage), 0, text, units, wide, units) > 0) {
    // Closes the buffer at its last unit. With multi-byte text the converted terminator comes
    // earlier: 6 bytes that give 5 units have it at index 5, and Append stops there, not at index
    // 6.
    wide[n] = 0;
  } else {
    // A failed conversion leaves an empty text to append.
    wide[0] = 0;
  }
  target.Append(wide, -1);
  // Only a buffer from new[] may be deleted, and only after Append has read it.
  if (wide != local) delete[] wide;
  target.IsValid();
}

// ---------------------------------------------------------------------------
// Typical payloads: a browse request and a browse reply whose result text has
// a given size in bytes on the wire.

struct BrowseFields {
  // With these defaults a request takes 43 bytes: 5 + 11 + 1 + 1 for the texts, two of them empty,
  // 8 + 12 for the numbers and 5 for the name.
  WString text1 = Widen(u"GW01");
  WString text2 = Widen(u"Brackwater");
  WString text3;
  WString text4;
  std::uint64_t value = 0x1122334455667788ull;
  std::uint32_t code = 100, objData = 0x42, flags = 0x800;
  WString name = Widen(u"PC-1");
  WString result;
};

// Keeps the default fields and replaces only the result. A line has 12 units, so 64 bytes are five
// whole lines and the first four characters of a sixth.
BrowseFields ReplyFields(size_t resultBytes) {
  BrowseFields f;
  // Lines of PC names as the agent answers them, ASCII so bytes = units.
  f.result = Repeat(u"LAB-PC-0042\n", resultBytes);
  return f;
}

// Defines the byte order that the request readers rely on; a field moved here must move in each of
// them and in the write cases too.
std::vector<std::uint8_t> EncodeRequest(const BrowseFields& f) {
  VectorWriter w;
  w.Text(f.text1.c_str(), CP_ACP);
  w.Text(f.text2.c_str(), CP_ACP);
  w.Text(f.text3.c_str(), CP_ACP);
  w.Text(f.text4.c_str(), CP_ACP);
  w.U64(f.value);
  w.U32(f.code);
  w.U32(f.objData);
  w.U32(f.flags);
  w.Text(f.name.c_str(), CP_ACP);
  return w.Data();
}

// The reply's counterpart, with fewer fields. Around the result's own bytes it adds 23: 5 for the
// first text, 8 + 4 for the numbers, 1 for the result's terminator and 5 for the name.
std::vector<std::uint8_t> EncodeReply(const BrowseFields& f) {
  VectorWriter w;
  w.Text(f.text1.c_str(), CP_ACP);
  w.U64(f.value);
  w.U32(f.objData);
  w.Text(f.result.c_str(), CP_ACP);
  w.Text(f.name.c_str(), CP_ACP);
  return w.Data();
}

// A copy target that outlives every case.
std::shared_ptr<std::vector<std::uint8_t>> Scratch(size_t size) {
  return std::make_shared<std::vector<std::uint8_t>>(size);
}

// The floor for its group: moving the same number of bytes with no conversion or allocation.
// Source and target are allocated here, outside the closure, and the source is a copy of its own,
// so the caller's vector need not live on.
StreamCase MemcpyCase(const std::string& group, const std::vector<std::uint8_t>& bytes) {
  auto source = std::make_shared<std::vector<std::uint8_t>>(bytes);
  auto target = Scratch(bytes.size());
  return {group, "memcpy", [source, target] {
            std::memcpy(target->data(), source->data(), source->size());
            KeepAlive(target->data());
          }};
}

void AddPayloadCases(std::vector<StreamCase>& cases) {
  // The request: read as the handler does (ReadString into TolvStrings) and
  // written as the console would.
  {
    auto f = std::make_shared<BrowseFields>();
    auto wire = std::make_shared<std::vector<std::uint8_t>>(EncodeRequest(*f));
    // The group carries the encoded size, so changing a default in BrowseFields renames it; now it
    // is "request_read/43".
    const std::string group = "request_read/" + std::to_string(wire->size());
    cases.push_back({group, "product", [wire] {
                       // The stream and the strings are created anew in each run, so every run
                       // starts at the first byte and includes the strings' allocations.
                       TolvData in(wire->data(), static_cast<INT>(wire->size()));
                       TolvString t1, t2, t3, t4, name;
                       std::uint64_t value = 0;
                       std::uint32_t code = 0, objData = 0, flags = 0;
                       in.ReadString(t1).ReadString(t2).ReadString(t3).ReadString(t4);
                       in.Read64(value).Read32(code).Read32(objData).Read32(flags).ReadString(name);
                       KeepAlive(name.m_pText);
                       KeepAlive(&flags);
                     }});
    cases.push_back({group, "before", [wire] {
                       TolvData in(wire->data(), static_cast<INT>(wire->size()));
                       TolvString t1, t2, t3, t4, name;
                       std::uint64_t value = 0;
                       std::uint32_t code = 0, objData = 0, flags = 0;
                       ReadStringBefore(in, t1);
                       ReadStringBefore(in, t2);
                       ReadStringBefore(in, t3);
                       ReadStringBefore(in, t4);
                       in.Read64(value).Read32(code).Read32(objData).Read32(flags);
                       ReadStringBefore(in, name);
                       KeepAlive(name.m_pText);
                       KeepAlive(&flags);
                     }});
    // Only the text reads differ from the product; the numbers go through the same TolvData calls,
    // so a difference in time comes from the texts.
    cases.push_back({group, "proposal", [wire] {
                       TolvData in(wire->data(), static_cast<INT>(wire->size()));
                       TolvString t1, t2, t3, t4, name;
                       std::uint64_t value = 0;
                       std::uint32_t code = 0, objData = 0, flags = 0;
                       ReadStringDirect(in, t1);
                       ReadStringDirect(in, t2);
                       ReadStringDirect(in, t3);
                       ReadStringDirect(in, t4);
                       in.Read64(value).Read32(code).Read32(objData).Read32(flags);
                       ReadStringDirect(in, name);
                       KeepAlive(name.m_pText);
                       KeepAlive(&flags);
                     }});
    cases.push_back({group, "vector", [wire] { ReadRequestWithVector<WString>(*wire); }});
    // Differs from "vector" in the allocations: a standard string can keep a short text inside
    // itself, while HeapText takes a block for every text.
    cases.push_back({group, "heapblock", [wire] { ReadRequestWithVector<HeapText>(*wire); }});
    cases.push_back(MemcpyCase(group, *wire));

    const std::string writeGroup = "request_write/" + std::to_string(wire->size());
    // Held by unique_ptr so that the vector moves pointers only, never the strings. The index is
    // the position in the list below: 0 to 3 are the four texts, 4 is the name.
    auto texts = std::make_shared<std::vector<std::unique_ptr<TolvString>>>();
    for (const WString* text : {&f->text1, &f->text2, &f->text3, &f->text4, &f->name})
      texts->push_back(std::make_unique<TolvString>(text->c_str()));
    cases.push_back({writeGroup, "product", [f, texts] {
                       TolvData out;
                       const auto& t = *texts;
                       out.WriteString(*t[0]).WriteString(*t[1]).WriteString(*t[2]).WriteString(*t[3]);
                       out.Write64(f->value).Write32(f->code).Write32(f->objData).Write32(f->flags);
                       out.WriteString(*t[4]);
                       KeepAlive(out.GetData());
                     }});
    cases.push_back({writeGroup, "before", [f, texts] {
                       TolvData out;
                       const auto& t = *texts;
                       for (int i = 0; i < 4; ++i) WriteStringBefore(out, *t[static_cast<size_t>(i)]);
                       out.Write64(f->value).Write32(f->code).Write32(f->objData).Write32(f->flags);
                       WriteStringBefore(out, *t[4]);
                       KeepAlive(out.GetData());
                     }});
    // Repeats the steps of EncodeRequest instead of calling it, because the copy that function
    // returns would count as part of the write.
    cases.push_back({writeGroup, "vector", [f] {
                       VectorWriter w;
                       w.Text(f->text1.c_str(), CP_ACP);
                       w.Text(f->text2.c_str(), CP_ACP);
                       w.Text(f->text3.c_str(), CP_ACP);
                       w.Text(f->text4.c_str(), CP_ACP);
                       w.U64(f->value);
                       w.U32(f->code);
                       w.U32(f->objData);
                       w.U32(f->flags);
                       w.Text(f->name.c_str(), CP_ACP);
                       KeepAlive(w.Data().data());
                     }});
    cases.push_back(MemcpyCase(writeGroup, *wire));
  }

  // The browse reply, written as DoBrowse does, with result texts of typical
  // to large size (the strings exist already, as in the handler).
  for (size_t resultBytes : {64u, 4096u, 65536u}) {
    auto f = std::make_shared<BrowseFields>(ReplyFields(resultBytes));
    auto strings = std::make_shared<std::vector<std::unique_ptr<TolvString>>>();
    // Index 0 is the first text, 1 the result and 2 the name, which is the order in which the
    // reply writes them.
    for (const WString* text : {&f->text1, &f->result, &f->name})
      strings->push_back(std::make_unique<TolvString>(text->c_str()));
    auto wire = std::make_shared<std::vector<std::uint8_t>>(EncodeReply(*f));
    // Named by the size of the result text, not of the whole reply: "reply_write/64" moves 87
    // bytes, and that is also what its memcpy copies.
    const std::string group = "reply_write/" + std::to_string(resultBytes);
    cases.push_back({group, "product", [f, strings] {
                       TolvData out;
                       out.WriteString(*(*strings)[0]).Write64(f->value).Write32(f->objData);
                       out.WriteString(*(*strings)[1]).WriteString(*(*strings)[2]);
                       KeepAlive(out.GetData());
                     }});
    cases.push_back({group, "before", [f, strings] {
                       TolvData out;
                       WriteStringBefore(out, *(*strings)[0]);
                       out.Write64(f->value).Write32(f->objData);
                       WriteStringBefore(out, *(*strings)[1]);
                       WriteStringBefore(out, *(*strings)[2]);
                       KeepAlive(out.GetData());
                     }});
    cases.push_back({group, "proposal", [f, strings] {
                       TolvData out;
                       WriteStringDirect(out, *(*strings)[0]);
                       out.Write64(f->value).Write32(f->objData);
                       WriteStringDirect(out, *(*strings)[1]);
                       WriteStringDirect(out, *(*strings)[2]);
                       KeepAlive(out.GetData());
                     }});
    cases.push_back({group, "vector", [f] {
                       VectorWriter w;
                       w.Text(f->text1.c_str(), CP_ACP);
                       w.U64(f->value);
                       w.U32(f->objData);
                       w.Text(f->result.c_str(), CP_ACP);
                       w.Text(f->name.c_str(), CP_ACP);
                       KeepAlive(w.Data().data());
                     }});
    cases.push_back(MemcpyCase(group, *wire));

    const std::string readGroup = "reply_read/" + std::to_string(resultBytes);
    cases.push_back({readGroup, "product", [wire] {
                       TolvData in(wire->data(), static_cast<INT>(wire->size()));
                       TolvString t1, result, name;
                       std::uint64_t value = 0;
                       std::uint32_t objData = 0;
                       in.ReadString(t1).Read64(value).Read32(objData).ReadString(result).ReadString(name);
                       KeepAlive(result.m_pText);
                     }});
    cases.push_back({readGroup, "before", [wire] {
                       TolvData in(wire->data(), static_cast<INT>(wire->size()));
                       TolvString t1, result, name;
                       std::uint64_t value = 0;
                       std::uint32_t objData = 0;
                       ReadStringBefore(in, t1);
                       in.Read64(value).Read32(objData);
                       ReadStringBefore(in, result);
                       ReadStringBefore(in, name);
                       KeepAlive(result.m_pText);
                     }});
    cases.push_back({readGroup, "proposal", [wire] {
                       TolvData in(wire->data(), static_cast<INT>(wire->size()));
                       TolvString t1, result, name;
                       std::uint64_t value = 0;
                       std::uint32_t objData = 0;
                       ReadStringDirect(in, t1);
                       in.Read64(value).Read32(objData);
                       ReadStringDirect(in, result);
                       ReadStringDirect(in, name);
                       KeepAlive(result.m_pText);
                     }});
    cases.push_back({readGroup, "vector", [wire] { ReadReplyWithVector<WString>(*wire); }});
    cases.push_back({readGroup, "heapblock", [wire] { ReadReplyWithVector<HeapText>(*wire); }});
    cases.push_back(MemcpyCase(readGroup, *wire));
  }
}

// ---------------------------------------------------------------------------
// Texts: WriteString and ReadString of 256-unit texts in both code pages.

struct TextKind {
  const char* name;
  const char16_t* pattern;
};
// In UTF-8 the three differ in size for the same 256 units: 256 bytes for ascii, 313 for latin and
// 476 for cyrillic, terminator not counted. The non-ASCII letters are escapes, so they do not
// depend on the source file's encoding.
constexpr TextKind kTexts[] = {
    {"ascii", u"Lab PC 42 "},
    {"latin", u"Caf\u00e9 S\u00fcd "},                    // in Windows-1252: one byte each
    {"cyrillic", u"\u041f\u0440\u0438\u0432\u0435\u0442 "},  // not in 1252: "?"
};

void AddTextCases(std::vector<StreamCase>& cases) {
  for (const TextKind& kind : kTexts) {
    // 0 is CP_ACP, the system's own ANSI code page, and 65001 is CP_UTF8.
    for (INT codePage : {0, 65001}) {
      auto text = std::make_shared<WString>(Repeat(kind.pattern, 256));
      auto string = std::make_shared<TolvString>(text->c_str());
      const std::string suffix = std::string(codePage == 0 ? "cp0/" : "utf8/") + kind.name;
      VectorWriter encoded;
      // Encoded with the page the read cases set on their stream; with another one the readers
      // would decode different text from these bytes.
      encoded.Text(text->c_str(), static_cast<UINT>(codePage));
      auto wire = std::make_shared<std::vector<std::uint8_t>>(encoded.Data());

      const std::string writeGroup = "write_string/" + suffix;
      cases.push_back({writeGroup, "product", [string, codePage] {
                         TolvData out;
                         // Set before any text is written, because the page is a property of the
                         // stream and the direct writer looks it up at each call.
                         out.m_nCodePage = codePage;
                         out.WriteString(*string);
                         KeepAlive(out.GetData());
                       }});
      cases.push_back({writeGroup, "proposal", [string, codePage] {
                         TolvData out;
                         out.m_nCodePage = codePage;
                         WriteStringDirect(out, *string);
                         KeepAlive(out.GetData());
                       }});
      cases.push_back({writeGroup, "vector", [text, codePage] {
                         VectorWriter w;
                         w.Text(text->c_str(), static_cast<UINT>(codePage));
                         KeepAlive(w.Data().data());
                       }});
      if (codePage == 0) {
        // The comparison only means something if both write the same bytes.
        TolvData real, before;
        real.WriteString(*string);
        WriteStringBefore(before, *string);
        // Lengths are compared first, so memcmp never runs past the shorter buffer. This happens
        // once while the cases are built, outside the measured body; a difference is only reported
        // and the case is added all the same.
        if (real.GetLength() != before.GetLength() ||
            std::memcmp(real.GetData(), before.GetData(), static_cast<size_t>(real.GetLength())) != 0)
          std::fprintf(stderr, "%s: the earlier form writes other bytes\n", writeGroup.c_str());
        cases.push_back({writeGroup, "before", [string] {
                           TolvData out;
                           WriteStringBefore(out, *string);
                           KeepAlive(out.GetData());
                         }});
        // The vector with "?" passed as the default character, as WriteString does.
        cases.push_back({writeGroup, "vector_qmark", [text] {
                           VectorWriter w;
                           w.Text(text->c_str(), CP_ACP, "?");
                           KeepAlive(w.Data().data());
                         }});
      }
      cases.push_back(MemcpyCase(writeGroup, *wire));

      const std::string readGroup = "read_string/" + suffix;
      cases.push_back({readGroup, "product", [wire, codePage] {
                         TolvData in(wire->data(), static_cast<INT>(wire->size()));
                         in.m_nCodePage = codePage;
                         TolvString target;
                         in.ReadString(target);
                         KeepAlive(target.m_pText);
                       }});
      cases.push_back({readGroup, "before", [wire, codePage] {
                         TolvData in(wire->data(), static_cast<INT>(wire->size()));
                         in.m_nCodePage = codePage;
                         TolvString target;
                         ReadStringBefore(in, target);
                         KeepAlive(target.m_pText);
                       }});
      cases.push_back({readGroup, "proposal", [wire, codePage] {
                         TolvData in(wire->data(), static_cast<INT>(wire->size()));
                         in.m_nCodePage = codePage;
                         TolvString target;
                         ReadStringDirect(in, target);
                         KeepAlive(target.m_pText);
                       }});
      cases.push_back({readGroup, "vector", [wire, codePage] { ReadTextWithVector<WString>(*wire, codePage); }});
      cases.push_back({readGroup, "heapblock", [wire, codePage] { ReadTextWithVector<HeapText>(*wire, codePage); }});
      cases.push_back(MemcpyCase(readGroup, *wire));
    }
  }

  // DetectUtf8 over 4 KiB, against finding the terminator (the least any
  // scan of the text costs).
  for (const TextKind& kind : kTexts) {
    VectorWriter encoded;
    // The size is in units: 4096 bytes for ascii, but 5006 for latin and 7607 for cyrillic. The
    // terminator written with the text is essential, as both cases pass only a pointer. The
    // temporary string lives until this statement ends.
    encoded.Text(Repeat(kind.pattern, 4096).c_str(), CP_UTF8);
    auto wire = std::make_shared<std::vector<std::uint8_t>>(encoded.Data());
    const std::string group = std::string("detect_utf8/") + kind.name;
    cases.push_back({group, "product", [wire] {
                       INT answer = DetectUtf8(reinterpret_cast<const char*>(wire->data()));
                       KeepAlive(&answer);
                     }});
    cases.push_back({group, "strlen", [wire] {
                       size_t length = std::strlen(reinterpret_cast<const char*>(wire->data()));
                       KeepAlive(&length);
                     }});
  }
}

// ---------------------------------------------------------------------------
// Strings: Append and AppendFormat, and the IP range list as DoGetIPRanges
// builds it ("%s|%s|%s|%d\n" per range into a 4096-byte string), then writes
// it into its reply.

WString Decimal(int value) {
  const std::string digits = std::to_string(value);
  // Digits and the minus sign are ASCII, so each char becomes one unit unchanged.
  return WString(digits.begin(), digits.end());
}

void AddStringCases(std::vector<StreamCase>& cases, bool quick) {
  {
    auto piece = std::make_shared<WString>(Widen(u"10.0.0.1|"));
    const std::string group = "string_append/64x9";
    cases.push_back({group, "product", [piece] {
                       TolvString s;
                       // The -1 makes Append find the length of the 9 units each time, whereas the
                       // standard string below already knows its piece's length.
                       for (int i = 0; i < 64; ++i) s.Append(piece->c_str(), -1);
                       KeepAlive(s.m_pText);
                     }});
    cases.push_back({group, "u16string", [piece] {
                       WString s;
                       for (int i = 0; i < 64; ++i) s.append(*piece);
                       KeepAlive(s.data());
                     }});
  }

  struct Range {
    WString start, end, name;
    int number;
  };
  auto ranges = std::make_shared<std::vector<Range>>();
  for (int i = 0; i < 10000; ++i) {
    ranges->push_back({Widen(u"10.1.") + Decimal(i / 256) + Widen(u".1"), Widen(u"10.1.") + Decimal(i / 256) +
                                                                            Widen(u".254"),
                       Widen(u"Office ") + Decimal(i), i % 100});
  }
  // Spelled out unit by unit because a wide literal has type wchar_t, which need not be WCHAR on
  // every target. Being static, it can be used in the closure without a capture.
  static const WCHAR kLine[] = {'%', 's', '|', '%', 's', '|', '%', 's', '|', '%', 'd', '\n', 0};
  for (int count : {10, 1000, 10000}) {
    if (quick && count > 1000) continue;
    const std::string group = "ip_range_list/" + std::to_string(count);
    cases.push_back({group, "product", [ranges, count] {
                       // 4096 bytes hold 2047 units and the terminator, the same room the standard
                       // string reserves below. Ten lines of 31 units fit; a thousand do not, so
                       // the larger counts measure growth as well.
                       TolvString list(TolvString::CapacityBytes{4096});
                       for (int i = 0; i < count; ++i) {
                         const Range& r = (*ranges)[static_cast<size_t>(i)];
                         AppendFormat(list, kLine, r.start.c_str(), r.end.c_str(), r.name.c_str(), r.number);
                       }
                       TolvData reply;
                       reply.WriteString(list);
                       KeepAlive(reply.GetData());
                     }});
    cases.push_back({group, "u16string", [ranges, count] {
                       WString list;
                       list.reserve(2047);
                       const WCHAR bar = '|';
                       for (int i = 0; i < count; ++i) {
                         const Range& r = (*ranges)[static_cast<size_t>(i)];
                         list.append(r.start).append(1, bar).append(r.end).append(1, bar).append(r.name);
                         list.append(1, bar).append(Decimal(r.number)).append(1, '\n');
                       }
                       VectorWriter w;
                       w.Text(list.c_str(), CP_ACP);
                       KeepAlive(w.Data().data());
                     }});
  }
}

// ---------------------------------------------------------------------------
// Growth: k appends to an owning stream (one realloc each, by the rule)
// against a vector, for a fixed 1 MiB total and for fixed 16-byte pieces.

void AddGrowthCases(std::vector<StreamCase>& cases, bool quick) {
  // Every append copies from the start of this block, so a piece may be at most 1 MiB long; the
  // largest used is 64 KiB.
  auto source = std::make_shared<std::vector<std::uint8_t>>(1 << 20, 0x5a);
  // Captures by reference, which is fine as it is only called inside this function. The closures
  // it creates outlive the call and therefore copy the shared pointer and both numbers.
  auto add = [&](const std::string& group, int k, int piece) {
    cases.push_back({group, "product", [source, k, piece] {
                       TolvData out;
                       for (int i = 0; i < k; ++i) out.WriteBytes(source->data(), piece);
                       KeepAlive(out.GetData());
                     }});
    cases.push_back({group, "vector", [source, k, piece] {
                       std::vector<std::uint8_t> out;
                       for (int i = 0; i < k; ++i) out.insert(out.end(), source->data(), source->data() + piece);
                       KeepAlive(out.data());
                     }});
  };
  for (int k : {16, 1024, 65536, 1048576}) {
    if (quick && k > 65536) continue;
    // The counts are powers of two, so the division is exact and each case moves the full 1 MiB:
    // 16 pieces of 65536 bytes, up to 1048576 pieces of one byte.
    add("grow_1MiB/" + std::to_string(k), k, (1 << 20) / k);
  }
  // Here the piece is fixed and the total grows with k, from 256 bytes to 16 million, which shows
  // whether the cost per append rises with the size already reached.
  for (int k : {16, 1000, 10000, 100000, 1000000}) {
    if (quick && k > 10000) continue;
    const std::string group = "grow_16B/" + std::to_string(k);
    add(group, k, 16);
#ifdef _WIN32
    // The same exact growth straight on the process heap, past the C
    // runtime: tells whether a super-linear cost is the runtime's or the heap's.
    cases.push_back({group, "heaprealloc", [source, k] {
                       HANDLE heap = GetProcessHeap();
                       void* block = nullptr;
                       SIZE_T size = 0;
                       for (int i = 0; i < k; ++i) {
                         // The first round has no block to resize and allocates instead. size
                         // still holds the old length here, so it is also the offset for the copy,
                         // and it is raised only afterwards.
                         block = block ? HeapReAlloc(heap, 0, block, size + 16) : HeapAlloc(heap, 0, 16);
                         std::memcpy(static_cast<BYTE*>(block) + size, source->data(), 16);
                         size += 16;
                       }
                       KeepAlive(block);
                       HeapFree(heap, 0, block);
                     }});
#endif
  }
  // The string's exact growth: k appends of 8 units to a bare string.
  auto piece = std::make_shared<WString>(Widen(u"10.0.0.1"));
  for (int k : {16, 1000, 10000, 100000, 1000000}) {
    if (quick && k > 10000) continue;
    const std::string group = "string_grow_8u/" + std::to_string(k);
    cases.push_back({group, "product", [piece, k] {
                       TolvString s;
                       // The explicit count of 8 spares the search for the terminator, so what
                       // remains is the copy and the growth by 8 units each time.
                       for (int i = 0; i < k; ++i) s.Append(piece->c_str(), 8);
                       KeepAlive(s.m_pText);
                     }});
    cases.push_back({group, "u16string", [piece, k] {
                       WString s;
                       for (int i = 0; i < k; ++i) s.append(piece->c_str(), 8);
                       KeepAlive(s.data());
                     }});
  }
}

}  // namespace

// Building the list already encodes the payloads and compares the two write forms, so it has a
// cost of its own and may print to stderr. quick drops the largest counts of the string and growth
// cases; payload and text cases are the same either way.
std::vector<StreamCase> MakeStreamCases(bool quick) {
  std::vector<StreamCase> cases;
  AddPayloadCases(cases);
  AddTextCases(cases);
  AddStringCases(cases, quick);
  AddGrowthCases(cases, quick);
  return cases;
}
