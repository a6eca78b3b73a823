// Owners for the few Win32 resources the process holds: one template, one
// alias per kind. Windows target only.
#pragma once

#include <utility>

#include "platform/win32.h"

template <typename T, typename Close, T kNone = T{}>
class UniqueOwner {
 public:
  UniqueOwner() = default;
  explicit UniqueOwner(T value) : m_value(value) {}
  UniqueOwner(const UniqueOwner&) = delete;
  UniqueOwner& operator=(const UniqueOwner&) = delete;
  UniqueOwner(UniqueOwner&& other) noexcept : m_value(std::exchange(other.m_value, kNone)) {}
  UniqueOwner& operator=(UniqueOwner&& other) noexcept {
    reset(std::exchange(other.m_value, kNone));
    return *this;
  }
  ~UniqueOwner() { reset(); }

  T get() const { return m_value; }
  explicit operator bool() const { return m_value != kNone; }
  void reset(T value = kNone) {
    if (m_value != kNone) Close{}(m_value);
    m_value = value;
  }
  // Releases what is held, then hands out the slot for an out-parameter.
  T* put() {
    reset();
    return &m_value;
  }

 private:
  T m_value = kNone;
};

struct CloseHandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
struct RegCloseKeyCloser {
  void operator()(HKEY key) const { RegCloseKey(key); }
};

using UniqueHandle = UniqueOwner<HANDLE, CloseHandleCloser>;
using UniqueHkey = UniqueOwner<HKEY, RegCloseKeyCloser>;

// The thread's membership of the multithreaded COM apartment; leaves it on
// destruction when joining succeeded (S_OK or S_FALSE).
class ComApartment {
 public:
  ComApartment() : m_hr(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() {
    if (SUCCEEDED(m_hr)) CoUninitialize();
  }

 private:
  HRESULT m_hr;
};
