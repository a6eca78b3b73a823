// The owners of Windows-only resources: kernel handles, registry keys and
// the thread's COM apartment. Windows target only.
#pragma once

#include "platform/unique_owner.h"
#include "platform/win32.h"

// Most kernel objects: null when there is none.
struct HandleTraits {
  using Type = HANDLE;
  static HANDLE None() noexcept { return nullptr; }
  static void Close(HANDLE handle) noexcept { CloseHandle(handle); }
};
using UniqueHandle = UniqueOwner<HandleTraits>;

// Files (CreateFileW and its kind): INVALID_HANDLE_VALUE when there is none.
struct FileHandleTraits : HandleTraits {
  static HANDLE None() noexcept { return INVALID_HANDLE_VALUE; }
};
using UniqueFileHandle = UniqueOwner<FileHandleTraits>;

struct HkeyTraits {
  using Type = HKEY;
  static HKEY None() noexcept { return nullptr; }
  static void Close(HKEY key) noexcept { RegCloseKey(key); }
};
using UniqueHkey = UniqueOwner<HkeyTraits>;

// "Held" is the thread's membership of an apartment: only a join that
// succeeded (S_OK or S_FALSE) is left again.
struct ApartmentTraits {
  using Type = bool;
  static bool None() noexcept { return false; }
  static void Close(bool) noexcept { CoUninitialize(); }
};

// The calling thread's membership of a COM apartment, for the scope of this
// object. Bound to its thread, so it neither copies nor moves.
class ComApartment final {
 public:
  explicit ComApartment(DWORD model = COINIT_MULTITHREADED)
      : m_nResult(CoInitializeEx(nullptr, model)), m_apartment(SUCCEEDED(m_nResult)) {}
  ComApartment(ComApartment&&) = delete;
  ComApartment& operator=(ComApartment&&) = delete;

  // What CoInitializeEx answered.
  HRESULT Result() const { return m_nResult; }
  bool Joined() const { return static_cast<bool>(m_apartment); }

 private:
  HRESULT m_nResult;
  UniqueOwner<ApartmentTraits> m_apartment;
};
