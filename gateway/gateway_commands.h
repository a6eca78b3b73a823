// The gateway commands: each reads its request from the command's
// stream, drives one query object of the gateway agent and answers through
// the reply sender.
//
// Requests and replies (texts as terminated ANSI text, numbers little-endian):
//   browse (commands 0 and 1), request:
//     text 1..4, request value (64-bit), reply code (32-bit), objData (32-bit),
//     flags (32-bit), partial name
//   success, with the request's reply code:
//     text 1, request value, objData, result text, partial name
//   failure, code 6: text 1, request value, objData
//   IP ranges (command 2), request:
//     text 1..4, request value (64-bit), reply code (32-bit), echo value
//     (32-bit), flags (32-bit), text 5
//   success, with the request's reply code:
//     text 1, request value, echo value, range list, text 5
//     (the range list holds one line "low|high|label|number\n" per range)
//   failure: code 6, no payload
//   message recipients (command 5), request:
//     text 1..4, a number (32-bit, unused), query text
//   success: no reply at all; failure: code 6, no payload
// Fields missing at the end of a request read as empty texts and zeros. The
// BSTRs of the input texts are kept from one command to the next and freed
// with the handlers. A
// query object that cannot be created is answered as a failed run, after a
// log line naming its ProgID and the HRESULT.
#pragma once

#include "channel/seam_command_handlers.h"
#include "channel/seam_command_log.h"
#include "channel/seam_reply_sender.h"
#include "gateway/com_owners.h"
#include "gateway/query_factory.h"

class GatewayCommands final : public CommandHandlers {
 public:
  GatewayCommands(QueryFactory& factory, CommandLog& log, ReplySender& sender)
      : m_factory(factory), m_log(log), m_sender(sender) {}

  // Runs the row's handler.
  void Handle(const CommandRow& row, const CommandCall& call) override;

  // The handlers, one per CommandHandler.
  void DoBrowse(TolvData& stream);
  void DoGetIPRanges(TolvData& stream);
  void DoGetMessageRecipients(TolvData& stream);

 private:
  QueryFactory& m_factory;
  CommandLog& m_log;
  ReplySender& m_sender;
  // Texts 1 to 4, then the last text of the request (partial name, text 5,
  // query text): the same place of every command reuses one BSTR.
  KeptBstr m_aInput[5];
};
