// Query creation through the system's COM: CLSIDFromProgID, then
// CoCreateInstance. Windows target only.
#pragma once

#include "gateway/query_factory.h"

class ComQueryFactory final : public ProgIdQueryFactory {
 public:
  ComQueryFactory();
};
