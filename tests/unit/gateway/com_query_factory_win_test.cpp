// The system's creation path: a ProgID nobody registered fails at the
// lookup, and nothing is handed out.
#include "gateway/com_query_factory_win.h"

#include <gtest/gtest.h>

#include "gateway/query_interfaces.h"
#include "platform/unique_owner_win.h"

namespace {

TEST(ComQueryFactory, UnregisteredProgIdFailsWithoutAnObject) {
  const ComApartment apartment;
  ASSERT_GE(apartment.Result(), 0);
  ComQueryFactory factory;
  void* object = &factory;  // sentinel
  const HRESULT hr = factory.CreateQuery(L"TolvGatewayAgent.NoSuchQuery.1", IID_IFindClientsQuery, &object);
  EXPECT_LT(hr, 0);
  EXPECT_EQ(object, nullptr);
}

}  // namespace
