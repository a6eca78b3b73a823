// The script's gateway commands: one row per verb, with its command number,
// its KEY=VALUE fields, how its request is built from them, how its reply is
// decoded and its --help line. The script's Step(), the reply lines and the
// help all read this table. It builds on the console's own codec
// (console/gw_commands.h), never on the process's.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace gwconsole {

// The KEY=VALUE fields of one request line, read as the request needs them.
// A field left out reads as 0 or empty; the first number that does not fit
// its width is kept as the line's error.
class FieldValues {
 public:
  explicit FieldValues(std::map<std::string, std::string> values) : m_values(std::move(values)) {}

  std::wstring Text(const char* key) const;
  std::uint64_t Number(const char* key, unsigned bits);
  std::uint32_t U32(const char* key) { return static_cast<std::uint32_t>(Number(key, 32)); }
  const std::optional<std::string>& Error() const { return m_oError; }

 private:
  std::map<std::string, std::string> m_values;
  std::optional<std::string> m_oError;
};

// The decoded fields of a reply as "key":value pairs (JSON) or key=value words.
struct ReplyFields {
  bool m_bJson;
  std::string m_sText;
  void Add(const char* key, const std::string& jsonValue);
};

struct ScriptVerb {
  const char* m_pVerb;
  std::uint32_t m_nNumber;
  const char* m_pReplyName;  // what "answers=N (...)" calls a reply to it
  std::vector<const char*> m_vFields;
  std::vector<std::uint8_t> (*m_pBuild)(FieldValues& fields);
  // Adds the fields of a reply with a payload; null: it expects none.
  void (*m_pDecode)(const std::vector<std::uint8_t>& payload, ReplyFields& fields);
  const char* m_pSummary;  // its --help line
};

const std::vector<ScriptVerb>& ScriptVerbs();
// Null when no row has it.
const ScriptVerb* FindScriptVerb(const std::string& verb);
const ScriptVerb* FindScriptVerb(std::int32_t number);

// The name a reply line gives the command it answers.
std::string CommandName(std::int32_t number);

// "  browse-departments, browse-pcs: text1 ...", one line for each run of
// verbs with the same fields.
std::string FieldHelpLines();

}  // namespace gwconsole
