// Wires the command handlers into the process. Windows target only.
//
// TEMPORARY: the gateway handlers are not linked yet. Until they are, every
// gateway command is answered with the failure reply 6 and no payload, so
// the console sees a defined answer instead of silence.
#pragma once

#include "shell/command_channel.h"

class GatewayWiring {
 public:
  GatewayWiring(CommandLog& log, ReplySender& sender) : m_handlers(log, sender) {}
  CommandHandlers& Handlers() { return m_handlers; }

 private:
  // TEMPORARY stand-in for the gateway handlers.
  class FailingHandlers final : public CommandHandlers {
   public:
    FailingHandlers(CommandLog& log, ReplySender& sender) : m_log(log), m_sender(sender) {}
    void DoBrowse(TolvData&) override { Fail(); }
    void DoGetIPRanges(TolvData&) override { Fail(); }
    void DoGetMessageRecipients(TolvData&) override { Fail(); }

   private:
    void Fail() {
      m_log.LogLine(TOLV_W("Gateway handlers not linked"));
      m_sender.SendReply(kGWFailureReply, nullptr);
    }
    CommandLog& m_log;
    ReplySender& m_sender;
  };

  FailingHandlers m_handlers;
};
