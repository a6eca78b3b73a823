// Helpers for the stream tests: byte vectors written as hex, and a wrapping
// stream over a private copy of them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "stream/data_stream.h"
#include "tests/unit/stream/variant_vectors.h"

namespace stream_test {

using variant_vectors::FromHex;
using variant_vectors::Spaced;
using variant_vectors::ToHex;

// Names parameterised cases after their `name` field (a shared vector's
// `m_sName`).
template <typename Param>
std::string NameOf(const Param& param) {
  return param.name;
}
inline std::string NameOf(const variant_vectors::Vector& vector) { return vector.m_sName; }

struct CaseName {
  template <typename Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& param) const {
    return NameOf(param.param);
  }
};

inline std::string Bytes(const DataStream& s) {
  return s.m_nLen == 0 ? std::string() : ToHex(s.m_pData, static_cast<std::size_t>(s.m_nLen));
}

// A DataStream that a test may own through a pointer: DataStream's destructor
// is not virtual, and a final class says that nothing derives further.
class OwnedStream final : public DataStream {
 public:
  using DataStream::DataStream;
};

// A read-only stream over its own copy of some bytes. `slack` extra bytes
// follow the data in memory (outside the stream) so that a read which passes
// m_nLen finds something instead of faulting.
class Wrapped {
 public:
  explicit Wrapped(const char* hex, const char* slack = "")
      : m_vBytes(FromHex(hex)), m_nData(static_cast<INT>(m_vBytes.size())) {
    const std::vector<BYTE> after = FromHex(slack);
    m_vBytes.insert(m_vBytes.end(), after.begin(), after.end());
    m_pStream = std::make_unique<OwnedStream>(m_nData == 0 ? nullptr : m_vBytes.data(), m_nData);
  }
  DataStream& operator*() { return *m_pStream; }
  DataStream* operator->() { return m_pStream.get(); }

 private:
  std::vector<BYTE> m_vBytes;
  INT m_nData;
  std::unique_ptr<OwnedStream> m_pStream;
};

}  // namespace stream_test
