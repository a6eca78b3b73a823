// The stream layer on arbitrary bytes.
//
// The input is split into a list of read operations and the payload they
// read. The payload sits in a heap block of exactly its size (so a read past
// its end is an out-of-bounds read that the address sanitizer reports) and is
// read through a read-only TolvData in one of its code pages, or through a
// plain DataStream, with every read operation. Each value read is written
// back into an owning stream of the same kind; that stream is read again with
// the same operations and written again, and both written streams must be
// byte for byte the same: what the writer produces, the reader takes back.
//
// The copying text reads of a text without its terminator, a negative block
// count and a bad variant record end the process by design: here the hook
// turns that into an exception, the first pass stops there, and the fuzzer
// goes on. Any other fail-stop, any fail-stop on the second pass (which reads
// only what our own writes produced), and any disagreement is a finding.
// The conversion routines get the payload as text too.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/win32.h"
#include "stream/codepage_stream.h"
#include "stream/data_stream.h"
#include "text/tolv_string.h"

namespace {

enum class Op : std::uint8_t {
  kRead64, kRead8u, kRead8c, kRead8s, kRead16u, kRead16s, kRead32f, kRead32u, kRead32s, kRead32n,
  kReadBlock, kReadPlacement, kReadPoint, kReadPair, kReadRect, kReadString, kReadWideCopy,
  kReadTextCopy, kReadTextRef, kReadWideRef, kReadTextPtr, kGetReadPointer, kReadVariant,
  kCount
};

// Fail-stops that are the defined answer of these reads to malformed data.
bool MayRefuse(Op op, bool plain) {
  switch (op) {
    case Op::kReadBlock:      // negative count
    case Op::kReadTextCopy:   // no terminator within the data
    case Op::kReadWideRef:    // no whole zero unit within the data
    case Op::kReadVariant:    // a record outside the accepted forms
      return true;
    case Op::kReadWideCopy:   // UTF-16 in a plain stream: as ReadWideRef
    case Op::kReadString:     // a plain stream reads it with ReadWideCopy
      return plain;
    default:
      return false;
  }
}

// A ReadBlock of a count beyond the data still allocates that count (a block
// of zeros), by design. Counts past this bound are not read, so that the
// fuzzer hunts for faults rather than for a 2 GiB allocation.
constexpr std::uint32_t kLargestBlockRead = 1u << 20;

std::uint32_t PeekU32(const DataStream& stream, INT offset) {
  const std::int64_t at = static_cast<std::int64_t>(stream.m_iPos) + offset;
  if (at + 4 > stream.m_nLen) return 0;
  std::uint32_t value = 0;
  std::memcpy(&value, stream.m_pData + at, 4);
  return value;
}

// The in-place reads hand out an address inside the data or an empty text.
void CheckInPlace(const DataStream& stream, INT before, const void* text) {
  FUZZ_CHECK(text != nullptr);
  if (stream.m_iPos == before) return;  // the empty text at the end: any constant
  FUZZ_CHECK(text == stream.m_pData + before);
}

template <class Stream>
class Pass {
 public:
  // Runs ops over `reader`, writing each value to `writer`. Returns the ops
  // that completed; a refusal stops the pass, and is a finding unless
  // `refusalsAllowed` and the op may refuse.
  static std::vector<Op> Run(Stream& reader, Stream& writer, const std::vector<Op>& ops, bool plain,
                             bool refusalsAllowed) {
    std::vector<Op> done;
    for (Op op : ops) {
      if (op == Op::kReadBlock && PeekU32(reader, 12) > kLargestBlockRead &&
          PeekU32(reader, 12) <= 0x7FFFFFFFu) {
        continue;
      }
      if (op == Op::kReadVariant && reader.m_pData != nullptr &&
          fuzz::ClaimedChainDepth(reader.m_pData + reader.m_iPos, reader.m_nLen - reader.m_iPos) >
              fuzz::kDeepestChainRead) {
        continue;
      }
      try {
        One(reader, writer, op);
      } catch (const fuzz::FailStopSignal& stop) {
        if (!refusalsAllowed || !MayRefuse(op, plain)) {
          std::fprintf(stderr, "op %d, %s stream, %s:%d\n", static_cast<int>(op), plain ? "plain" : "TolvData",
                       stop.m_sFile, stop.m_nLine);
          fuzz::Finding("unexpected fail-stop:", stop.m_sCondition);
        }
        return done;
      }
      done.push_back(op);
    }
    return done;
  }

