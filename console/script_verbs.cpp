/*
 * Turns a script line's fields into request bytes and a reply's payload into printed fields,
 * driven by a table with one row per gateway verb. FindScriptVerb finds the row by typed verb or
 * by command number. The row's build function pulls what it needs out of a FieldValues, and its
 * decode function, where there is one, writes into a ReplyFields. A number that does not fit does
 * not stop a build: it reads as 0 and the error stays in the FieldValues, so the caller has to ask
 * Error() before using the bytes.
 */
#include "console/script_verbs.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "console/console_script.h"
#include "console/gw_commands.h"
#include "console/json_text.h"
#include "console/script_reader.h"

namespace gwconsole {

namespace {

// The quotes are needed in both output forms, since ReplyFields::Add writes a value exactly as it
// gets it.
std::string Quoted(const std::wstring& text) { return JsonString(ToUtf8(text)); }

// The fields the requests have in common, under the same keys.
template <class Request>
void ReadTexts(FieldValues& fields, Request& request) {
  request.m_sText1 = fields.Text("text1");
  request.m_sText2 = fields.Text("text2");
  request.m_sText3 = fields.Text("text3");
  request.m_sText4 = fields.Text("text4");
}

// The order of the reads decides which error is reported when several numbers are bad, because the
// first one is kept: value, code, flags, then the numbers the calling builder reads itself.
template <class Request>
void ReadEchoing(FieldValues& fields, Request& request) {
  ReadTexts(fields, request);
  request.m_nValue = fields.Number("value", 64);
  request.m_nReplyCode = fields.U32("code");
  request.m_nFlags = fields.U32("flags");
}

// Serves both browse verbs. It is not told which one was typed, so the command number has to come
// from the table row.
std::vector<std::uint8_t> Browse(FieldValues& fields) {
  BrowseRequest request;
  ReadEchoing(fields, request);
  request.m_nObjData = fields.U32("objdata");
  request.m_sPartialName = fields.Text("partial");
  return BuildBrowseRequest(request);
}

std::vector<std::uint8_t> IPRanges(FieldValues& fields) {
  IPRangesRequest request;
  ReadEchoing(fields, request);
  request.m_nEcho = fields.U32("echo");
  request.m_sText5 = fields.Text("text5");
  return BuildIPRangesRequest(request);
}

std::vector<std::uint8_t> Recipients(FieldValues& fields) {
  RecipientsRequest request;
  ReadTexts(fields, request);
  request.m_nNumber = fields.U32("number");
  request.m_sText5 = fields.Text("text5");
  return BuildRecipientsRequest(request);
}

void DecodeBrowse(const std::vector<std::uint8_t>& payload, ReplyFields& fields) {
  const auto decoded = DecodeBrowseReply(payload);
  if (!decoded) {
    fields.Add("kind", JsonString("malformed browse reply"));
    return;
  }
  fields.Add("kind", JsonString(decoded->m_bHasResult ? "browse result" : "browse failure"));
  fields.Add("text1", Quoted(decoded->m_sText1));
  fields.Add("value", std::to_string(decoded->m_nValue));
  fields.Add("objData", std::to_string(decoded->m_nObjData));
  if (decoded->m_bHasResult) {
    fields.Add("result", Quoted(decoded->m_sResult));
    fields.Add("partial", Quoted(decoded->m_sPartialName));
  }
}

void DecodeIPRanges(const std::vector<std::uint8_t>& payload, ReplyFields& fields) {
  const auto decoded = DecodeIPRangesReply(payload);
  if (!decoded) {
    fields.Add("kind", JsonString("malformed ip range reply"));
    return;
  }
  fields.Add("kind", JsonString("ip ranges"));
  fields.Add("text1", Quoted(decoded->m_sText1));
  fields.Add("value", std::to_string(decoded->m_nValue));
  fields.Add("echo", std::to_string(decoded->m_nEcho));
  fields.Add("text5", Quoted(decoded->m_sText5));
  // Rows that cannot be parsed do not spoil the rest of the reply: the fields above stay, and the
  // raw list is told under "rangeList" in place of "ranges".
  if (!decoded->m_bRowsWellFormed) {
    fields.Add("rangeList", Quoted(decoded->m_sRangeList));
    fields.Add("rows", JsonString("malformed"));
    return;
  }
  // JSON gets an array of [from,to,name,number] arrays. The other form packs the rows into one
  // string, such as a|b|Lab|3;c|d|Hall|4, which is quoted as a whole at the end; the JSON array
  // must not be quoted again.
  const bool json = fields.m_bJson;
  std::string rows = json ? "[" : "";
  for (std::size_t i = 0; i < decoded->m_vRanges.size(); ++i) {
    const IPRange& range = decoded->m_vRanges[i];
    if (json) {
      rows += std::string(i ? "," : "") + "[" + Quoted(range.m_sFrom) + "," + Quoted(range.m_sTo) + "," +
              Quoted(range.m_sName) + "," + std::to_string(range.m_nNumber) + "]";
    } else {
      rows += std::string(i ? ";" : "") + ToUtf8(range.m_sFrom) + "|" + ToUtf8(range.m_sTo) + "|" +
              ToUtf8(range.m_sName) + "|" + std::to_string(range.m_nNumber);
    }
  }
  if (json) rows += "]";
  fields.Add("ranges", json ? rows : JsonString(rows));
}

// Compares the characters, since equal string literals need not share an address. Lists of
// different lengths are unequal.
bool SameFields(const ScriptVerb& one, const ScriptVerb& other) {
  return std::equal(one.m_vFields.begin(), one.m_vFields.end(), other.m_vFields.begin(), other.m_vFields.end(),
                    [](const char* a, const char* b) { return std::strcmp(a, b) == 0; });
}

}  // namespace

std::wstring FieldValues::Text(const char* key) const {
  const auto found = m_values.find(key);
  return found == m_values.end() ? std::wstring() : FromUtf8(found->second);
}

// A missing key and a bad number both return 0; only the bad one sets m_oError. Later errors do
// not replace the first, so the message names the first bad field read, not the first on the line.
std::uint64_t FieldValues::Number(const char* key, unsigned bits) {
  const auto found = m_values.find(key);
  if (found == m_values.end()) return 0;
  const auto value = ParseScriptNumberOfBits(found->second, bits);
  if (!value) {
    if (!m_oError) m_oError = BadNumber(key + std::string("=") + found->second, bits);
    return 0;
  }
  return *value;
}

// An empty m_sText marks the first field, which gets no separator. A kind followed by a value of 7
// becomes "kind":"ip ranges","value":7 in JSON and kind="ip ranges" value=7 otherwise. Enclosing
// braces are left to the caller.
void ReplyFields::Add(const char* key, const std::string& jsonValue) {
  if (!m_sText.empty()) m_sText += m_bJson ? "," : " ";
  m_sText += m_bJson ? JsonString(key) + ":" + jsonValue : std::string(key) + "=" + jsonValue;
}

// Built on the first call and kept until the program ends, so the row pointers FindScriptVerb
// returns stay valid. A row's decoder may be null, as for recipients, and has to be tested before
// it is called. Rows with equal fields must stand next to each other for FieldHelpLines to join
// them.
const std::vector<ScriptVerb>& ScriptVerbs() {
  static const std::vector<ScriptVerb> verbs = {
      {"browse-departments",
       kBrowseDepartments,
       "eGWBrowseDepartments",
       {"text1", "text2", "text3", "text4", "value", "code", "objdata", "flags", "partial"},
       &Browse,
       &DecodeBrowse,
       "command 0: browse departments; the reply decoded"},
      {"browse-pcs",
       kBrowsePCs,
       "eGWBrowsePCs",
       {"text1", "text2", "text3", "text4", "value", "code", "objdata", "flags", "partial"},
       &Browse,
       &DecodeBrowse,
       "command 1: browse PCs; the reply decoded"},
      {"ip-ranges",
       kGetIPRanges,
       "eGWGetIPRanges",
       {"text1", "text2", "text3", "text4", "value", "code", "echo", "flags", "text5"},
       &IPRanges,
       &DecodeIPRanges,
       "command 2: the IP ranges; the rows decoded"},
      {"recipients",
       kMessageRecipients,
       "message recipients",
       {"text1", "text2", "text3", "text4", "number", "text5"},
       &Recipients,
       nullptr,
       "command 5: message recipients (a success sends no reply)"},
  };
  return verbs;
}

const ScriptVerb* FindScriptVerb(const std::string& verb) {
  for (const ScriptVerb& row : ScriptVerbs()) {
    if (verb == row.m_pVerb) return &row;
  }
  return nullptr;
}

// The row's number is unsigned, so a negative argument is converted first: -1 is looked up as
// 4294967295.
const ScriptVerb* FindScriptVerb(std::int32_t number) {
  for (const ScriptVerb& row : ScriptVerbs()) {
    if (static_cast<std::uint32_t>(number) == row.m_nNumber) return &row;
  }
  return nullptr;
}

std::string CommandName(std::int32_t number) {
  const ScriptVerb* row = FindScriptVerb(number);
  return row != nullptr ? row->m_pReplyName : "no handler";
}

// Each turn takes the rows from first up to, but not including, end, all with the fields of the
// first. With this table the runs are rows 0 to 1, row 2 and row 3, which makes three lines.
std::string FieldHelpLines() {
  std::string text;
  const std::vector<ScriptVerb>& verbs = ScriptVerbs();
  for (std::size_t first = 0; first < verbs.size();) {
    std::size_t end = first + 1;
    while (end < verbs.size() && SameFields(verbs[end], verbs[first])) ++end;
    std::string line = "  ";
    for (std::size_t i = first; i < end; ++i) line += std::string(i > first ? ", " : "") + verbs[i].m_pVerb;
    line += ":";
    for (const char* field : verbs[first].m_vFields) line += std::string(" ") + field;
    text += line + "\n";
    first = end;
  }
  return text;
}

}  // namespace gwconsole
