// The last-error base, its growable text buffer and the wide formatter.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <ostream>
#include <string>

#include "base/BufferDynamic.h"
#include "base/FormatWString.h"
#include "base/UniteBase.h"
#include "win32/windows.h"

namespace {

// Forwards its variable arguments to FormatWStringV as a va_list. A refused format comes back as
// L"", the same as a format that yields no text, so tests that must tell the two apart use
// TryFormat.
std::wstring Format(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring text = FormatWStringV(format, args);
  va_end(args);
  return text;
}

// Returns the success flag separately from the text; on failure the tests below expect out to keep
// its earlier contents.
bool TryFormat(std::wstring& out, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const bool ok = TryFormatWStringV(out, format, args);
  va_end(args);
  return ok;
}

TEST(FormatWString, UsesTheWindowsWideDialect) {
  EXPECT_EQ(Format(L"Err:%s,路径非法,%d", L"C:/x", 5), L"Err:C:/x,路径非法,5");
  // %S takes a narrow string where %s takes a wide one, and %I64d reads 64 bits. The cast comes
  // before the shift because shifting a plain int by 40 is undefined; 2^40 is 1099511627776.
  EXPECT_EQ(Format(L"%S|%I64d", "narrow", static_cast<int64_t>(1) << 40), L"narrow|1099511627776");
  EXPECT_EQ(Format(L""), L"");
}

TEST(FormatWString, FailureIsToldApartFromAnEmptyText) {
  // Starts non-empty so that a successful empty result can be told from a target left untouched.
  std::wstring out = L"before";
  EXPECT_TRUE(TryFormat(out, L"%s", L""));
  EXPECT_EQ(out, L"");

  out = L"before";
  int n = 0;
  // %n would write through its pointer argument instead of producing text; the formatter refuses
  // it, even after the valid prefix "abc".
  EXPECT_FALSE(TryFormat(out, L"abc%n", &n));
  EXPECT_EQ(out, L"before");
  EXPECT_FALSE(TryFormat(out, nullptr));
  // The plain form keeps its contract: failure gives the empty text.
  EXPECT_EQ(Format(L"abc%n", &n), L"");
}

TEST(BufferDynamic, StartsWith260AndTheEmptyText) {
  CBufferDynamic buffer;
  EXPECT_EQ(buffer.getCapacity(), 260u);
  // Bytes are counted at two per character, 260 * 2 = 520, even where wchar_t itself is wider. The
  // maximum length below leaves one place for the terminator.
  EXPECT_EQ(buffer.getCapacityBytes(), 520u);
  EXPECT_EQ(buffer.getMaxLength(), 259u);
  EXPECT_STREQ(buffer.getBuffer(), L"");
}

TEST(BufferDynamic, FormatSetsCapacityToTheTextAndGrowDoubles) {
  CBufferDynamic buffer;
  wchar_t* block = buffer.getBuffer();
  EXPECT_EQ(buffer.format(L"%s", L"abc"), 3);
  // Three characters plus the terminator. Capacity drops from 260 to 4 while the block stays, so
  // it is the size in use and not the size of the allocation.
  EXPECT_EQ(buffer.getCapacity(), 4u);
  EXPECT_EQ(buffer.getBuffer(), block) << "a text that fits keeps the block";
  EXPECT_STREQ(buffer.getBuffer(), L"abc");

  // Doubles from 4 through 8 to 16, the first value that holds 10. Passing false keeps the text.
  buffer.grow(10, false);
  EXPECT_EQ(buffer.getCapacity(), 16u);
  EXPECT_STREQ(buffer.getBuffer(), L"abc") << "growing keeps the contents";

  // 16 already covers 3, so the capacity stays, but passing true still zeroes the whole buffer.
  buffer.grow(3, true);
  EXPECT_EQ(buffer.getCapacity(), 16u);
  for (uint32_t i = 0; i < buffer.getCapacity(); ++i) EXPECT_EQ(buffer.getBuffer()[i], L'\0');
}

TEST(BufferDynamic, FormatOfALongTextReallocates) {
  CBufferDynamic buffer;
  // 300 characters need 301 places with the terminator, more than the initial 260, so the first
  // block cannot hold them.
  const std::wstring text(300, L'录');
  EXPECT_EQ(buffer.format(L"%s", text.c_str()), 300);
  EXPECT_EQ(buffer.getCapacity(), 301u);
  EXPECT_EQ(std::wstring(buffer.getBuffer()), text);
}

TEST(BufferDynamic, RefusedFormatLeavesTheEmptyTextAndSaysSo) {
  CBufferDynamic buffer;
  // Puts a text in first, so that the empty result below shows the failed format cleared it.
  buffer.format(L"%s", L"old");
  int n = 0;
  EXPECT_LT(buffer.format(L"x%n", &n), 0);
  EXPECT_STREQ(buffer.getBuffer(), L"");
  // One place remains, for the terminator of the empty text.
  EXPECT_EQ(buffer.getCapacity(), 1u);
}

TEST(BufferDynamic, EnsureSizeReturnsThePreviousCapacity) {
  CBufferDynamic buffer;
  wchar_t* block = buffer.getBuffer();
  EXPECT_EQ(buffer.ensureSize(100), 260u);
  EXPECT_EQ(buffer.getCapacity(), 100u);
  EXPECT_EQ(buffer.getBuffer(), block) << "a smaller size keeps the block";

  // Returns 100, the size set by the call before, not the 260 the object started with. Growing to
  // 300 must leave each character zero, not just the first.
  EXPECT_EQ(buffer.ensureSize(300), 100u);
  EXPECT_EQ(buffer.getCapacity(), 300u);
  for (uint32_t i = 0; i < 300; ++i) ASSERT_EQ(buffer.getBuffer()[i], L'\0');
}

TEST(BufferDynamic, AllocateAndResetSizeGiveEmptyBlocksOfTheSize) {
  CBufferDynamic buffer;
  buffer.format(L"%s", L"text");
  EXPECT_STREQ(buffer.allocate(50), L"");
  EXPECT_EQ(buffer.getCapacity(), 50u);
  buffer.format(L"%s", L"text");
  // Uses the returned pointer directly: the old text must be gone from all 20 places, since a
  // check of the first character alone would miss leftovers.
  wchar_t* block = buffer.resetSize(20);
  EXPECT_EQ(buffer.getCapacity(), 20u);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(block[i], L'\0');
}

TEST(BufferDynamic, CopiesOwnTheirBlock) {
  CBufferDynamic a;
  a.format(L"%s", L"first");
  CBufferDynamic b(a);
  a.format(L"%s", L"second");
  EXPECT_STREQ(b.getBuffer(), L"first");
  b = a;
  EXPECT_STREQ(b.getBuffer(), L"second");
  // With a shared block, formatting one object would rewrite the other's text.
  EXPECT_NE(a.getBuffer(), b.getBuffer());
}

// Capacity after one set on a new object, by text length.
struct CapacityCase {
  // Counts characters without the terminator, while capacity includes it.
  size_t length;
  uint32_t capacity;
};

class UniteBaseCapacityTest : public ::testing::TestWithParam<CapacityCase> {};

// Exposes the buffers' capacities, which the setters manage.
struct CapacityProbe : CUniteBase {
  uint32_t errorCapacity() const { return lastError_.getCapacity(); }
  uint32_t responseCapacity() const { return response_.getCapacity(); }
};

TEST_P(UniteBaseCapacityTest, GrowsByDoublingUntilTheTextFits) {
  const std::wstring text(GetParam().length, L'x');
  // Each spelling of the setters gets a new object, so both start from 260 and the growth of one
  // cannot hide a missing growth in the other.
  CapacityProbe lower;
  EXPECT_EQ(lower.setLastError(L"%s", text.c_str()), static_cast<int>(text.size()));
  EXPECT_EQ(lower.setResponse(L"%s", text.c_str()), static_cast<int>(text.size()));
  EXPECT_EQ(std::wstring(lower.getLastError()), text);
  EXPECT_EQ(std::wstring(lower.getResponse()), text);
  EXPECT_EQ(lower.errorCapacity(), GetParam().capacity);
  EXPECT_EQ(lower.responseCapacity(), GetParam().capacity);

  CapacityProbe upper;
  EXPECT_EQ(upper.SetLastError(L"%s", text.c_str()), static_cast<int>(text.size()));
  EXPECT_EQ(upper.SetResponse(L"%s", text.c_str()), static_cast<int>(text.size()));
  EXPECT_EQ(std::wstring(upper.GetLastError()), text);
  EXPECT_EQ(std::wstring(upper.GetResponse()), text);
  EXPECT_EQ(upper.errorCapacity(), GetParam().capacity);
  EXPECT_EQ(upper.responseCapacity(), GetParam().capacity);
}

// The pairs sit on both sides of each doubling: 259 + 1 fits in 260, 260 + 1 needs 520, 519 + 1
// still fits, and 520 + 1 needs 1040.
INSTANTIATE_TEST_SUITE_P(Lengths, UniteBaseCapacityTest,
                         ::testing::Values(CapacityCase{0, 260}, CapacityCase{259, 260}, CapacityCase{260, 520},
                                           CapacityCase{519, 520}, CapacityCase{520, 1040}, CapacityCase{1000, 1040}));

TEST(UniteBase, CapacityOnlyGrows) {
  CapacityProbe probe;
  const std::wstring longText(1000, L'x');
  probe.SetLastError(L"%s", longText.c_str());
  // Unlike CBufferDynamic::format, which sets the capacity to the text, the setter keeps the 1040
  // reached by the long text.
  probe.SetLastError(L"%s", L"short");
  EXPECT_STREQ(probe.GetLastError(), L"short");
  EXPECT_EQ(probe.errorCapacity(), 1040u);
}

TEST(UniteBase, GetAfterConstructionOrClearIsEmpty) {
  CUniteBase base;
  // EXPECT_STREQ tells a null pointer from an empty string, so the getters must return a real text
  // before any setter has run.
  EXPECT_STREQ(base.GetLastError(), L"");
  EXPECT_STREQ(base.getResponse(), L"");
  // Sets with one spelling and reads with the other, which shows that both work on the same stored
  // text.
  base.SetLastError(L"Err:%s,%d", L"打开失败", 2);
  base.setResponse(L"{\"code\":%d}", 200);
  EXPECT_STREQ(base.getLastError(), L"Err:打开失败,2");
  EXPECT_STREQ(base.GetResponse(), L"{\"code\":200}");
  base.ClearLastError();
  base.clearResponse();
  EXPECT_STREQ(base.GetLastError(), L"");
  EXPECT_STREQ(base.GetResponse(), L"");
}

// Each setter names itself in its failure text and returns a negative result.
struct FailureCase {
  const char* name;
  // A plain function pointer suffices because the lambdas in the table capture nothing. The int*
  // feeds the %n in the format.
  int (*set)(CUniteBase&, const wchar_t*, int*);
  const wchar_t* (*get)(CUniteBase&);
  const wchar_t* text;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class UniteBaseFailureTest : public ::testing::TestWithParam<FailureCase> {};

// Where CBufferDynamic::format leaves an empty text on refusal, the setters leave a message naming
// the function that failed.
TEST_P(UniteBaseFailureTest, RefusedFormatLeavesTheErrTextAndANegativeResult) {
  CUniteBase base;
  int n = 0;
  const int result = GetParam().set(base, L"100%n", &n);
  EXPECT_LT(result, 0);
  EXPECT_STREQ(GetParam().get(base), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Setters, UniteBaseFailureTest,
    ::testing::Values(
        FailureCase{"setLastError", [](CUniteBase& b, const wchar_t* f, int* n) { return b.setLastError(f, n); },
                    [](CUniteBase& b) { return b.getLastError(); }, L"Err:_vsctprintf,CUniteBase::setLastError"},
        FailureCase{"SetLastError", [](CUniteBase& b, const wchar_t* f, int* n) { return b.SetLastError(f, n); },
                    [](CUniteBase& b) { return b.getLastError(); }, L"Err:_vsctprintf,CUniteBase::SetLastError"},
        FailureCase{"setResponse", [](CUniteBase& b, const wchar_t* f, int* n) { return b.setResponse(f, n); },
                    [](CUniteBase& b) { return b.getResponse(); }, L"Err:_vsctprintf,CUniteBase::setResponse"},
        FailureCase{"SetResponse", [](CUniteBase& b, const wchar_t* f, int* n) { return b.SetResponse(f, n); },
                    [](CUniteBase& b) { return b.getResponse(); }, L"Err:_vsctprintf,CUniteBase::SetResponse"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UniteBase, PlainTextSettersNeverReadPercentSigns) {
  CUniteBase base;
  // As a format this text would be refused for its %n, and %s and %d would read arguments that
  // were not passed.
  const std::wstring message = L"100%n done, %s %d 未知";
  EXPECT_EQ(base.SetLastErrorText(message), static_cast<int>(message.size()));
  EXPECT_EQ(std::wstring(base.GetLastError()), message);
  EXPECT_EQ(base.SetResponseText(message), static_cast<int>(message.size()));
  EXPECT_EQ(std::wstring(base.GetResponse()), message);
}

TEST(UniteBase, UpperCaseOperationsGoThroughTheLowerCaseOnes) {
  struct Derived : CUniteBase {
    const wchar_t* getLastError() override { return L"derived error"; }
    void clearLastError() override { ++clears; }
    const wchar_t* getResponse() override { return L"derived response"; }
    void clearResponse() override { ++clears; }
    int clears = 0;
  } derived;
  // Calls go through the base type, so the derived results appear only if the upper-case functions
  // dispatch virtually to the lower-case ones.
  CUniteBase& base = derived;
  EXPECT_STREQ(base.GetLastError(), L"derived error");
  EXPECT_STREQ(base.GetResponse(), L"derived response");
  base.ClearLastError();
  base.ClearResponse();
  EXPECT_EQ(derived.clears, 2);
}

TEST(UniteBase, PlainTextSettersUseTheDerivedSetter) {
  struct Derived : CUniteBase {
    int SetLastError(const wchar_t* format, ...) override {
      lastFormat = format;
      return 7;
    }
    std::wstring lastFormat;
  } derived;
  // The 7 shows that the override's result is passed on. The format it received is L"%s", so the
  // caller's "50%" travels as an argument.
  EXPECT_EQ(derived.SetLastErrorText(L"50%"), 7);
  EXPECT_EQ(derived.lastFormat, L"%s");
}

TEST(UniteBase, DerivedClassesReportTheSystemErrorBesideTheirOwnText) {
  // The members hide the Win32 functions of the same names inside derived
  // classes; the system's last error stays reachable as ::GetLastError.
  struct Opener : CUniteBase {
    bool Open() {
      ::SetLastError(ERROR_FILE_NOT_FOUND);
      // ::GetLastError() is evaluated before the member function runs, so formatting cannot
      // disturb the code. ERROR_FILE_NOT_FOUND is 2, the number in the expected text.
      SetLastError(L"Err:%s,%lu,%s", L"CFile::Open", ::GetLastError(), L"文件不存在");
      return false;
    }
  } opener;
  EXPECT_FALSE(opener.Open());
  EXPECT_STREQ(opener.GetLastError(), L"Err:CFile::Open,2,文件不存在");
}

TEST(UniteBase, CopiesKeepTheirOwnTexts) {
  CUniteBase a;
  a.SetLastError(L"%s", L"one");
  // Copies between the two sets, so a shared buffer would show "two" in b.
  CUniteBase b(a);
  a.SetLastError(L"%s", L"two");
  EXPECT_STREQ(b.GetLastError(), L"one");
  EXPECT_STREQ(a.GetLastError(), L"two");
}

}  // namespace
