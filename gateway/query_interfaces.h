// The gateway agent's three query interfaces, as this process and the sample
// agent share them.
//
// Each query class is registered under its ProgID and reached through one
// custom interface. The binary contract is the table of operations: place 0
// is IUnknown::QueryInterface, 1 AddRef, 2 Release; every operation below sits
// at a fixed place after them. Places this process never calls are declared
// as ReservedN placeholders so that the named operations land where the agent
// has them; an implementation answers them with E_NOTIMPL.
//
// Argument forms: texts in are BSTRs owned by the caller (the callee copies
// what it keeps); texts out start null and the caller frees them with
// SysFreeString; numbers are 32-bit. Only the sign of the HRESULT of Execute
// and GetRange is examined; setter results are ignored.
//
// Each interface is written once as a list of (place, name, parameters). The
// list declares the methods in its order and also yields the places as
// constants, and a compile-time check insists that each place is exactly one
// more than the one before, starting right after IUnknown. Because the
// interfaces use single inheritance, no overloads and no virtual destructor,
// declaration order is table order on both of our compilers.
#pragma once

#include <cstddef>

#include "platform/win32.h"

#define TOLV_QUERY_OP_DECLARE(place, name, params)   \
  virtual HRESULT STDMETHODCALLTYPE name params = 0;
#define TOLV_QUERY_OP_PLACE(place, name, params) place,
#define TOLV_QUERY_OP_ENUMERATOR(place, name, params) name = (place),

namespace query_interfaces_detail {
// IUnknown takes places 0 to 2.
inline constexpr int kFirstOwnPlace = 3;

template <std::size_t N>
constexpr bool PlacesFollowOn(const int (&places)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (places[i] != kFirstOwnPlace + static_cast<int>(i)) return false;
  }
  return true;
}
}  // namespace query_interfaces_detail

// Declares I<Name> from its operations list, the enum <Name>Place of each
// operation's place, the array k<Name>Places, and the check that the places
// follow on.
#define TOLV_DECLARE_QUERY_INTERFACE(Name, OPS)                                  \
  struct I##Name : public IUnknown {                                           \
    OPS(TOLV_QUERY_OP_DECLARE)                                                 \
  };                                                                           \
  struct Name##Place {                                                         \
    enum : int { OPS(TOLV_QUERY_OP_ENUMERATOR) };                              \
  };                                                                           \
  inline constexpr int k##Name##Places[] = {OPS(TOLV_QUERY_OP_PLACE)};         \
  static_assert(query_interfaces_detail::PlacesFollowOn(k##Name##Places),      \
                "I" #Name ": every operation must sit one place after the previous one");

// Places 3 to 11 are alike in all three interfaces, except for what Execute
// hands back: four unused places, Execute, and the four texts of a request.
#define TOLV_QUERY_COMMON_OPS(OP, executeParams) \
  OP(3, Reserved3, ())                           \
  OP(4, Reserved4, ())                           \
  OP(5, Reserved5, ())                           \
  OP(6, Reserved6, ())                           \
  OP(7, Execute, executeParams)                  \
  OP(8, SetText1, (BSTR text))                   \
  OP(9, SetText2, (BSTR text))                   \
  OP(10, SetText3, (BSTR text))                  \
  OP(11, SetText4, (BSTR text))

// ---------------------------------------------------------------------------
// "TolvGatewayAgent.FindClientsQuery.1": browse departments or PCs.
#define TOLV_FIND_CLIENTS_QUERY_OPS(OP)      \
  TOLV_QUERY_COMMON_OPS(OP, (BSTR * result)) \
  OP(12, SetNumber, (LONG number))           \
  OP(13, SetFlags, (LONG flags))             \
  OP(14, Reserved14, ())                     \
  OP(15, SetNameText, (BSTR name))           \
  OP(16, SetPartialName, (BSTR partialName))

inline constexpr WCHAR kFindClientsQueryProgId[] = TOLV_W("TolvGatewayAgent.FindClientsQuery.1");

// {E1E0DF7D-35C5-42B0-A385-C06B1DE835AC}
inline constexpr IID IID_IFindClientsQuery = {
    0xE1E0DF7D, 0x35C5, 0x42B0, {0xA3, 0x85, 0xC0, 0x6B, 0x1D, 0xE8, 0x35, 0xAC}};

// IFindClientsQuery, FindClientsQueryPlace and kFindClientsQueryPlaces.
TOLV_DECLARE_QUERY_INTERFACE(FindClientsQuery, TOLV_FIND_CLIENTS_QUERY_OPS)

// ---------------------------------------------------------------------------
// "TolvGatewayAgent.GetIPRanges.1": the gateway's IP ranges, fetched one by
// one after Execute has given their count.
#define TOLV_GET_IP_RANGES_QUERY_OPS(OP)                                              \
  TOLV_QUERY_COMMON_OPS(OP, (LONG * count))                                           \
  OP(12, GetRange, (LONG index, BSTR * low, BSTR * high, BSTR * label, LONG * value)) \
  OP(13, SetFlags, (LONG flags))

inline constexpr WCHAR kGetIPRangesQueryProgId[] = TOLV_W("TolvGatewayAgent.GetIPRanges.1");

// {EEB70E05-2B98-45A9-A1C4-3426BACB3FA6}
inline constexpr IID IID_IGetIPRangesQuery = {
    0xEEB70E05, 0x2B98, 0x45A9, {0xA1, 0xC4, 0x34, 0x26, 0xBA, 0xCB, 0x3F, 0xA6}};

// IGetIPRangesQuery, GetIPRangesQueryPlace and kGetIPRangesQueryPlaces.
TOLV_DECLARE_QUERY_INTERFACE(GetIPRangesQuery, TOLV_GET_IP_RANGES_QUERY_OPS)

// ---------------------------------------------------------------------------
// "TolvGatewayAgent.GetMessageRecipientList.1": the message recipient list.
#define TOLV_GET_MESSAGE_RECIPIENT_LIST_QUERY_OPS(OP) \
  TOLV_QUERY_COMMON_OPS(OP, (BSTR * result))          \
  OP(12, Reserved12, ())                              \
  OP(13, Reserved13, ())                              \
  OP(14, Reserved14, ())                              \
  OP(15, Reserved15, ())                              \
  OP(16, Reserved16, ())                              \
  OP(17, Reserved17, ())                              \
  OP(18, Reserved18, ())                              \
  OP(19, Reserved19, ())                              \
  OP(20, Reserved20, ())                              \
  OP(21, Reserved21, ())                              \
  OP(22, Reserved22, ())                              \
  OP(23, SetQueryText, (BSTR text))

inline constexpr WCHAR kGetMessageRecipientListQueryProgId[] =
    TOLV_W("TolvGatewayAgent.GetMessageRecipientList.1");

// {0EC9E382-0BEF-4FB8-BD4D-20C584992470}
inline constexpr IID IID_IGetMessageRecipientListQuery = {
    0x0EC9E382, 0x0BEF, 0x4FB8, {0xBD, 0x4D, 0x20, 0xC5, 0x84, 0x99, 0x24, 0x70}};

// IGetMessageRecipientListQuery, GetMessageRecipientListQueryPlace and
// kGetMessageRecipientListQueryPlaces.
TOLV_DECLARE_QUERY_INTERFACE(GetMessageRecipientListQuery, TOLV_GET_MESSAGE_RECIPIENT_LIST_QUERY_OPS)
