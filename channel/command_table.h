// The commands the process knows: one row per command number. The dispatch,
// the log's names and the unknown-command answer all read this table, and
// so do the fuzz harness and the hostile test for the numbers they try.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32.h"

// Command numbers: the dwData of an incoming WM_COPYDATA.
enum GWCommand : std::uint32_t {
  eGWBrowseDepartments = 0,
  eGWBrowsePCs = 1,
  eGWGetIPRanges = 2,
  eGWGetMessageRecipients = 5,
};

// Which handler of the CommandHandlers seam a row runs.
enum class CommandHandler {
  kBrowse,
  kGetIPRanges,
  kGetMessageRecipients,
};

// What a handler may use beyond its request stream, the reply and the log,
// which every handler has. The dispatch hands a handler only what its row
// names; the rest reaches it as null.
enum CommandUses : unsigned {
  kUsesQueries = 1u << 0,       // the gateway agent's query objects
  kUsesServerName = 1u << 1,    // the server name the process serves
  kUsesChannelState = 1u << 2,  // the queue's state when the command is taken off it
};

struct CommandRow {
  std::uint32_t m_nNumber;
  // What "Got command for server %s (%d)" shows; null logs as "UNKNOWN".
  const WCHAR* m_pLogName;
  CommandHandler m_eHandler;
  unsigned m_nUses;  // CommandUses

  bool Uses(CommandUses what) const { return (m_nUses & what) != 0; }
};

inline constexpr CommandRow kCommandTable[] = {
    {eGWBrowseDepartments, TOLV_W("eGWBrowseDepartments"), CommandHandler::kBrowse, kUsesQueries},
    {eGWBrowsePCs, TOLV_W("eGWBrowsePCs"), CommandHandler::kBrowse, kUsesQueries},
    {eGWGetIPRanges, TOLV_W("eGWGetIPRanges"), CommandHandler::kGetIPRanges, kUsesQueries},
    // Handled, but it has never had a log name.
    {eGWGetMessageRecipients, nullptr, CommandHandler::kGetMessageRecipients, kUsesQueries},
};

// A number with two rows would run only the first.
constexpr bool EveryNumberHasOneRow() {
  for (const CommandRow& row : kCommandTable) {
    int rows = 0;
    for (const CommandRow& other : kCommandTable) rows += other.m_nNumber == row.m_nNumber ? 1 : 0;
    if (rows != 1) return false;
  }
  return true;
}
static_assert(EveryNumberHasOneRow(), "two rows for one command number");

// The row of a command number; null for a number no row has, which is
// answered at once with the failure reply.
constexpr const CommandRow* FindCommand(std::uint32_t number) {
  for (const CommandRow& row : kCommandTable) {
    if (row.m_nNumber == number) return &row;
  }
  return nullptr;
}

// The name that "Got command for server %s (%d)" shows for a command number.
inline const WCHAR* CommandName(std::uint32_t number) {
  const CommandRow* row = FindCommand(number);
  return row != nullptr && row->m_pLogName != nullptr ? row->m_pLogName : TOLV_W("UNKNOWN");
}
