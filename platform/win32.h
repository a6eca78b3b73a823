// The one header through which the product reaches Win32, COM and OLE.
//
// On Windows it is the system headers, unchanged. Elsewhere it is our own
// subset in platform/host/: the same names, widths and layouts for exactly
// what the portable layers use, implemented in portable C++ from the
// documented behaviour. Code that includes this header builds on both.
//
// The one deliberate difference: WCHAR is wchar_t on Windows and char16_t
// elsewhere (where wchar_t is 32-bit). Write wide literals as TOLV_W("...").
#pragma once

// windows.h comes before the other system headers, and each host header after
// those it builds on: an order clang-format must not sort.
// clang-format off
#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#define TOLV_W(s) L##s
#else
#include "platform/host/host_types.h"
#include "platform/host/host_kernel.h"
#include "platform/host/host_crt.h"
#include "platform/host/host_com.h"
#include "platform/host/host_unknown.h"
#include "platform/host/host_oleauto.h"
#include "platform/host/host_codepage.h"
#define TOLV_W(s) u##s
#endif
// clang-format on
