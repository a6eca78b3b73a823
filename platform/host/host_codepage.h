// Code-page conversions: the kernel32 pair MultiByteToWideChar and
// WideCharToMultiByte, for the code pages this program uses.
//
// The logic lives in TolvMultiByteToWide and TolvWideToMultiByte, which take
// exactly the Win32 arguments and report errors through SetLastError. On a
// non-Windows host the Win32 names are thin wrappers over them; the Windows
// build of the differential tests compiles the same functions next to the
// real ones to compare the two.
//
// Code pages: CP_ACP, which is Windows-1252 here (GetACP answers 1252) unless
// a test makes it UTF-8 (TolvSetHostAnsiCodePage, as Windows' "Unicode UTF-8
// for worldwide language support" does), 1252 itself, and CP_UTF8. Any other
// code page fails with ERROR_INVALID_PARAMETER.
//
// Common rules (the documented ones):
// - a source length of -1 (any negative value) means "terminated": the
//   terminator is converted and counted; a length of 0 or a null source
//   fails with ERROR_INVALID_PARAMETER, as does a negative output size, a
//   null output with a non-zero size, or an output that is the source;
// - an output size of 0 asks for the size the whole result needs;
// - an output that is too small fails with ERROR_INSUFFICIENT_BUFFER and
//   returns 0, after filling it with as much of the result as fits (for
//   UTF-8 output: whole characters only);
// - unsupported flags fail with ERROR_INVALID_FLAGS.
//
// Windows-1252: every byte maps to one code unit; the five bytes the code
// page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1
// controls of the same value, and back. A code unit without an exact byte
// becomes the default character (the first byte of lpDefaultChar, else "?")
// and sets *lpUsedDefaultChar; there are no best-fit substitutions, so
// WC_NO_BEST_FIT_CHARS changes nothing. Each half of a surrogate pair is one
// unrepresentable unit. Flags: MB_ERR_INVALID_CHARS (never fails here),
// WC_NO_BEST_FIT_CHARS.
//
// UTF-8, decoding: an ill-formed sequence becomes U+FFFD, grouped as the
// platform groups it: a byte that cannot start a sequence (0x80-0xC1,
// 0xF5-0xFF) is one U+FFFD; a lead byte followed by a continuation byte
// outside the range its second byte allows (an overlong form, an encoded
// surrogate, a value past U+10FFFF) is one U+FFFD with that byte; a lead
// byte and the valid continuation bytes before a byte that does not continue
// the sequence, or before the end of the input, is one U+FFFD. The end of
// the input ends a sequence as any other non-continuation byte does, so a
// text decodes the same whatever follows it. (The platform under Wine turns
// everything from a lead byte that has fewer bytes left than its sequence
// needs into one U+FFFD, swallowing ASCII and even the terminator.)
// MB_ERR_INVALID_CHARS makes any ill-formed sequence fail with
// ERROR_NO_UNICODE_TRANSLATION.
// UTF-8, encoding: an unpaired surrogate becomes U+FFFD (EF BF BD), or with
// WC_ERR_INVALID_CHARS fails with ERROR_NO_UNICODE_TRANSLATION. As
// documented, lpDefaultChar and lpUsedDefaultChar must be null for UTF-8
// (ERROR_INVALID_PARAMETER otherwise).
//
// GetCPInfo answers for the same code pages: one byte per character and
// default character "?" for Windows-1252, up to four bytes and "?" for
// UTF-8, no lead bytes for either.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include "platform/host/host_kernel.h"
#include "platform/host/host_types.h"

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_UTF8 = 65001;

inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
inline constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;
inline constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;

#ifndef ERROR_INVALID_PARAMETER
#define ERROR_INVALID_PARAMETER 87L
#endif
#ifndef ERROR_INSUFFICIENT_BUFFER
#define ERROR_INSUFFICIENT_BUFFER 122L
#endif
#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif
#ifndef ERROR_NO_UNICODE_TRANSLATION
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#endif

inline constexpr int MAX_DEFAULTCHAR = 2;
inline constexpr int MAX_LEADBYTES = 12;

struct CPINFO {
  UINT MaxCharSize;
  BYTE DefaultChar[MAX_DEFAULTCHAR];
  BYTE LeadByte[MAX_LEADBYTES];
};
using LPCPINFO = CPINFO*;

// The ANSI code page of the host: 1252 unless set otherwise.
UINT GetACP();

// Makes CP_ACP and GetACP() mean 1252 or 65001 (CP_UTF8) from now on, for
// tests of code that must work under either; false for any other page.
bool TolvSetHostAnsiCodePage(UINT codePage);

BOOL GetCPInfo(UINT CodePage, LPCPINFO lpCPInfo);

// Whether a byte leads a two-byte character of the ANSI code page: never,
// since the host's is single-byte.
BOOL IsDBCSLeadByte(BYTE TestChar);

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        BOOL* lpUsedDefaultChar);
#endif

int TolvMultiByteToWide(UINT codePage, DWORD flags, LPCSTR source, int sourceBytes,
                        LPWSTR output, int outputUnits);

BOOL TolvGetCPInfo(UINT codePage, CPINFO* info);

int TolvWideToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceUnits,
                        LPSTR output, int outputBytes, LPCSTR defaultChar, BOOL* usedDefaultChar);
