// The sample agent's three COM classes: identifiers, ProgIDs and the hooks
// the module (DllGetClassObject, registration) needs. Windows only.
#pragma once

#include "platform/win32.h"

namespace tolv_agent {

// {ED5B94A8-994B-48A1-8036-EB3C59ACB8AB}
inline constexpr CLSID CLSID_FindClientsQuery = {
    0xED5B94A8, 0x994B, 0x48A1, {0x80, 0x36, 0xEB, 0x3C, 0x59, 0xAC, 0xB8, 0xAB}};
// {7941056C-451A-4050-BCE5-ED7D63F591CA}
inline constexpr CLSID CLSID_GetIPRanges = {
    0x7941056C, 0x451A, 0x4050, {0xBC, 0xE5, 0xED, 0x7D, 0x63, 0xF5, 0x91, 0xCA}};
// {17D11CC4-785D-4690-A14F-FDE7C37F700F}
inline constexpr CLSID CLSID_GetMessageRecipientList = {
    0x17D11CC4, 0x785D, 0x4690, {0xA1, 0x4F, 0xFD, 0xE7, 0xC3, 0x7F, 0x70, 0x0F}};

// Makes a new object of one class and asks it for riid; the object lives only
// if that succeeds.
using CreateFunction = HRESULT (*)(REFIID riid, void** ppv);

struct ClassEntry {
  const CLSID* m_pClsid;
  const WCHAR* m_sProgId;                    // "TolvGatewayAgent.<Name>.1"
  const WCHAR* m_sVersionIndependentProgId;  // "TolvGatewayAgent.<Name>"
  const WCHAR* m_sDescription;
  CreateFunction m_pCreate;
};

// All classes the DLL serves, in a fixed order.
const ClassEntry* FindClass(REFCLSID clsid);
const ClassEntry* ClassesBegin();
const ClassEntry* ClassesEnd();

// Module lock count: live objects plus IClassFactory::LockServer locks.
void ModuleAddRef();
void ModuleRelease();

// The DLL's own HMODULE (set in DllMain), for its path and the data file beside it.
HMODULE ModuleHandle();

}  // namespace tolv_agent
