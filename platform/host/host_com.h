// COM result codes for non-Windows hosts (HRESULT values, SUCCEEDED/FAILED).
#pragma once
#include "platform/host/host_types.h"
