// The variant decoder on arbitrary records.
//
// The input is read as a run of variant records with ReadVariant until the
// data ends or a record is refused. Refusal (a fail-stop, turned into an
// exception by the hook) is the defined answer to a malformed record; a
// crash, an out-of-bounds read, a leak or an unbalanced BSTR is a finding.
// Every record that decodes is encoded again, and that encoding must decode
// without refusal and encode to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/win32.h"
#include "stream/data_stream.h"
#include "stream/variant_record.h"

namespace {

// Decodes records from `bytes` into `written` (each re-encoded) until the
// end or a refusal; returns how many decoded.
std::size_t DecodeAll(std::vector<std::uint8_t>& bytes, DataStream& written, bool refusalsAllowed) {
  DataStream reader(bytes.empty() ? nullptr : bytes.data(), static_cast<INT>(bytes.size()));
  std::size_t decoded = 0;
  while (reader.m_iPos < reader.m_nLen) {
    const INT before = reader.m_iPos;
    // A deeper claim becomes a shallower one in place (the bits the reader
    // ignores are kept), so that the record is still decoded.
    const std::uint32_t depth = fuzz::ClaimedChainDepth(bytes.data() + before, reader.m_nLen - before);
    if (depth > fuzz::kDeepestChainRead) {
      const std::uint32_t kept = depth % (fuzz::kDeepestChainRead + 1);
      bytes[static_cast<std::size_t>(before)] = static_cast<std::uint8_t>(kept);
      bytes[static_cast<std::size_t>(before) + 1] = static_cast<std::uint8_t>(kept >> 8);
    }
    VARIANT variant;
    std::memset(&variant, 0xA5, sizeof variant);
    try {
      reader.ReadVariant(variant);
    } catch (const fuzz::FailStopSignal& stop) {
      if (!refusalsAllowed) fuzz::Finding("our own record was refused:", stop.m_sCondition);
      // Refused before anything was built or the position moved.
      FUZZ_CHECK(reader.m_iPos == before);
      break;
    }
    FUZZ_CHECK(reader.m_iPos > before && reader.m_iPos <= reader.m_nLen);
    try {
      written.WriteVariant(variant);
    } catch (const fuzz::FailStopSignal& stop) {
      fuzz::Finding("a decoded variant cannot be encoded:", stop.m_sCondition);
    }
    fuzz::ReleaseDecoded(variant);
    ++decoded;
  }
  return decoded;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetFailStopHook(&fuzz::ThrowOnFailStop);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::int64_t bstrsBefore = HostLiveBstrCount();
  std::vector<std::uint8_t> input(data, data + size);
  DataStream first;
  const std::size_t decoded = DecodeAll(input, first, true);
  std::vector<std::uint8_t> encoded;
  if (first.GetLength() > 0) encoded.assign(first.GetData(), first.GetData() + first.GetLength());

  DataStream second;
  FUZZ_CHECK(DecodeAll(encoded, second, false) == decoded);
  std::vector<std::uint8_t> again;
  if (second.GetLength() > 0) again.assign(second.GetData(), second.GetData() + second.GetLength());
  if (again != encoded) fuzz::Finding("a record encoded, decoded and encoded again differs");
  FUZZ_CHECK(HostLiveBstrCount() == bstrsBefore);
  return 0;
}
