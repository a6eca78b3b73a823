// The console's codec against the process's own stream layer: the same
// fields written by both give the same bytes, and replies built the way the
// handlers build them decode field for field. Two implementations of one
// wire format, so a disagreement shows here before it shows end to end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/gw_commands.h"
#include "console/wire_codec.h"
#include "stream/codepage_stream.h"
#include "text/tolv_string.h"

namespace gwconsole {
namespace {

std::vector<std::uint8_t> BytesOf(const TolvData& stream) {
  const BYTE* data = stream.GetData();
  return std::vector<std::uint8_t>(data, data + stream.GetLength());
}

const wchar_t* const kTexts[] = {L"", L"departments", L"Caf\u00E9 S\u00FCd", L"\u958B\u767A\u90E8", L"a|b\n"};

TEST(ConsoleCodecAgainstStream, RequestsMatchTheStreamsBytes) {
  for (const wchar_t* text : kTexts) {
    SCOPED_TRACE(testing::Message() << "text of " << std::wstring(text).size() << " characters");
    BrowseRequest request;
    request.m_sText1 = text;
    request.m_sText2 = L"t2";
    request.m_sText4 = text;
    request.m_nValue = 0x8000000000000001ULL;
    request.m_nReplyCode = 0xFFFFFFFF;
    request.m_nObjData = 7;
    request.m_nFlags = 0x800;
    request.m_sPartialName = text;

    TolvData stream;
    stream.WriteWideText(text).WriteWideText(L"t2").WriteWideText(L"").WriteWideText(text);
    stream.Write64(request.m_nValue).Write32(request.m_nReplyCode).Write32(request.m_nObjData);
    stream.Write32(request.m_nFlags).WriteWideText(text);
    EXPECT_EQ(ToHex(BuildBrowseRequest(request)), ToHex(BytesOf(stream)));
  }
}

TEST(ConsoleCodecAgainstStream, RepliesBuiltLikeTheHandlersDecode) {
  for (const wchar_t* text : kTexts) {
    SCOPED_TRACE(testing::Message() << "text of " << std::wstring(text).size() << " characters");
    // What the ANSI code page makes of the text, as the console will read it.
    const std::wstring expected = FromAnsi(ToAnsi(text));
    TolvString string(text);

    TolvData browse;
    browse.WriteString(string).Write64(std::uint64_t{42}).Write32(std::uint32_t{0xD1});
    browse.WriteString(string).WriteString(string);
    const auto decodedBrowse = DecodeBrowseReply(BytesOf(browse));
    ASSERT_TRUE(decodedBrowse.has_value());
    EXPECT_TRUE(decodedBrowse->m_bHasResult);
    EXPECT_EQ(decodedBrowse->m_sText1, expected);
    EXPECT_EQ(decodedBrowse->m_nValue, 42u);
    EXPECT_EQ(decodedBrowse->m_nObjData, 0xD1u);
    EXPECT_EQ(decodedBrowse->m_sResult, expected);
    EXPECT_EQ(decodedBrowse->m_sPartialName, expected);

    TolvString list(L"10.0.0.1|10.0.0.9|Lab|3\n");
    TolvData ranges;
    ranges.WriteString(string).Write64(std::uint64_t{1}).Write32(std::uint32_t{2});
    ranges.WriteString(list).WriteString(string);
    const auto decodedRanges = DecodeIPRangesReply(BytesOf(ranges));
    ASSERT_TRUE(decodedRanges.has_value());
    EXPECT_EQ(decodedRanges->m_sText1, expected);
    EXPECT_EQ(decodedRanges->m_nEcho, 2u);
    ASSERT_EQ(decodedRanges->m_vRanges.size(), 1u);
    EXPECT_EQ(decodedRanges->m_vRanges[0].m_nNumber, 3);
    EXPECT_EQ(decodedRanges->m_sText5, expected);
  }
}

}  // namespace
}  // namespace gwconsole
