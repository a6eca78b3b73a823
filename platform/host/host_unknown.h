// COM object model subset for non-Windows hosts: GUID, IID, IUnknown.
#pragma once
#include "platform/host/host_com.h"
