// The ShowGWComms value in the current user's registry. Windows target only.
#pragma once

#include "platform/win32.h"
#include "channel/show_setting.h"

class RegistryShowSetting final : public ShowSettingStore {
 public:
  bool QueryValue(BYTE* buffer, DWORD& size) override;
};
