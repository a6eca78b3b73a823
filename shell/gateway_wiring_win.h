// Wires the gateway command handlers into the process: the system's COM
// creation of the agent's query objects, and the handlers that drive them
// and answer through the channel. Windows target only.
#pragma once

#include "gateway/com_query_factory_win.h"
#include "gateway/gateway_commands.h"
#include "shell/command_channel.h"

class GatewayWiring {
 public:
  GatewayWiring(CommandLog& log, ReplySender& sender) : m_commands(m_factory, log, sender) {}
  GatewayWiring(const GatewayWiring&) = delete;
  GatewayWiring& operator=(const GatewayWiring&) = delete;

  CommandHandlers& Handlers() { return m_commands; }

 private:
  ComQueryFactory m_factory;  // declared first: the handlers keep a reference
  GatewayCommands m_commands;
};