 private:
  static void One(Stream& r, Stream& w, Op op) {
    const INT before = r.m_iPos;
    switch (op) {
      case Op::kRead64: { std::uint64_t v = 1; r.Read64(v); w.Write64(v); break; }
      case Op::kRead8u: { std::uint8_t v = 1; r.Read8(v); w.Write8(v); break; }
      case Op::kRead8c: { char v = 1; r.Read8(v); w.Write8(v); break; }
      case Op::kRead8s: { std::int8_t v = 1; r.Read8(v); w.Write8(v); break; }
      case Op::kRead16u: { std::uint16_t v = 1; r.Read16(v); w.Write16(v); break; }
      case Op::kRead16s: { std::int16_t v = 1; r.Read16(v); w.Write16(v); break; }
      case Op::kRead32f: {
        // Through its bits: a NaN read must be written back as the same bytes.
        float v = 1;
        r.Read32(v);
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        w.Write32(bits);
        break;
      }
      case Op::kRead32u: { std::uint32_t v = 1; r.Read32(v); w.Write32(v); break; }
      case Op::kRead32s: { std::int32_t v = 1; r.Read32(v); w.Write32(v); break; }
      case Op::kRead32n: { ByteCount v{1}; r.Read32(v); w.Write32(v); break; }
      case Op::kReadBlock: {
        DataBlock block{};
        r.ReadBlock(block);
        FUZZ_CHECK(block.pBytes != nullptr && block.nCount >= 0);
        w.WriteBlock(block);
        std::free(block.pBytes);
        break;
      }
      case Op::kReadPlacement: {
        WINDOWPLACEMENT placement{};
        r.ReadPlacement(placement);
        FUZZ_CHECK(placement.length == sizeof(WINDOWPLACEMENT));
        w.WritePlacement(placement);
        break;
      }
      case Op::kReadPoint: { POINT v{}; r.ReadPoint(v); w.WritePoint(v); break; }
      case Op::kReadPair: { PairValue v{}; r.ReadPair(v); w.WritePair(v); break; }
      case Op::kReadRect: { RECT v{}; r.ReadRect(v); w.WriteRect(v); break; }
      case Op::kReadString: {
        TolvString text;
        text.Assign(TOLV_W("left over"));
        r.ReadString(text);
        FUZZ_CHECK(text.IsValid() && text.m_pText != nullptr);
        FUZZ_CHECK(lstrlenW(text.m_pText) == text.m_nCount);
        w.WriteString(text);
        break;
      }
      case Op::kReadWideCopy: {
        WCHAR* copy = nullptr;
        r.ReadWideCopy(&copy);
        FUZZ_CHECK(copy != nullptr);  // null only when the heap is exhausted
        w.WriteWideText(copy);
        std::free(copy);
        break;
      }
      case Op::kReadTextCopy: {
        char* copy = nullptr;
        r.ReadTextCopy(&copy);
        FUZZ_CHECK(copy != nullptr);
        FUZZ_CHECK(r.m_iPos == before || static_cast<INT>(std::strlen(copy)) + 1 == r.m_iPos - before);
        w.WriteText(copy);
        std::free(copy);
        break;
      }
      case Op::kReadTextRef:
      case Op::kReadTextPtr: {
        const char* text = nullptr;
        if (op == Op::kReadTextRef) {
          r.ReadTextRef(&text);
        } else {
          char* mutableText = nullptr;
          r.ReadTextPtr(&mutableText);
          text = mutableText;
        }
        CheckInPlace(r, before, text);
        // Bounded by the data: a last text may lack its terminator.
        const auto taken = static_cast<std::size_t>(r.m_iPos - before);
        std::string value(text, taken);
        if (taken > 0 && value.back() == 0) {
          value.pop_back();
        } else {
          FUZZ_CHECK(r.m_iPos == r.m_nLen);
        }
        FUZZ_CHECK(value.find('\0') == std::string::npos);
        w.WriteText(value.c_str());
        break;
      }
      case Op::kReadWideRef: {
        const WCHAR* text = nullptr;
        r.ReadWideRef(&text);
        CheckInPlace(r, before, text);
        const auto bytes = static_cast<std::size_t>(r.m_iPos - before);
        FUZZ_CHECK(bytes % 2 == 0);
        // Written back raw (the address may be unaligned): units and zero unit.
        if (bytes == 0) {
          const std::uint8_t zero[2] = {0, 0};
          w.WriteBytes(zero, 2);
        } else {
          w.WriteBytes(text, static_cast<INT>(bytes));
        }
        break;
      }
      case Op::kGetReadPointer: {
        BYTE* at = nullptr;
        r.GetReadPointer(&at);
        FUZZ_CHECK(r.m_iPos == before);
        FUZZ_CHECK(at == (r.m_pData == nullptr ? nullptr : r.m_pData + before));
        break;
      }
      case Op::kReadVariant: {
        VARIANT variant;
        std::memset(&variant, 0x5A, sizeof variant);
        r.ReadVariant(variant);
        FUZZ_CHECK(r.m_iPos > before);
        w.WriteVariant(variant);
        fuzz::ReleaseDecoded(variant);
        break;
      }
      case Op::kCount:
        break;
    }
    FUZZ_CHECK(r.m_iPos >= before && r.m_iPos <= r.m_nLen);
  }
};

template <class Stream>
void ReadWriteReread(const std::vector<std::uint8_t>& payload, const std::vector<Op>& ops, INT codePage,
                     bool plain) {
  // Exactly the payload's size on the heap; null for no bytes, as the
  // wrapping form demands.
  BYTE* block = nullptr;
  if (!payload.empty()) {
    block = static_cast<BYTE*>(std::malloc(payload.size()));
    std::memcpy(block, payload.data(), payload.size());
  }
  std::vector<std::uint8_t> first;
  std::vector<Op> done;
  const std::int64_t bstrsBefore = HostLiveBstrCount();
  {
    Stream reader(block, static_cast<INT>(payload.size()));
    Stream writer;
    if constexpr (std::is_same_v<Stream, TolvData>) {
      reader.m_nCodePage = codePage;
      // Detection is for reading only; its texts are written back as UTF-8.
      writer.m_nCodePage = codePage == -1 ? CP_UTF8 : codePage;
    }
    done = Pass<Stream>::Run(reader, writer, ops, plain, true);
    FUZZ_CHECK(payload.empty() || std::memcmp(block, payload.data(), payload.size()) == 0);
    if (writer.GetLength() > 0) first.assign(writer.GetData(), writer.GetData() + writer.GetLength());
  }
  std::free(block);

  std::vector<std::uint8_t> second;
  {
    std::vector<std::uint8_t> copy(first);
    Stream reader(copy.empty() ? nullptr : copy.data(), static_cast<INT>(copy.size()));
    Stream writer;
    if constexpr (std::is_same_v<Stream, TolvData>) {
      reader.m_nCodePage = codePage == -1 ? -1 : codePage;
      writer.m_nCodePage = codePage == -1 ? CP_UTF8 : codePage;
    }
    const std::vector<Op> again = Pass<Stream>::Run(reader, writer, done, plain, false);
    FUZZ_CHECK(again.size() == done.size());
    // Our own writes are read back exactly: nothing is left over.
    FUZZ_CHECK(reader.m_iPos == reader.m_nLen);
    if (writer.GetLength() > 0) second.assign(writer.GetData(), writer.GetData() + writer.GetLength());
  }
  if (first != second) fuzz::Finding("written, re-read and written again differs");
  FUZZ_CHECK(HostLiveBstrCount() == bstrsBefore);
}

// The conversion routines on the payload as a narrow text and as UTF-16.
void Conversions(const std::vector<std::uint8_t>& payload, INT codePage, INT bufferSize) {
  std::string narrow(payload.begin(), payload.end());
  narrow = narrow.c_str();  // up to the first 0 byte
  const INT detected = DetectUtf8(narrow.c_str());
  FUZZ_CHECK(detected == 0 || detected == 7 || detected == 8);

  WCHAR* wide = CodePageToWide(narrow.c_str(), codePage);
  FUZZ_CHECK(wide != nullptr);
  FUZZ_CHECK(lstrlenW(wide) <= static_cast<int>(narrow.size()));
  const INT resolved = codePage == -1 ? (detected != 0 ? CP_UTF8 : 0) : codePage;
  WCHAR* viaMalloc = CodePageToWideMalloc(narrow.c_str(), resolved);
  FUZZ_CHECK(viaMalloc != nullptr);
  FUZZ_CHECK(std::basic_string<WCHAR>(wide) == std::basic_string<WCHAR>(viaMalloc));
  std::free(viaMalloc);

  // Any buffer size: the result is always a terminated text inside it.
  const INT writeCodePage = resolved;
  std::vector<char> buffer(static_cast<std::size_t>(bufferSize), 'X');
  const INT end = WideToCodePage(wide, buffer.data(), bufferSize, writeCodePage);
  FUZZ_CHECK(end >= 0 && end < bufferSize);
  FUZZ_CHECK(buffer[static_cast<std::size_t>(end)] == 0);
  FUZZ_CHECK(std::strlen(buffer.data()) <= static_cast<std::size_t>(end));
  delete[] wide;

  // Arbitrary UTF-16 (lone surrogates included) into the code page.
  std::basic_string<WCHAR> units;
  for (std::size_t i = 0; i + 1 < payload.size(); i += 2) {
    const auto unit = static_cast<WCHAR>(payload[i] | (payload[i + 1] << 8));
    if (unit == 0) break;
    units.push_back(unit);
  }
  const auto roomy = static_cast<INT>(units.size() + 1) * 4;
  std::vector<char> out(static_cast<std::size_t>(roomy), 'X');
  const INT written = WideToCodePage(units.c_str(), out.data(), roomy, writeCodePage);
  FUZZ_CHECK(written >= 0 && written < roomy && out[static_cast<std::size_t>(written)] == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetFailStopHook(&fuzz::ThrowOnFailStop);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  static const INT kCodePages[] = {0, CP_UTF8, -1, 1252, 932};
  const std::uint8_t mode = input.ConsumeIntegral<std::uint8_t>();
  const INT codePage = kCodePages[mode % 5];
  const bool plain = (mode & 0x80) != 0;
  const auto bufferSize = input.ConsumeIntegralInRange<INT>(1, 64);
  std::vector<Op> ops;
  const auto opCount = input.ConsumeIntegralInRange<std::size_t>(0, 24);
  for (std::size_t i = 0; i < opCount; ++i) {
    ops.push_back(static_cast<Op>(input.ConsumeIntegralInRange<std::uint8_t>(0, static_cast<std::uint8_t>(Op::kCount) - 1)));
  }
  const std::vector<std::uint8_t> payload = input.ConsumeRemainingBytes<std::uint8_t>();

  if (plain) {
    ReadWriteReread<DataStream>(payload, ops, 0, true);
  } else {
    ReadWriteReread<TolvData>(payload, ops, codePage, false);
  }
  try {
    Conversions(payload, codePage, bufferSize);
  } catch (const fuzz::FailStopSignal& stop) {
    fuzz::Finding("conversion ended the process:", stop.m_sCondition);
  }
  return 0;
}
