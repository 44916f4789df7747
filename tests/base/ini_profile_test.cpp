// The profile functions over our INI engine: bytes on disk, name matching,
// value trimming, where new keys and sections go, deletes, and files in the
// Windows program's format.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/IniEngine.h"
#include "ini_test_files.h"

namespace {

using ini_test::IniFolder;
using ini_test::ReadBytes;
using ini_test::ReadText;
using ini_test::Utf16File;
using ini_test::WriteBytes;

// Drives the profile functions directly against files on disk, checking both the values read back
// and the exact text or bytes left behind. Most tests seed a file with WriteBytes, change it
// through WritePrivateProfileStringW, then look values up with Get and compare the whole file, so
// damage to neighbouring lines shows as well. Get also checks that the returned count equals the
// string length, which suits single values but not the NUL-separated name lists; those are read
// with direct calls. The default "<default>" tells an absent key from an empty value.
std::wstring Get(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                 const wchar_t* fallback = L"<default>") {
  wchar_t buffer[260] = {};
  DWORD n = GetPrivateProfileStringW(section, key, fallback, buffer, 260, file.c_str());
  EXPECT_EQ(n, std::wcslen(buffer));
  return buffer;
}

class IniProfile : public IniFolder {};

TEST_F(IniProfile, ChineseValueIsWrittenAsExactUtf16LeBytes) {
  const std::wstring file = WPath("exact.ini");
  ASSERT_TRUE(base::IniCreateEmptyFile(file));
  EXPECT_EQ(ReadBytes(file), std::string("\xFF\xFE", 2));

  ASSERT_EQ(WritePrivateProfileStringW(L"录音", L"目录", L"D:/声音🎵", file.c_str()), 1);
  // Each 16-bit unit is stored low byte first, so 录 (U+5F55) appears as 55 5F. The last character
  // lies beyond 16 bits: 0x1F3B5 - 0x10000 = 0xF3B5, whose upper bits give D83C and lower ten bits
  // DFB5.
  const unsigned char expected[] = {0xFF, 0xFE,                                                  // mark
                                    0x5B, 0x00, 0x55, 0x5F, 0xF3, 0x97, 0x5D, 0x00,              // [录音]
                                    0x0D, 0x00, 0x0A, 0x00,                                      // CR LF
                                    0xEE, 0x76, 0x55, 0x5F, 0x3D, 0x00,                          // 目录=
                                    0x44, 0x00, 0x3A, 0x00, 0x2F, 0x00, 0xF0, 0x58, 0xF3, 0x97,  // D:/声音
                                    0x3C, 0xD8, 0xB5, 0xDF,                                      // U+1F3B5 as a pair
                                    0x0D, 0x00, 0x0A, 0x00};
  // The size is passed along because the text contains zero bytes, at which a plain C string would
  // end.
  EXPECT_EQ(ReadBytes(file), std::string(reinterpret_cast<const char*>(expected), sizeof expected));
  EXPECT_EQ(Get(file, L"录音", L"目录"), L"D:/声音🎵");
}

TEST_F(IniProfile, CreatingAnEmptyFileLeavesAnExistingOneAlone) {
  const std::wstring file = WPath("kept.ini");
  WriteBytes(file, Utf16File(L"[A]\r\nk=1\r\n"));
  // An existing file counts as success, so callers can run this before use without checking first.
  ASSERT_TRUE(base::IniCreateEmptyFile(file));
  EXPECT_EQ(ReadText(file), L"[A]\r\nk=1\r\n");
}

struct NameCase {
  const wchar_t* writeSection;
  const wchar_t* writeKey;
  const wchar_t* readSection;
  const wchar_t* readKey;
};

// The rows share one file, and the spelling of the first write stays: the final text has one line
// per row, still under the original names, although each was updated through the other spelling.
TEST_F(IniProfile, SectionAndKeyNamesMatchWithoutCase) {
  const NameCase cases[] = {
      {L"OUTPUT", L"output_dir", L"output", L"OUTPUT_DIR"},
      {L"Common", L"Common_Auto_Open", L"cOMMON", L"common_auto_open"},
      {L"Ёлка", L"ΚΛΕΙΔΙ", L"ёлка", L"κλειδι"},  // case beyond ASCII
      {L"录音", L"Key录", L"录音", L"KEY录"},
  };
  const std::wstring file = WPath("case.ini");
  int n = 0;
  for (const NameCase& c : cases) {
    // A different value per row (v0, v1, ...) shows that the read found this row's key and not an
    // earlier one.
    std::wstring value = L"v" + std::to_wstring(n++);
    ASSERT_EQ(WritePrivateProfileStringW(c.writeSection, c.writeKey, value.c_str(), file.c_str()), 1);
    EXPECT_EQ(Get(file, c.readSection, c.readKey), value) << c.readSection << L"/" << c.readKey;
    // Writing under the other spelling updates the same line.
    ASSERT_EQ(WritePrivateProfileStringW(c.readSection, c.readKey, L"again", file.c_str()), 1);
    EXPECT_EQ(Get(file, c.writeSection, c.writeKey), L"again");
  }
  EXPECT_EQ(ReadText(file),
            L"[OUTPUT]\r\noutput_dir=again\r\n[Common]\r\nCommon_Auto_Open=again\r\n"
            L"[Ёлка]\r\nΚΛΕΙΔΙ=again\r\n[录音]\r\nKey录=again\r\n");
}

struct ValueCase {
  const wchar_t* line;
  const wchar_t* expected;
};

// The value starts after the first equals sign, so a=b survives. Outer blanks go first, then one
// matching pair of quotes; blanks inside the quotes stay. A lone quote or two different ones are
// no pair and remain part of the value.
TEST_F(IniProfile, ValuesAreTrimmedAndLoseOnePairOfQuotes) {
  const ValueCase cases[] = {
      {L"k = v ", L"v"},
      {L"  k\t=\tv w\t", L"v w"},
      {L"k=\"quoted\"", L"quoted"},
      {L"k='single'", L"single"},
      {L"k=\" keeps inner blanks \"", L" keeps inner blanks "},
      {L"k=\"mixed'", L"\"mixed'"},
      {L"k=\"", L"\""},
      {L"k=\"\"", L""},
      {L"k=a=b", L"a=b"},
      {L"k=\u3000全角\u3000", L"\u3000全角\u3000"},  // only ASCII blanks are trimmed
      {L"k=C:\\录音\\", L"C:\\录音\\"},
  };
  const std::wstring file = WPath("values.ini");
  for (const ValueCase& c : cases) {
    // The file is replaced for each row, so the key k has just one candidate line.
    WriteBytes(file, Utf16File(std::wstring(L"[s]\r\n") + c.line + L"\r\n"));
    EXPECT_EQ(Get(file, L"s", L"k"), c.expected) << c.line;
    EXPECT_EQ(Get(file, L" s ", L" k "), c.expected) << "names are trimmed too: " << c.line;
  }
}

TEST_F(IniProfile, NewKeysGoAtTheEndOfTheirSectionAndNewSectionsAtTheEnd) {
  const std::wstring file = WPath("positions.ini");
  WriteBytes(file, Utf16File(L"; top\r\n[A]\r\na1=1\r\n; note\r\na2=2\r\n\r\n[B]\r\nb1=1\r\n"));
  // The section is found as [A] despite the case, and the key lands after a2 but before the blank
  // line, which keeps separating [A] from [B].
  ASSERT_EQ(WritePrivateProfileStringW(L"a", L"a3", L"3", file.c_str()), 1);
  ASSERT_EQ(WritePrivateProfileStringW(L"C", L"c1", L"x", file.c_str()), 1);
  // Matches the existing a1, so its value changes in place and the old spelling of the key stays.
  ASSERT_EQ(WritePrivateProfileStringW(L"A", L"A1", L"one", file.c_str()), 1);
  // [C] already follows [B] at this point, so b2 has to be inserted in the middle of the file and
  // not appended.
  ASSERT_EQ(WritePrivateProfileStringW(L"B", L"b2", L"2", file.c_str()), 1);
  EXPECT_EQ(ReadText(file),
            L"; top\r\n[A]\r\na1=one\r\n; note\r\na2=2\r\na3=3\r\n\r\n"
            L"[B]\r\nb1=1\r\nb2=2\r\n[C]\r\nc1=x\r\n");
}

TEST_F(IniProfile, NullValueDeletesTheKeyAndNullKeyTheSection) {
  const std::wstring file = WPath("delete.ini");
  WriteBytes(file, Utf16File(L"[A]\r\na1=1\r\na2=2\r\n[B]\r\n; b's note\r\nb1=1\r\n[C]\r\nc1=1\r\n"));
  ASSERT_EQ(WritePrivateProfileStringW(L"A", L"A1", nullptr, file.c_str()), 1);
  // A null key removes the section's header, its keys and also the comment inside it, while [C]
  // behind it stays untouched.
  ASSERT_EQ(WritePrivateProfileStringW(L"b", nullptr, nullptr, file.c_str()), 1);
  EXPECT_EQ(ReadText(file), L"[A]\r\na2=2\r\n[C]\r\nc1=1\r\n");
  EXPECT_EQ(Get(file, L"A", L"a1"), L"<default>");
  EXPECT_EQ(Get(file, L"B", L"b1"), L"<default>");

  // Deleting what is not there succeeds and creates no file.
  const std::wstring missing = WPath("missing.ini");
  EXPECT_EQ(WritePrivateProfileStringW(L"A", L"k", nullptr, missing.c_str()), 1);
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(IniProfile, ReadsCutToTheBufferAndListNames) {
  const std::wstring file = WPath("lists.ini");
  const std::wstring longValue(300, L'长');
  ASSERT_EQ(WritePrivateProfileStringW(L"S", L"long", longValue.c_str(), file.c_str()), 1);
  ASSERT_EQ(WritePrivateProfileStringW(L"S", L"k2", L"v", file.c_str()), 1);
  ASSERT_EQ(WritePrivateProfileStringW(L"T", L"k", L"v", file.c_str()), 1);

  wchar_t buffer[260];
  // The count leaves out the closing NUL, so a buffer of 260 holds 259 of the 300 characters.
  EXPECT_EQ(GetPrivateProfileStringW(L"S", L"long", L"", buffer, 260, file.c_str()), 259u);
  EXPECT_EQ(std::wstring(buffer), longValue.substr(0, 259));

  wchar_t names[32];
  // A null key lists the key names of the section, a NUL after each. The count includes those but
  // not the extra NUL that ends the list: 4 + 1 + 2 + 1 = 8, and names[8] is that last NUL.
  DWORD n = GetPrivateProfileStringW(L"s", nullptr, L"", names, 32, file.c_str());
  EXPECT_EQ(std::wstring(names, n), std::wstring(L"long\0k2\0", 8));
  EXPECT_EQ(names[n], L'\0');
  // With a null section the section names are listed instead, in file order.
  n = GetPrivateProfileStringW(nullptr, nullptr, L"", names, 32, file.c_str());
  EXPECT_EQ(std::wstring(names, n), std::wstring(L"S\0T\0", 4));
  // Room for four characters leaves two for text, as two NULs must close the list: "lo" is kept
  // and the count is 2, the size minus two.
  n = GetPrivateProfileStringW(L"S", nullptr, L"", names, 4, file.c_str());
  EXPECT_EQ(n, 2u);  // a list that does not fit ends with two NULs
  EXPECT_EQ(names[2], L'\0');
  EXPECT_EQ(names[3], L'\0');

  // A missing key gives the default without its trailing blanks.
  EXPECT_EQ(Get(file, L"S", L"none", L"fallback  "), L"fallback");
  // A null default acts as an empty string.
  EXPECT_EQ(Get(file, L"none", L"k", nullptr), L"");
}

TEST_F(IniProfile, IntegersReadLikeTheWindowsFunction) {
  const std::wstring file = WPath("ints.ini");
  WriteBytes(file, Utf16File(L"[n]\r\na=42\r\nb=-7\r\nc=12abc\r\nd=abc\r\ne=\r\nf= \"9\" \r\n"));
  // The function returns an unsigned number; the cast brings a stored -7 back as a negative int.
  EXPECT_EQ(static_cast<int>(GetPrivateProfileIntW(L"n", L"a", 5, file.c_str())), 42);
  EXPECT_EQ(static_cast<int>(GetPrivateProfileIntW(L"n", L"b", 5, file.c_str())), -7);
  // Leading digits are enough here, so 12abc gives 12, where CFileIni::ReadInt would give its
  // default.
  EXPECT_EQ(static_cast<int>(GetPrivateProfileIntW(L"n", L"c", 5, file.c_str())), 12);
  // Text without digits gives 0 and not the default; the default is for a missing key or, as for
  // e, an empty value.
  EXPECT_EQ(static_cast<int>(GetPrivateProfileIntW(L"n", L"d", 5, file.c_str())), 0);
  EXPECT_EQ(static_cast<int>(GetPrivateProfileIntW(L"n", L"e", 5, file.c_str())), 5);
  EXPECT_EQ(static_cast<int>(GetPrivateProfileIntW(L"n", L"f", 5, file.c_str())), 9);
  EXPECT_EQ(static_cast<int>(GetPrivateProfileIntW(L"n", L"missing", 5, file.c_str())), 5);
}

// The rows would be read back as something else: the first value would open a section [B] with
// x=2, a=b would become key a, [B] a header and ;k a comment, and A]x would close its header
// early.
TEST_F(IniProfile, WritesThatWouldBreakTheLinesAreRefused) {
  const std::wstring file = WPath("refused.ini");
  WriteBytes(file, Utf16File(L"[A]\r\nk=1\r\n"));
  struct Refused {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* value;
  } cases[] = {
      {L"A", L"k", L"1\r\n[B]\r\nx=2"},
      {L"A", L"k", L"line\nbreak"},
      {L"A", L"a=b", L"1"},
      {L"A", L"[B]", L"1"},
      {L"A", L";k", L"1"},
      {L"A", L"", L"1"},
      {L"A]x", L"k", L"1"},
      {L"", L"k", L"1"},
  };
  for (const Refused& c : cases) {
    EXPECT_EQ(WritePrivateProfileStringW(c.section, c.key, c.value, file.c_str()), 0) << c.section << L"/" << c.key;
    EXPECT_FALSE(base::IniLastErrorText().empty());
  }
  // Compared after the whole loop: a refused write must leave the file as it was, without even a
  // partial change.
  EXPECT_EQ(ReadText(file), L"[A]\r\nk=1\r\n");
  // The same section and key with a harmless value goes through and clears the error text left by
  // the refusals.
  ASSERT_EQ(WritePrivateProfileStringW(L"A", L"k", L"2", file.c_str()), 1);
  EXPECT_TRUE(base::IniLastErrorText().empty());
}

TEST_F(IniProfile, FileFromTheWindowsProgramReadsBackTheSame) {
  const std::wstring file = WPath("config-timer-tasks.ini");
  const std::string windowsBytes = ini_test::Fixture("windows-config-timer-tasks.ini");
  // Stops the test here when the fixture is empty, since the comparisons below would then say
  // nothing useful.
  ASSERT_FALSE(windowsBytes.empty());
  WriteBytes(file, windowsBytes);

  // The order matters: the keys are later written to a new file in this sequence, and that file
  // must equal the fixture byte for byte.
  const std::pair<const wchar_t*, const wchar_t*> output[] = {
      {L"output_device", L"2"},
      {L"output_format", L"3"},
      {L"output_speaker_name", L"扬声器 (Realtek(R) Audio) (loopback)"},
      {L"output_speaker_id", L"{0.0.0.00000000}.{5d3f1c2a-7b8e-4f10-9a6d-2c4e8b1f0a37}"},
      {L"output_speaker_volume", L"1.000000"},
      {L"output_mic_name", L"__device_in_default"},
      {L"output_mic_id", L""},
      {L"output_mic_volume", L"0.800000"},
      {L"output_dir", L"C:\\Users\\张伟\\Desktop\\Velmora电脑录音软件"},
      {L"output_open_split", L"1"},
      {L"output_split_time", L"600000"},
      {L"output_samplerate", L"48000"},
      {L"output_channel", L"2"},
      {L"output_quality", L"128.300003"},
      {L"output_id3_title", L"晨会录音 🎵"},
      {L"output_id3_artist", L"张伟"},
      {L"output_id3_date", L"2026"},
      {L"output_id3_album", L""},
      {L"output_id3_genre", L"Speech"},
  };
  EXPECT_EQ(Get(file, L"OPTION", L"option_everyday"), L"1");
  // Rows with an empty value must read as "" and not as "<default>", which shows that the key is
  // there.
  for (const auto& [key, value] : output) EXPECT_EQ(Get(file, L"OUTPUT", key), value) << key;

  // The reverse: the same writes here give the Windows program's bytes.
  const std::wstring ours = WPath("ours.ini");
  // Writes the mark first; OPTION is then written before OUTPUT, so the sections also come out in
  // the fixture's order.
  ASSERT_TRUE(base::IniCreateEmptyFile(ours));
  ASSERT_EQ(WritePrivateProfileStringW(L"OPTION", L"option_everyday", L"1", ours.c_str()), 1);
  for (const auto& [key, value] : output) {
    ASSERT_EQ(WritePrivateProfileStringW(L"OUTPUT", key, value, ours.c_str()), 1);
  }
  EXPECT_EQ(ReadBytes(ours), windowsBytes);

  // Rewriting every key in place changes no byte.
  for (const auto& [key, value] : output) {
    ASSERT_EQ(WritePrivateProfileStringW(L"OUTPUT", key, value, file.c_str()), 1);
  }
  EXPECT_EQ(ReadBytes(file), windowsBytes);
}

TEST_F(IniProfile, HandEditedFileKeepsItsOtherLinesWhenWritten) {
  const std::wstring file = WPath("config-more.ini");
  WriteBytes(file, ini_test::Fixture("windows-hand-edited.ini"));
  EXPECT_EQ(Get(file, L"Common", L"common_showflow_desktop"), L"0");
  EXPECT_EQ(Get(file, L"common", L"common_close_hide"), L"1");
  EXPECT_EQ(Get(file, L"Common", L"common_auto_open"), L"0");
  // The quotes in the file protect the blanks around the path, so they come back with the value,
  // and the section is found although it is written in lower case.
  EXPECT_EQ(Get(file, L"History", L"NAME"), L"  D:\\录音\\会议.mp3  ");

  ASSERT_EQ(WritePrivateProfileStringW(L"Common", L"common_auto_open", L"1", file.c_str()), 1);
  // A key the file does not have yet: it joins the end of its section, ahead of the blank line
  // before [history].
  ASSERT_EQ(WritePrivateProfileStringW(L"HotKey", L"hotkey_startend_key", L"113", file.c_str()), 1);
  // Lines that were not written keep their odd spacing, tab, quotes and letter case; a writer that
  // rebuilt the file from parsed names and values would lose them.
  EXPECT_EQ(ReadText(file),
            L"; settings kept by hand\r\n\r\n[Common]\r\ncommon_showflow_desktop = 0 \r\n"
            L"  Common_Close_Hide=\t\"1\"\r\ncommon_auto_open=1\r\n\r\n[HotKey]\r\n"
            L"hotkey_openmain_key=112\r\nhotkey_openmain_mod=2\r\nhotkey_startend_key=113\r\n\r\n"
            L"[history]\r\nname=\"  D:\\录音\\会议.mp3  \"\r\n");
}

TEST_F(IniProfile, ConcurrentWritersLoseNoKey) {
  const std::wstring file = WPath("threads.ini");
  // Both threads change one file but different sections, so neither overwrites the other's keys on
  // purpose. A key can go missing only if one write saves a state of the file that lacks the
  // other's latest change.
  auto writer = [&file](const wchar_t* section) {
    for (int i = 0; i < 50; ++i) {
      std::wstring key = L"k" + std::to_wstring(i);
      EXPECT_EQ(WritePrivateProfileStringW(section, key.c_str(), key.c_str(), file.c_str()), 1);
    }
  };
  std::thread a(writer, L"A");
  std::thread b(writer, L"B");
  // Reading starts after both threads have ended, so the 2 * 50 keys must be present by then.
  a.join();
  b.join();
  for (const wchar_t* section : {L"A", L"B"}) {
    for (int i = 0; i < 50; ++i) {
      std::wstring key = L"k" + std::to_wstring(i);
      EXPECT_EQ(Get(file, section, key.c_str()), key);
    }
  }
}

}  // namespace
