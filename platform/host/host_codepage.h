// Code-page conversion subset for non-Windows hosts.
#pragma once
#include "platform/host/host_types.h"
