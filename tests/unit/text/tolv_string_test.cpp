#include "text/tolv_string.h"

#include <climits>
#include <memory>
#include <string>

#include "platform/win32.h"
#include "tests/support/fail_stop_test.h"

namespace {

using WString = std::basic_string<WCHAR>;

WString Text(const TolvString& s) { return s.m_pText == nullptr ? WString() : WString(s.m_pText); }

WString Repeat(WCHAR unit, int count) { return WString(static_cast<std::size_t>(count), unit); }

// Strings start from one of a few fixed states so that a row names its start.
enum class Start { kBare, kFromNull, kAbc, kCapacity20, kCapacity4096 };

std::unique_ptr<TolvString> Make(Start start) {
  switch (start) {
    case Start::kBare: return std::make_unique<TolvString>();
    case Start::kFromNull: return std::make_unique<TolvString>(static_cast<const WCHAR*>(nullptr));
    case Start::kAbc: return std::make_unique<TolvString>(TOLV_W("abc"));
    case Start::kCapacity20: return std::make_unique<TolvString>(TolvString::CapacityBytes{20});
    case Start::kCapacity4096: return std::make_unique<TolvString>(TolvString::CapacityBytes{4096});
  }
  return nullptr;
}

struct StateCase {
  const char* name;
  Start start;
  void (*change)(TolvString&);
  INT capacity;
  INT count;
  WString text;
};

// Capacity and count after each way of building a string: growth is exact,
// by the bytes of what is added (plus the terminator for a first buffer).
TEST(TolvString, CapacityAndCountAfterEachOperation) {
  const WString k2047 = Repeat('q', 2047);
  const StateCase cases[] = {
      {"default construction is bare", Start::kBare, [](TolvString&) {}, 0, 0, WString()},
      {"construction from null has a 2-byte buffer", Start::kFromNull, [](TolvString&) {}, 2, 0, WString()},
      {"construction from a text sizes to it", Start::kAbc, [](TolvString&) {}, 8, 3, TOLV_W("abc")},
      {"construction with a capacity", Start::kCapacity20, [](TolvString&) {}, 20, 0, WString()},
      {"three chars into bare", Start::kBare, [](TolvString& s) { s.Assign(TOLV_W("abc")); }, 8, 3, TOLV_W("abc")},
      {"two more after three",
       Start::kBare,
       [](TolvString& s) {
         s.Assign(TOLV_W("abc"));
         s.Append(TOLV_W("de"), -1);
       },
       12, 5, TOLV_W("abcde")},
      {"emptied capacity 20 takes 12 chars", Start::kCapacity20,
       [](TolvString& s) {
         s.Assign(TOLV_W("wxyz"));
         s.Assign(TOLV_W("abcdefghijkl"));
       },
       44, 12, TOLV_W("abcdefghijkl")},
      {"text that fits does not grow", Start::kCapacity20, [](TolvString& s) { s.Assign(TOLV_W("abcdefghi")); }, 20, 9,
       TOLV_W("abcdefghi")},
      {"assign null keeps the buffer", Start::kAbc, [](TolvString& s) { s.Assign(nullptr); }, 8, 0, WString()},
      {"assign null to bare stays bare", Start::kBare, [](TolvString& s) { s.Assign(nullptr); }, 0, 0, WString()},
      {"count 0 on bare makes a 2-byte buffer", Start::kBare, [](TolvString& s) { s.Append(TOLV_W("xyz"), 0); }, 2, 0,
       WString()},
      {"null text changes nothing", Start::kBare, [](TolvString& s) { s.Append(nullptr, 5); }, 0, 0, WString()},
      {"count below the length takes a prefix", Start::kAbc, [](TolvString& s) { s.Append(TOLV_W("xyz"), 2); }, 12, 5,
       TOLV_W("abcxy")},
      {"count equal to the length", Start::kAbc, [](TolvString& s) { s.Append(TOLV_W("xyz"), 3); }, 14, 6,
       TOLV_W("abcxyz")},
      {"negative count takes all", Start::kAbc, [](TolvString& s) { s.Append(TOLV_W("xyz"), -7); }, 14, 6,
       TOLV_W("abcxyz")},
      {"4096 bytes hold 2047 chars",
       Start::kCapacity4096,
       [](TolvString& s) {
         const WString text = Repeat('q', 2047);
         s.Append(text.c_str(), -1);
       },
       4096, 2047, k2047},
      {"the 2048th char grows by its 2 bytes",
       Start::kCapacity4096,
       [](TolvString& s) {
         const WString text = Repeat('q', 2047);
         s.Append(text.c_str(), -1);
         s.Append(TOLV_W("r"), -1);
       },
       4098, 2048, k2047 + TOLV_W("r")},
      {"grow 0 on bare adds the terminator", Start::kBare, [](TolvString& s) { s.Grow(0); }, 2, 0, WString()},
      {"grow adds exactly 2 per char", Start::kAbc, [](TolvString& s) { s.Grow(3); }, 14, 3, TOLV_W("abc")},
      {"append another string",
       Start::kAbc,
       [](TolvString& s) {
         TolvString other(TOLV_W("de"));
         s.Append(other);
       },
       12, 5, TOLV_W("abcde")},
      {"append a bare string onto bare",
       Start::kBare,
       [](TolvString& s) {
         TolvString other;
         s.Append(other);
       },
       2, 0, WString()},
      {"append a bare string keeps the text",
       Start::kAbc,
       [](TolvString& s) {
         TolvString other;
         s.Append(other);
       },
       8, 3, TOLV_W("abc")},
      {"append itself", Start::kAbc, [](TolvString& s) { s.Append(s); }, 14, 6, TOLV_W("abcabc")},
      // The source lives in the buffer that growing moves.
      {"append from its own buffer", Start::kAbc, [](TolvString& s) { s.Append(s.m_pText + 1, -1); }, 12, 5,
       TOLV_W("abcbc")},
      // A counted append takes exactly its count, with the same growth, and
      // never reads past it (the source below has no terminator there).
      {"units: count 0 on bare makes a 2-byte buffer", Start::kBare,
       [](TolvString& s) { s.AppendUnits(TOLV_W("xyz"), 0); }, 2, 0, WString()},
      {"units: three into bare", Start::kBare, [](TolvString& s) { s.AppendUnits(TOLV_W("xyz"), 3); }, 8, 3,
       TOLV_W("xyz")},
      {"units: a prefix of an unterminated source", Start::kAbc,
       [](TolvString& s) {
         const WCHAR units[2] = {'d', 'e'};
         s.AppendUnits(units, 2);
       },
       12, 5, TOLV_W("abcde")},
      {"units: room of its own does not grow", Start::kCapacity20,
       [](TolvString& s) { s.AppendUnits(TOLV_W("abcdefghi"), 9); }, 20, 9, TOLV_W("abcdefghi")},
      {"units: from its own buffer", Start::kAbc, [](TolvString& s) { s.AppendUnits(s.m_pText, 2); }, 12, 5,
       TOLV_W("abcab")},
      // Filled in place: the room is made as Append of the count makes it,
      // and only what the filler wrote counts.
      {"in place: three into bare", Start::kBare,
       [](TolvString& s) {
         s.AppendInPlace(3, [](WCHAR* at, INT room) {
           for (INT i = 0; i < room; ++i) at[i] = static_cast<WCHAR>('x' + i);
           return room;
         });
       },
       8, 3, TOLV_W("xyz")},
      {"in place: fewer than the room", Start::kAbc,
       [](TolvString& s) {
         s.AppendInPlace(4, [](WCHAR* at, INT) {
           at[0] = 'd';
           return 1;
         });
       },
       16, 4, TOLV_W("abcd")},
      {"in place: room of its own does not grow", Start::kCapacity20,
       [](TolvString& s) { s.AppendInPlace(9, [](WCHAR*, INT) { return 0; }); }, 20, 0, WString()},
      {"in place: count 0 on bare makes a 2-byte buffer", Start::kBare,
       [](TolvString& s) { s.AppendInPlace(0, [](WCHAR*, INT) { return 0; }); }, 2, 0, WString()},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TolvString> s = Make(c.start);
    c.change(*s);
    EXPECT_EQ(s->m_nCapacity, c.capacity);
    EXPECT_EQ(s->m_nCount, c.count);
    EXPECT_EQ(Text(*s), c.text);
    EXPECT_TRUE(s->IsValid());
    if (c.capacity == 0) {
      EXPECT_EQ(s->m_pText, nullptr);
    }
  }
}

struct Corruption {
  const char* name;
  void (*corrupt)(TolvString&);  // applied to a string holding "ab" (capacity 6)
};

// Broken bookkeeping, each breaking one rule; the string is put back before
// it is destroyed.
const Corruption kCorruptions[] = {
    {"no room for the terminator", [](TolvString& s) { s.m_nCapacity = 4; }},
    {"a buffer with capacity 0", [](TolvString& s) { s.m_nCapacity = 0; }},
    {"a capacity without buffer", [](TolvString& s) { s.m_pText = nullptr; }},
    {"no terminator at the count", [](TolvString& s) { s.m_nCount = 1; }},
    {"a count of -1", [](TolvString& s) { s.m_nCount = -1; }},
    {"a negative capacity", [](TolvString& s) { s.m_nCapacity = -6; }},
};

TEST(TolvString, IsValidAnswersFalseForEachBrokenRule) {
  for (const Corruption& c : kCorruptions) {
    SCOPED_TRACE(c.name);
    TolvString s(TOLV_W("ab"));
    WCHAR* const buffer = s.m_pText;
    ASSERT_TRUE(s.IsValid());
    c.corrupt(s);
    EXPECT_FALSE(s.IsValid());
    s.m_nCapacity = 6;
    s.m_nCount = 2;
    s.m_pText = buffer;
  }
}

TEST(TolvString, IsValidAcceptsBothEmptyStates) {
  TolvString bare;
  EXPECT_TRUE(bare.IsValid());
  TolvString emptied(TOLV_W("abc"));
  emptied.Assign(TOLV_W(""));
  EXPECT_TRUE(emptied.IsValid());
  // A bare string with a count is not bare: it has no room for that text.
  bare.m_nCount = 3;
  EXPECT_FALSE(bare.IsValid());
  bare.m_nCount = 0;
}

TEST(TolvString, IsValidEndsTheProcessWhenTheCountsSuccessorIsNegative) {
  EXPECT_FAIL_STOP({
    TolvString s(TOLV_W("ab"));
    s.m_nCount = -2;
    static_cast<void>(s.IsValid());
  });
  EXPECT_FAIL_STOP({
    TolvString s(TOLV_W("ab"));
    s.m_nCount = INT_MAX;
    static_cast<void>(s.IsValid());
  });
}

// Every operation checks the string on entry: each one, given a corrupt
// string, ends the process.
TEST(TolvString, EveryOperationEndsTheProcessOnACorruptString) {
  using Operation = void (*)(TolvString&);
  const struct {
    const char* name;
    Operation run;
  } operations[] = {
      {"Assign", [](TolvString& s) { s.Assign(TOLV_W("x")); }},
      {"Append text", [](TolvString& s) { s.Append(TOLV_W("x"), -1); }},
      {"Append null text", [](TolvString& s) { s.Append(nullptr, -1); }},
      {"Append onto it", [](TolvString& s) {
         TolvString other(TOLV_W("x"));
         s.Append(other);
       }},
      {"Append it to another", [](TolvString& s) {
         TolvString other(TOLV_W("x"));
         other.Append(s);
       }},
      {"Grow", [](TolvString& s) { s.Grow(1); }},
      {"Equals", [](TolvString& s) { static_cast<void>(s.Equals(TOLV_W("ab"))); }},
      {"AppendFormat", [](TolvString& s) { AppendFormat(s, TOLV_W("%d"), 1); }},
  };
  for (const auto& op : operations) {
    for (const Corruption& c : kCorruptions) {
      SCOPED_TRACE(std::string(op.name) + " / " + c.name);
      EXPECT_FAIL_STOP({
        TolvString s(TOLV_W("ab"));
        WCHAR* const buffer = s.m_pText;
        c.corrupt(s);
        op.run(s);
        // Reached only if nothing stopped: put it right so that only the
        // operation under test could have ended the process.
        s.m_nCapacity = 6;
        s.m_nCount = 2;
        s.m_pText = buffer;
      });
    }
  }
}

TEST(TolvString, DestructionEndsTheProcessOnACorruptString) {
  for (const Corruption& c : kCorruptions) {
    SCOPED_TRACE(c.name);
    EXPECT_FAIL_STOP({
      TolvString s(TOLV_W("ab"));
      c.corrupt(s);
    });
  }
}

TEST(TolvString, RefusedArgumentsEndTheProcess) {
  EXPECT_FAIL_STOP({
    TolvString s;
    s.Append(TOLV_W("ab"), 3);  // count past the text
  });
  EXPECT_FAIL_STOP({
    TolvString s(TOLV_W("abc"));
    s.Grow(-1);
  });
  EXPECT_FAIL_STOP({
    TolvString s(TOLV_W("abc"));
    s.AppendUnits(nullptr, 0);
  });
  EXPECT_FAIL_STOP({
    TolvString s(TOLV_W("abc"));
    s.AppendUnits(TOLV_W("x"), -1);
  });
  EXPECT_FAIL_STOP({
    TolvString s(TOLV_W("abc"));
    s.AppendInPlace(-1, [](WCHAR*, INT) { return 0; });
  });
  EXPECT_FAIL_STOP({
    TolvString s(TOLV_W("abc"));
    s.AppendInPlace(2, [](WCHAR*, INT room) { return room + 1; });  // claims more than its room
  });
  EXPECT_FAIL_STOP({
    TolvString s(TOLV_W("abc"));
    static_cast<void>(s.Equals(nullptr));
  });
  EXPECT_FAIL_STOP({
    TolvString s(TOLV_W("abc"));
    AppendFormat(s, nullptr);
  });
  for (INT bytes : {1, 0, -4}) {
    SCOPED_TRACE(bytes);
    EXPECT_FAIL_STOP({ TolvString s(TolvString::CapacityBytes{bytes}); });
  }
}

// Sizes are checked before they are used: a size past INT_MAX must end the
// process, never wrap into a smaller buffer. (A wrapped size that slips
// through ends in a check later too, after writing past the buffer; the
// sanitizer build reports that write, so it fails these tests there.)
TEST(TolvString, GrowPastTheLargestSizeEndsTheProcess) {
  // 2 * INT_MAX wraps to -2 in 32 bits: the buffer would shrink.
  EXPECT_FAIL_STOP({
    TolvString s(TOLV_W("ab"));
    s.Grow(INT_MAX);
  });
  // A capacity field near the limit (the buffer itself is small; nothing is
  // written through it before the check).
  EXPECT_FAIL_STOP({
    TolvString s(static_cast<const WCHAR*>(nullptr));
    s.m_nCapacity = INT_MAX - 1;
    s.Grow(1);
  });
  EXPECT_FAIL_STOP({
    TolvString s(static_cast<const WCHAR*>(nullptr));
    s.m_nCapacity = INT_MAX - 3;
    s.Grow(INT_MAX / 2);
  });
}

TEST(TolvString, EqualsComparesWholeTexts) {
  const struct {
    Start start;
    const WCHAR* text;
    bool equal;
  } cases[] = {
      {Start::kAbc, TOLV_W("abc"), true},   {Start::kAbc, TOLV_W("ab"), false},
      {Start::kAbc, TOLV_W("abcd"), false}, {Start::kAbc, TOLV_W("abC"), false},
      {Start::kAbc, TOLV_W(""), false},     {Start::kBare, TOLV_W(""), true},
      {Start::kBare, TOLV_W("a"), false},   {Start::kFromNull, TOLV_W(""), true},
      {Start::kCapacity20, TOLV_W(""), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.start) << " vs length " << lstrlenW(c.text));
    EXPECT_EQ(Make(c.start)->Equals(c.text), c.equal);
  }
}

