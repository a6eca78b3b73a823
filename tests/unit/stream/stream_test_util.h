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

// Names parameterised cases after their `name` field.
struct CaseName {
  template <typename Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& param) const {
    return param.param.name;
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
      : m_bytes(FromHex(hex)), m_nData(static_cast<INT>(m_bytes.size())) {
    const std::vector<BYTE> after = FromHex(slack);
    m_bytes.insert(m_bytes.end(), after.begin(), after.end());
    m_stream = std::make_unique<OwnedStream>(m_nData == 0 ? nullptr : m_bytes.data(), m_nData);
  }
  DataStream& operator*() { return *m_stream; }
  DataStream* operator->() { return m_stream.get(); }

 private:
  std::vector<BYTE> m_bytes;
  INT m_nData;
  std::unique_ptr<OwnedStream> m_stream;
};

}  // namespace stream_test
