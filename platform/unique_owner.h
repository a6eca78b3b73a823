// One owner for whatever must be given back exactly once: a kernel handle, a
// registry key, a BSTR, an interface reference.
//
// UniqueOwner<Traits> holds one Traits::Type. Traits::None() is the value
// that means "nothing held" and Traits::Close(value) gives a held value back.
// The owner is move-only; it closes what it holds when it is destroyed, reset
// or handed out again through Put(), and never closes "nothing". Because Put()
// closes first, refilling an owner cannot leak what it held. Each kind of
// resource is one traits struct and one alias (Windows-only kinds in
// platform/unique_owner_win.h).
#pragma once

#include <utility>

#include "platform/fail_stop.h"
#include "platform/win32.h"

template <class Traits>
class UniqueOwner {
 public:
  using Type = typename Traits::Type;

  UniqueOwner() = default;
  explicit UniqueOwner(Type value) noexcept : m_value(value) {}
  UniqueOwner(UniqueOwner&& other) noexcept : m_value(other.Release()) {}
  UniqueOwner& operator=(UniqueOwner&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueOwner(const UniqueOwner&) = delete;
  UniqueOwner& operator=(const UniqueOwner&) = delete;
  ~UniqueOwner() { Reset(); }

  Type Get() const noexcept { return m_value; }
  explicit operator bool() const noexcept { return m_value != Traits::None(); }

  // Closes what is held and holds `value` instead.
  void Reset(Type value = Traits::None()) noexcept {
    const Type old = std::exchange(m_value, value);
    if (old != Traits::None()) Traits::Close(old);
  }
  // Closes what is held, then hands out the empty place for an out-parameter.
  Type* Put() noexcept {
    Reset();
    return &m_value;
  }
  // Gives the value up without closing it.
  Type Release() noexcept { return std::exchange(m_value, Traits::None()); }

 private:
  Type m_value = Traits::None();
};

struct BstrTraits {
  using Type = BSTR;
  static BSTR None() noexcept { return nullptr; }
  static void Close(BSTR text) noexcept { SysFreeString(text); }
};
using UniqueBstr = UniqueOwner<BstrTraits>;

template <class Interface>
struct ComReleaseTraits {
  using Type = Interface*;
  static Interface* None() noexcept { return nullptr; }
  static void Close(Interface* object) noexcept { object->Release(); }
};

// One interface reference, released once.
template <class Interface>
class ComPtr final : public UniqueOwner<ComReleaseTraits<Interface>> {
  using Base = UniqueOwner<ComReleaseTraits<Interface>>;

 public:
  using Base::Base;

  Interface* operator->() const {
    TOLV_REQUIRE(this->Get() != nullptr);
    return this->Get();
  }
  // COM hands interfaces out through void** (QueryInterface, creation), so
  // the out place comes in that form; it is emptied first, as for any owner.
  void** Put() noexcept { return reinterpret_cast<void**>(Base::Put()); }
};
