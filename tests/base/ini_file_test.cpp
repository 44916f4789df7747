// CFileIni: file creation, typed reads with their defaults, the number
// formats written, lists, and values longer than the Windows buffer.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "base/FileIni.h"
#include "base/IniEngine.h"
#include "ini_test_files.h"

namespace {

using ini_test::IniFolder;
using ini_test::ReadBytes;
using ini_test::ReadText;
using ini_test::Utf16File;
using ini_test::WriteBytes;

// Runs CFileIni against real files in the test folder and compares typed reads, written text and
// the reported error with fixed expectations. Over() replaces the settings file, then points the
// shared ini_ object at it and selects the section, so a table-driven test can call it once per
// row. Because ini_ lives on between rows, an error left by one row must be gone by the time a
// later row checks for none.
class IniFile : public IniFolder {
 protected:
  // A settings object over a file holding [OUTPUT] with the given lines.
  CFileIni& Over(const std::wstring& lines) {
    WriteBytes(WPath("settings.ini"), Utf16File(L"[OUTPUT]\r\n" + lines));
    ini_.SetFile(WPath("settings.ini").c_str());
    ini_.SetSection(L"OUTPUT");
    return ini_;
  }
  std::wstring Raw(const wchar_t* key) {
    wchar_t buffer[260] = {};
    GetPrivateProfileStringW(L"OUTPUT", key, L"<missing>", buffer, 260, WPath("settings.ini").c_str());
    return buffer;
  }
  CFileIni ini_;
};

TEST_F(IniFile, SetFileCreatesOnlyTheMarkAndKeepsAnExistingFile) {
  CFileIni ini;
  ini.SetFile(WPath("new.ini").c_str());
  // The length is given explicitly so that exactly two bytes are compared: a new file holds the
  // UTF-16LE mark and no section or line break.
  EXPECT_EQ(ReadBytes(Path("new.ini")), std::string("\xFF\xFE", 2));
  EXPECT_TRUE(ini.GetLastErrorText().empty());
  EXPECT_EQ(std::wstring(ini.GetFile()), WPath("new.ini"));

  WriteBytes(Path("old.ini"), Utf16File(L"[A]\r\nk=1\r\n"));
  ini.SetFile(WPath("old.ini").c_str());
  EXPECT_EQ(ReadText(Path("old.ini")), L"[A]\r\nk=1\r\n");

  // The parent folder does not exist, so the file cannot be created. That is reported as an error
  // text, and reads on the object still give the caller's default.
  ini.SetFile(WPath("no-such-folder/x.ini").c_str());
  EXPECT_FALSE(ini.GetLastErrorText().empty());
  EXPECT_EQ(ini.ReadInt(L"k", 4), 4);
}

struct IntCase {
  const wchar_t* stored;  // nullptr: key missing
  int asInt;              // default 7
  bool asBool;            // default true
  // The default -3 doubles as the sign of a failed read in the test below, so no row may store -3
  // as a real number.
  int64_t asInt64;        // default -3
};

// ReadBool goes through the number, not the text: 2 and 65 are true, while 0 and -1 are false. As
// its default is true, a row that falls back also shows true.
TEST_F(IniFile, IntegerReadsFallBackToTheDefaultUnlessTheWholeValueIsANumber) {
  const IntCase cases[] = {
      {L"2", 2, true, 2},
      {L"0", 0, false, 0},
      {L"-1", -1, false, -1},
      {L"+5", 5, true, 5},
      {L" 5 ", 5, true, 5},
      {L"\"12\"", 12, true, 12},
      {L"65", 65, true, 65},
      {L"", 7, true, -3},
      {nullptr, 7, true, -3},
      {L"abc", 7, true, -3},
      {L"12abc", 7, true, -3},
      {L"1.5", 7, true, -3},
      {L"0x10", 7, true, -3},
      {L"2147483648", 7, true, 2147483648LL},
      {L"9223372036854775807", 7, true, std::numeric_limits<int64_t>::max()},
      {L"9223372036854775808", 7, true, -3},
      {L"１２", 7, true, -3},  // full-width digits are not a number here
  };
  for (const IntCase& c : cases) {
    // A null row leaves the section without any key, which differs from the empty row, where the
    // key is there with no value.
    CFileIni& ini = Over(c.stored ? std::wstring(L"v=") + c.stored + L"\r\n" : L"");
    SCOPED_TRACE(c.stored ? c.stored : L"(missing)");
    EXPECT_EQ(ini.ReadInt(L"v", 7), c.asInt);
    EXPECT_EQ(ini.ReadIntRaw(L"v", 7), c.asInt);
    EXPECT_EQ(ini.ReadBool(L"v", true), c.asBool);
    // ReadInt64 has to stay the last read, since the error check below describes the latest one.
    // For 2147483648, ReadInt gives 7 because the value exceeds int, yet ReadInt64 succeeds and
    // the error text must be empty.
    EXPECT_EQ(ini.ReadInt64(L"v", -3), c.asInt64);
    // For 9223372036854775808, one past the int64_t maximum, the result is -3, so number is false
    // and an error is expected. Missing and empty values also give -3 but must not report
    // anything.
    bool number = c.stored && c.asInt64 != -3;
    EXPECT_EQ(ini.GetLastErrorText().empty(), number || !c.stored || !*c.stored)
        << "only text that is not a number is reported";
  }
}

struct RealCase {
  const wchar_t* stored;
  // Holds the float result widened to double, so both reads can be compared exactly. The default
  // 2.5 is the same in either type.
  double expected;  // default 2.5
};

TEST_F(IniFile, RealReadsCarrySinglePrecisionInTheCLocale) {
  const RealCase cases[] = {
      {L"0.1", 0.100000001490116119384765625},
      {L"0.3", 0.30000001192092896},
      {L"128.3", static_cast<double>(128.3f)},
      {L"320.000000", 320.0},
      {L"-1.5e2", -150.0},
      {L"1e400", 2.5},  // overflows double
      {L"1e39", 2.5},   // overflows float
      {L"3,5", 2.5},    // a comma is no decimal separator
      {L"nan", 2.5},
      {L"inf", 2.5},
      {L"abc", 2.5},
      {L"", 2.5},
  };
  for (const RealCase& c : cases) {
    CFileIni& ini = Over(std::wstring(L"v=") + c.stored + L"\r\n");
    SCOPED_TRACE(c.stored);
    // The text is rounded to float even for ReadDouble: 0.1 comes back as 0.10000000149..., not as
    // the nearest double. For the same reason 1e39, which a double could hold, gives the default.
    EXPECT_EQ(ini.ReadDouble(L"v", 2.5), c.expected);
    EXPECT_EQ(ini.ReadFloat(L"v", 2.5f), static_cast<float>(c.expected));
  }
}

TEST_F(IniFile, StringReadsGiveTheWholeValueOrTheDefault) {
  // 200 + 400 + 1 = 601 characters, with a different one at the end, so a read cut at a
  // 260-character buffer cannot pass.
  const std::wstring longValue = std::wstring(200, L'录') + std::wstring(400, L'x') + L"尾";
  CFileIni& ini = Over(L"long=" + longValue + L"\r\nempty=\r\nspaced=  text  \r\n");
  EXPECT_EQ(ini.ReadString(L"long", L"d"), longValue);  // past 259 characters
  // A key with no value counts as missing for ReadString, and neither case sets the error text.
  EXPECT_EQ(ini.ReadString(L"empty", L"d"), L"d");
  EXPECT_EQ(ini.ReadString(L"missing", L"d"), L"d");
  EXPECT_EQ(ini.ReadString(L"spaced", L"d"), L"text");
  EXPECT_TRUE(ini.GetLastErrorText().empty());
}

TEST_F(IniFile, WritesUseTheSystemsNumberFormats) {
  CFileIni& ini = Over(L"");
  EXPECT_TRUE(ini.WriteInt(L"int", -42));
  EXPECT_TRUE(ini.WriteInt(std::wstring(L"int2"), 7));
  EXPECT_TRUE(ini.WriteBool(L"yes", true));
  EXPECT_TRUE(ini.WriteBool(std::wstring(L"no"), false));
  // This is 2^53 + 1, which a double cannot hold; a detour through double would change the last
  // digit.
  EXPECT_TRUE(ini.WriteInt64(L"big", 9007199254740993LL));
  EXPECT_TRUE(ini.WriteDouble(L"one", 1.0));
  // The key is absent, so the default comes back: 128.3f widened to double, which prints as
  // 128.300003 with six decimals.
  EXPECT_TRUE(ini.WriteDouble(L"quality", ini.ReadDouble(L"none", 128.3f)));
  // Rounds to zero at six decimals but keeps its sign, hence -0.000000 in the file.
  EXPECT_TRUE(ini.WriteDouble(L"tiny", -0.0000004));
  EXPECT_TRUE(ini.WriteFloat(L"float", 0.3f));
  EXPECT_TRUE(ini.WriteString(L"dir", L"D:\\录音"));
  EXPECT_TRUE(ini.WriteString(std::wstring(L"title"), std::wstring(L"晨会")));
  EXPECT_TRUE(ini.WriteList(L"list", {L"a", L"b"}));
  // An empty list writes the key with an empty value; it does not delete the key.
  EXPECT_TRUE(ini.WriteList(std::wstring(L"none"), {}));
  EXPECT_EQ(ReadText(Path("settings.ini")),
            L"[OUTPUT]\r\nint=-42\r\nint2=7\r\nyes=1\r\nno=0\r\nbig=9007199254740993\r\n"
            L"one=1.000000\r\nquality=128.300003\r\ntiny=-0.000000\r\nfloat=0.300000\r\n"
            L"dir=D:\\录音\r\ntitle=晨会\r\nlist=a,b\r\nnone=\r\n");
  EXPECT_EQ(ini.ReadInt64(L"big", 0), 9007199254740993LL);
  EXPECT_EQ(ini.ReadString(L"dir", L""), L"D:\\录音");
  EXPECT_TRUE(ini.GetLastErrorText().empty());
}

TEST_F(IniFile, AWriteThatFailsSaysSo) {
  CFileIni ini;
  ini.SetSection(L"OUTPUT");
  EXPECT_FALSE(ini.WriteInt(L"k", 1));  // no file set
  EXPECT_FALSE(ini.GetLastErrorText().empty());

  ini.SetFile(WPath("settings.ini").c_str());
  // A line break inside the value would split the entry over two lines, so the write is refused.
  // The next successful write must clear the error text again.
  EXPECT_FALSE(ini.WriteString(L"k", L"two\r\nlines"));
  EXPECT_FALSE(ini.GetLastErrorText().empty());
  EXPECT_TRUE(ini.WriteString(L"k", L"one line"));
  EXPECT_TRUE(ini.GetLastErrorText().empty());

  // A folder stands where the file should be, so the write has nothing it can open as a settings
  // file.
  std::filesystem::create_directories(Path("folder.ini"));
  ini.SetFile(WPath("folder.ini").c_str());
  EXPECT_FALSE(ini.WriteInt(L"k", 1));
  EXPECT_FALSE(ini.GetLastErrorText().empty());
}

TEST_F(IniFile, ListsSplitOnTheSeparatorAndTrimEachItem) {
  CFileIni& ini = Over(L"abc= a , b ,c\r\ntrailing=a,b,\r\nempty=\r\none=solo\r\nwide=甲||乙\r\n");
  EXPECT_EQ(ini.ReadList(L"abc", L","), (std::vector<std::wstring>{L"a", L"b", L"c"}));
  // A separator at the end yields one more, empty item, whereas an empty or missing value yields
  // no items at all.
  EXPECT_EQ(ini.ReadList(L"trailing", L","), (std::vector<std::wstring>{L"a", L"b", L""}));
  EXPECT_TRUE(ini.ReadList(L"empty", L",").empty());
  EXPECT_TRUE(ini.ReadList(L"missing", L",").empty());
  EXPECT_EQ(ini.ReadList(L"one", L","), (std::vector<std::wstring>{L"solo"}));
  EXPECT_EQ(ini.ReadList(L"wide", L"||"), (std::vector<std::wstring>{L"甲", L"乙"}));

  struct SplitCase {
    const wchar_t* source;
    const wchar_t* delimiter;
    std::vector<std::wstring> pieces;
  } cases[] = {
      {L"a,,b", L",", {L"a", L"", L"b"}}, {L",a", L",", {L"", L"a"}}, {L"", L",", {L""}},
      {L"\t a \r\n", L",", {L"a"}},       {L"a,b", L"", {L"a,b"}},
  };
  // Unlike ReadList, SplitString turns an empty source into one empty piece. An empty delimiter
  // leaves the text whole.
  for (const SplitCase& c : cases) {
    EXPECT_EQ(SplitString(c.source, c.delimiter), c.pieces) << c.source;
  }
  EXPECT_EQ(TrimWhitespace(L"\t x y \r\n"), L"x y");
}

TEST_F(IniFile, ChineseSettingsRoundTripThroughTheFile) {
  CFileIni writer;
  writer.SetFile(WPath("round.ini").c_str());
  writer.SetSection(L"输出");
  ASSERT_TRUE(writer.WriteString(L"目录", L"C:\\用户\\桌面\\Velmora电脑录音软件"));
  ASSERT_TRUE(writer.WriteDouble(L"音量", 0.75));

  // A second object does the reading, so the values must come from the file and not from anything
  // the writer kept.
  CFileIni reader;
  reader.SetFile(WPath("round.ini").c_str());
  reader.SetSection(L"输出");
  EXPECT_EQ(reader.ReadString(L"目录", L""), L"C:\\用户\\桌面\\Velmora电脑录音软件");
  EXPECT_EQ(reader.ReadDouble(L"音量", 0), 0.75);
  EXPECT_EQ(ReadText(Path("round.ini")), L"[输出]\r\n目录=C:\\用户\\桌面\\Velmora电脑录音软件\r\n音量=0.750000\r\n");
}

}  // namespace
