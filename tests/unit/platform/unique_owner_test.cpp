// The owner template against a fake resource that records every close: what
// is closed, how often and when, through Put(), Reset(), Release() and moves.
// "None" is -1 here, so an owner that takes a zero value for "nothing held"
// shows up as a value that is never closed.
#include "platform/unique_owner.h"

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>
#include <vector>

#include "tests/support/fail_stop_test.h"

namespace {

std::vector<int> g_closed;

struct FakeTraits {
  using Type = int;
  static int None() { return -1; }
  static void Close(int value) { g_closed.push_back(value); }
};
using FakeOwner = UniqueOwner<FakeTraits>;

static_assert(!std::is_copy_constructible_v<FakeOwner> && !std::is_copy_assignable_v<FakeOwner>);
static_assert(std::is_nothrow_move_constructible_v<FakeOwner> && std::is_nothrow_move_assignable_v<FakeOwner>);

TEST(UniqueOwner, ClosesEachHeldValueExactlyOnce) {
  struct Case {
    const char* name;
    std::function<void()> run;
    std::vector<int> closed;  // in order, after the scope of `run` has ended
  };
  const Case cases[] = {
      {"empty owner", [] { FakeOwner owner; }, {}},
      {"held value closed on destruction", [] { FakeOwner owner(3); }, {3}},
      {"zero is a value like any other", [] { FakeOwner owner(0); }, {0}},
      {"Reset closes the old value and keeps the new one",
       [] {
         FakeOwner owner(1);
         owner.Reset(2);
         EXPECT_EQ(g_closed, std::vector<int>{1});
         EXPECT_EQ(owner.Get(), 2);
       },
       {1, 2}},
      {"Reset to nothing",
       [] {
         FakeOwner owner(4);
         owner.Reset();
         EXPECT_FALSE(owner);
       },
       {4}},
      {"Put closes what is held and hands out an empty place",
       [] {
         FakeOwner owner(5);
         int* place = owner.Put();
         EXPECT_EQ(g_closed, std::vector<int>{5});
         EXPECT_EQ(*place, -1);
         EXPECT_FALSE(owner);
         *place = 6;  // what an out-parameter call does
         EXPECT_EQ(owner.Get(), 6);
       },
       {5, 6}},
      {"Put on an empty owner closes nothing",
       [] {
         FakeOwner owner;
         *owner.Put() = 7;
         EXPECT_TRUE(g_closed.empty());
       },
       {7}},
      {"Release gives the value up unclosed",
       [] {
         FakeOwner owner(8);
         EXPECT_EQ(owner.Release(), 8);
         EXPECT_FALSE(owner);
       },
       {}},
      {"move construction leaves the source empty",
       [] {
         FakeOwner source(9);
         FakeOwner target(std::move(source));
         EXPECT_FALSE(source);
         EXPECT_EQ(target.Get(), 9);
       },
       {9}},
      {"move assignment closes the target's old value",
       [] {
         FakeOwner source(10);
         FakeOwner target(11);
         target = std::move(source);
         EXPECT_EQ(g_closed, std::vector<int>{11});
         EXPECT_EQ(target.Get(), 10);
       },
       {11, 10}},
      {"self move assignment keeps the value",
       [] {
         FakeOwner owner(12);
         FakeOwner& alias = owner;
         owner = std::move(alias);
         EXPECT_TRUE(g_closed.empty());
         EXPECT_EQ(owner.Get(), 12);
       },
       {12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_closed.clear();
    c.run();
    EXPECT_EQ(g_closed, c.closed);
  }
}

// A COM object that only counts its references.
struct CountedObject final : IUnknown {
  ULONG refs = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
};

TEST(ComPtr, ReleasesOnceAndEmptiesItsOutPlace) {
  CountedObject first, second;
  {
    ComPtr<IUnknown> object(&first);
    void** place = object.Put();
    EXPECT_EQ(first.refs, 0u) << "Put must release what it held";
    EXPECT_EQ(*place, nullptr);
    second.AddRef();  // what a creation does before it hands the object out
    *place = static_cast<IUnknown*>(&second);
    EXPECT_EQ(object.operator->(), &second);
  }
  EXPECT_EQ(first.refs, 0u);
  EXPECT_EQ(second.refs, 1u);
}

TEST(ComPtrDeathTest, ReachingThroughAnEmptyPointerEndsTheProcess) {
  ComPtr<IUnknown> empty;
  EXPECT_FAIL_STOP(empty->AddRef());
}

}  // namespace
