// The agent's methods run their bodies inside Guarded: an exception that
// left a method would end the client process that loaded the DLL, so every
// one of them must come back as an HRESULT.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "agent/com_object_win.h"

namespace {

TEST(AgentGuarded, EveryExceptionComesBackAsAnHresult) {
  struct Case {
    const char* name;
    std::function<HRESULT()> body;
    HRESULT expected;
  };
  const Case cases[] = {
      {"no exception: the body's own result", [] { return S_FALSE; }, S_FALSE},
      {"out of memory", []() -> HRESULT { throw std::bad_alloc(); }, E_OUTOFMEMORY},
      {"a standard library error", []() -> HRESULT { throw std::length_error("too long"); }, E_UNEXPECTED},
      {"something that is no std::exception", []() -> HRESULT { throw 7; }, E_UNEXPECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tolv_agent::Guarded(c.body), c.expected);
  }
}

}  // namespace
