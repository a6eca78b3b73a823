// OLE automation subset for non-Windows hosts (BSTR, VARIANT, SAFEARRAY).
#pragma once
#include "platform/host/host_types.h"
