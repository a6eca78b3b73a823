// C runtime functions of Windows that glibc lacks, for UTF-16 text.
#pragma once
#include "platform/host/host_types.h"
