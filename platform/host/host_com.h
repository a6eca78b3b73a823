// COM subset for non-Windows hosts (HRESULT values, GUID, IUnknown).
#pragma once
#include "platform/host/host_types.h"
