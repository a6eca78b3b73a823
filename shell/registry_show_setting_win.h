// The ShowGWComms value in the current user's registry. Windows target only.
#pragma once

#include "channel/show_setting.h"
#include "platform/win32.h"

class RegistryShowSetting final : public ShowSettingStore {
 public:
  bool QueryValue(BYTE* buffer, DWORD& size) override;
};
