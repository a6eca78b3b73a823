// TolvData: the DataStream that every payload uses. Texts travel as
// multibyte text in the stream's code page instead of UTF-16; every other
// value keeps DataStream's encoding.
//
// Wire form of a text: its bytes in the code page, then one 0 byte; no length
// or other prefix (the empty text is the single byte 0). Characters the code
// page cannot represent are written as "?", or as the platform's nearest
// letter where it has one (Windows maps U+0100 to "A" in 1252); UTF-8
// represents them all.
//
// m_nCodePage (both constructors set 0; this program never changes it):
//   0      the system's ANSI code page, both ways;
//   65001  UTF-8, both ways;
//   -1     reading only: UTF-8 when DetectUtf8 of the text answers non-zero,
//          else the ANSI code page; writing a text ends the process;
//   other  passed to the platform conversion as it is.
//
// Reads: a text read at or past the end of the data is the empty text and
// does not move the position; a last text whose 0 byte is missing runs to the
// end of the data, and the position stops there. Conversions never look at a
// byte at or beyond m_nLen. WriteText, WriteStream, ReadTextCopy, ReadTextPtr
// and IsValid behave exactly as DataStream's; IsValid never looks at the code
// page. Every broken rule ends the process (TOLV_REQUIRE).
#pragma once

#include <cstdint>

#include "platform/win32.h"
#include "stream/data_stream.h"

class TolvString;

// Final: it is deleted through its own type (unique_ptr<TolvData>), and
// DataStream's destructor is not virtual.
class TolvData final : public DataStream {
 public:
  TolvData();                          // owning, empty: for replies
  TolvData(BYTE* buffer, INT length);  // read-only over a received payload

  DataStream& WriteStream(const DataStream& other) override;
  // Appends the string's text in the code page and a 0 byte.
  DataStream& WriteString(const TolvString& text) override;
  // The same for a terminated UTF-16 text; null is the empty text.
  DataStream& WriteWideText(const WCHAR* text) override;
  // Appends a narrow text (taken to be in the code page already) unconverted.
  DataStream& WriteText(const char* text) override;
  // Replaces the string's content with the next text, converted.
  DataStream& ReadString(TolvString& text) override;
  // Stores a malloc UTF-16 copy of the next text (the caller frees it), or
  // null when that allocation fails; a null place ends the process.
  DataStream& ReadWideCopy(WCHAR** out) override;
  DataStream& ReadTextCopy(char** out) override;
  DataStream& ReadTextPtr(char** out) override;
  bool IsValid() const override;

  INT m_nCodePage;

 private:
  // The next text, consumed in place: its address in the buffer and its
  // bytes before the 0 byte (a last text without one: up to the end).
  struct InPlaceText {
    const char* m_sText;
    INT m_nLength;
  };
  InPlaceText TakeText();
  // Converts a text of known length into the code page and appends it with
  // its 0 byte; bytesPerUnit sizes the conversion buffer.
  void WriteConverted(const WCHAR* text, INT length, INT bytesPerUnit);
};

inline bool TolvData::IsValid() const { return DataStream::IsValid(); }

// Bytes of the conversion buffer for a text of `length` code units and its
// terminator at `bytesPerUnit` each (the writers' sizing: 4 or 2 for a
// TolvString, 3 or 2 for a UTF-16 text); a size past 2,147,483,647 ends the
// process rather than wrapping.
INT ConversionBufferSize(std::int64_t length, std::int64_t bytesPerUnit);

// Converts a terminated UTF-16 text, terminator included, into `buffer` of
// `size` bytes (at least 1) in `codePage` (not -1), with "?" (or the
// platform's nearest letter) for characters that code page cannot represent. The buffer always ends up holding a
// terminated text: when the whole text does not fit, what fits is kept, and
// for UTF-8 a sequence cut by the end of the buffer is dropped whole. Returns
// the index of the terminator.
INT WideToCodePage(const WCHAR* text, char* buffer, INT size, INT codePage);

// A UTF-16 copy of a terminated narrow text in `codePage` (-1: UTF-8 when
// DetectUtf8 answers non-zero, else the ANSI code page), from new[]; release
// with delete[]. A code page the platform rejects yields the empty text.
WCHAR* CodePageToWide(const char* text, INT codePage);

// The same from malloc (release with free), for a resolved code page; null
// when the allocation fails.
WCHAR* CodePageToWideMalloc(const char* text, INT codePage);

// Whether a terminated narrow text is structurally UTF-8: 8 when it is and
// holds at least one multibyte sequence, 7 when it is plain ASCII (or empty),
// 0 when it is not UTF-8. Only the shape is tested: overlong forms, encoded
// surrogates and values past U+10FFFF (leads F5-F7) are accepted.
INT DetectUtf8(const char* text);