TEST(TolvString, AppendFormatAppendsTheFormattedText) {
  TolvString s(TOLV_W("ab"));
  EXPECT_EQ(AppendFormat(s, TOLV_W("%s=%d"), TOLV_W("x"), 5), 3);
  EXPECT_EQ(Text(s), TOLV_W("abx=5"));
  EXPECT_EQ(s.m_nCapacity, 12);  // exact growth: 6 + 2 * 3

  TolvString bare;
  EXPECT_EQ(AppendFormat(bare, TOLV_W("")), 0);
  EXPECT_EQ(bare.m_nCapacity, 2);
  EXPECT_EQ(bare.m_nCount, 0);
}

// Output of 1023 characters or more fills the 1024-character buffer: the
// first 1023 are appended (the formatter itself answers 1024 then).
TEST(TolvString, AppendFormatCutsAt1023Characters) {
  const WString z = TOLV_W("z");
  const WString text1500 = Repeat('t', 1499) + z;
  const struct {
    const WCHAR* format;
    const WCHAR* argument;
    WString appended;
  } cases[] = {
      {TOLV_W("%1022s"), z.c_str(), Repeat(' ', 1021) + z},
      {TOLV_W("%1023s"), z.c_str(), Repeat(' ', 1022) + z},
      {TOLV_W("%1500s"), z.c_str(), Repeat(' ', 1022) + z},  // the width shrinks to the room
      {TOLV_W("%s"), text1500.c_str(), Repeat('t', 1023)},
      {TOLV_W("ab%s"), text1500.c_str(), TOLV_W("ab") + Repeat('t', 1021)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "appended " << c.appended.size());
    TolvString s(TOLV_W("<"));
    const int appended = static_cast<int>(c.appended.size());
    EXPECT_EQ(AppendFormat(s, c.format, c.argument), appended);
    EXPECT_EQ(s.m_nCount, 1 + appended);
    EXPECT_EQ(Text(s), TOLV_W("<") + c.appended);
  }
}

// A %c of 0 is stored and counted by the formatter; the string takes the
// text before it (a string holds no 0 before its end).
TEST(TolvString, AppendFormatStopsAtAFormattedZeroCharacter) {
  TolvString s(TOLV_W("<"));
  EXPECT_EQ(AppendFormat(s, TOLV_W("a%cb"), 0), 1);
  EXPECT_EQ(Text(s), TOLV_W("<a"));
  EXPECT_EQ(s.m_nCount, 2);
}

}  // namespace
