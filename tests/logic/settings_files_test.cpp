// The three settings files: defaults for missing or damaged files, the
// UTF-16LE bytes of each save with its keys in their fixed order, and
// round trips of every field.
#include <gtest/gtest.h>

#include <cstdio>

#include "base/PathHelpers.h"
#include "support/logic/data_files.h"
#include "logic/DataFiles.h"
#include "logic/FileMoreSetting.h"
#include "logic/FileOtptionTimertask.h"
#include "logic/FileOutputArgument.h"

namespace {

// Builds the text a save should give for the [OUTPUT] section. Just the device, format, folder and
// quality can vary; the rest are fixed at their default values, so this fits records that leave
// those fields alone. Quality is passed as text because the file holds it with six decimals, so
// 320 is expected as 320.000000.
std::wstring OutputSection(const CArgOutput& a, const std::wstring& quality = L"320.000000") {
  return L"[OUTPUT]\r\n"
         L"output_device=" +
         std::to_wstring(a.output_device) +
         L"\r\n"
         L"output_format=" +
         std::to_wstring(a.output_format) +
         L"\r\n"
         L"output_speaker_name=__device_out_default\r\n"
         L"output_speaker_id=\r\n"
         L"output_speaker_volume=1.000000\r\n"
         L"output_mic_name=__device_in_default\r\n"
         L"output_mic_id=\r\n"
         L"output_mic_volume=1.000000\r\n"
         L"output_dir=" +
         a.output_dir +
         L"\r\n"
         L"output_open_split=0\r\n"
         L"output_split_time=60000\r\n"
         L"output_samplerate=44100\r\n"
         L"output_channel=2\r\n"
         L"output_quality=" +
         quality +
         L"\r\n"
         L"output_id3_title=\r\n"
         L"output_id3_artist=\r\n"
         L"output_id3_date=\r\n"
         L"output_id3_album=\r\n"
         L"output_id3_genre=\r\n";
}

class SettingsFilesTest : public ::testing::Test {
 protected:
  // The folder has to exist before a test writes a file into it. Results of the removals are
  // ignored, since a file that isn't there is already the wanted state; without them one test's
  // saved values would be loaded by the next.
  void SetUp() override {
    ASSERT_TRUE(EnsureDataFolder());
    for (const std::wstring& p : {GetOutputIniPath(), GetMoreIniPath(), GetTimerIniPath()})
      std::remove(WStringToUtf8Ret(p).c_str());
  }
};

TEST_F(SettingsFilesTest, MissingOutputFileGivesDefaultsAndAFullSaveInKeyOrder) {
  // A fresh record supplies the expected output_dir, so the full path isn't hard-coded; the test
  // pins just the folder name inside it.
  CArgOutput defaults;
  {
    // Constructing with true binds the record to its file and loads it. There is no explicit Write
    // here: the save comes when the object is destroyed, so the inner block must close before the
    // saved text is read.
    CFileOutputArgument file(true);
    EXPECT_EQ(ReadFileBytes(GetOutputIniPath()), std::string("\xFF\xFE", 2));  // created empty
    const CArgOutput& a = file.m_arg;
    EXPECT_EQ(a.output_device, 2);
    EXPECT_EQ(a.output_format, 0);
    EXPECT_EQ(a.output_dir, defaults.output_dir);
    EXPECT_NE(a.output_dir.find(L"Velmora电脑录音软件"), std::wstring::npos);
    EXPECT_EQ(a.output_samplerate, 44100);
    EXPECT_DOUBLE_EQ(a.output_quality, 320.0);
  }
  // Comparing the whole text makes a moved, missing or extra key fail, and a changed line ending
  // too.
  EXPECT_EQ(ReadUtf16File(GetOutputIniPath()), OutputSection(defaults));
}

TEST_F(SettingsFilesTest, StoredValuesReadBackAndSaveAsTheFormatWants) {
  // This file holds only some of the keys, and no output_device, so the load has to mix stored
  // values with defaults and the save has to add the missing keys.
  WriteUtf16File(GetOutputIniPath(),
                 L"[OUTPUT]\r\noutput_format=3\r\noutput_open_split=5\r\noutput_quality=128.3\r\noutput_dir=\r\n"
                 L"output_id3_title=标题 one\r\n");
  CArgOutput defaults;
  {
    CFileOutputArgument file(true);
    EXPECT_EQ(file.m_arg.output_format, 3);
    // A positive number other than 1 counts as on, and is saved back as 1.
    EXPECT_TRUE(file.m_arg.output_open_split);
    // The value passes through a float: 128.3f is about 128.300003, which is what the save prints
    // below. Comparing with the double 128.3 would fail.
    EXPECT_EQ(file.m_arg.output_quality, static_cast<double>(128.3f));
    EXPECT_EQ(file.m_arg.output_dir, defaults.output_dir);  // empty keeps the default
    EXPECT_EQ(file.m_arg.output_id3_title, L"标题 one");
  }
  std::wstring text = ReadUtf16File(GetOutputIniPath());
  // Keys already in the file are updated where they stand; the rest follow.
  std::wstring head =
      L"[OUTPUT]\r\noutput_format=3\r\noutput_open_split=1\r\noutput_quality=128.300003\r\n"
      L"output_dir=" +
      defaults.output_dir + L"\r\noutput_id3_title=标题 one\r\n";
  // Only the start is compared exactly. The added keys come after it, and the two checks below
  // look for the first and last keys of the full order.
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_NE(text.find(L"\r\noutput_device=2\r\n"), std::wstring::npos);
  EXPECT_NE(text.find(L"\r\noutput_id3_genre=\r\n"), std::wstring::npos);

  // A negative number reads as off, so the flag is not a plain non-zero test.
  WriteUtf16File(GetOutputIniPath(), L"[OUTPUT]\r\noutput_open_split=-1\r\n");
  CFileOutputArgument again(true);
  EXPECT_FALSE(again.m_arg.output_open_split);
}

TEST_F(SettingsFilesTest, EveryOutputFieldSurvivesASaveAndALoad) {
  {
    // Each value set here differs from its default, so a key that is dropped on save or load can't
    // pass by falling back.
    CFileOutputArgument file(true);
    CArgOutput& a = file.m_arg;
    a.output_device = 1;
    a.output_format = 9;
    a.output_speaker_name = L"扬声器 (loopback)";
    a.output_speaker_id = L"alsa_output.pci.analog-stereo";
    a.output_speaker_volume = 0.5;
    // The equals sign inside the value must survive, so a line may be split only at its first one.
    a.output_mic_name = L"Mic=1";
    a.output_mic_id = L"alsa_input";
    a.output_mic_volume = 0.25;
    a.output_dir = L"/home/u/录音";
    a.output_open_split = true;
    a.output_split_time = 120000;
    a.output_samplerate = 48000;
    a.output_channel = 1;
    // 0.6 has no exact float form, so the reload is compared with 0.6f widened to double; 0.5 and
    // 0.25 are exact and need no such care.
    a.output_quality = 0.6;
    a.output_id3_title = L"t";
    a.output_id3_artist = L"a";
    a.output_id3_date = L"2026";
    a.output_id3_album = L"al";
    a.output_id3_genre = L"g";
    // This field has no key in the file, so it comes back empty after the reload.
    a.output_file = L"/not/stored.mp3";
  }
  CFileOutputArgument file(true);
  const CArgOutput& a = file.m_arg;
  EXPECT_EQ(a.output_device, 1);
  EXPECT_EQ(a.output_format, 9);
  EXPECT_EQ(a.output_speaker_name, L"扬声器 (loopback)");
  EXPECT_EQ(a.output_speaker_id, L"alsa_output.pci.analog-stereo");
  EXPECT_DOUBLE_EQ(a.output_speaker_volume, 0.5);
  EXPECT_EQ(a.output_mic_name, L"Mic=1");
  EXPECT_EQ(a.output_mic_id, L"alsa_input");
  EXPECT_DOUBLE_EQ(a.output_mic_volume, 0.25);
  EXPECT_EQ(a.output_dir, L"/home/u/录音");
  EXPECT_TRUE(a.output_open_split);
  EXPECT_EQ(a.output_split_time, 120000);
  EXPECT_EQ(a.output_samplerate, 48000);
  EXPECT_EQ(a.output_channel, 1);
  EXPECT_EQ(a.output_quality, static_cast<double>(0.6f));
  EXPECT_EQ(a.output_id3_title, L"t");
  EXPECT_EQ(a.output_id3_artist, L"a");
  EXPECT_EQ(a.output_id3_date, L"2026");
  EXPECT_EQ(a.output_id3_album, L"al");
  EXPECT_EQ(a.output_id3_genre, L"g");
  EXPECT_EQ(a.output_file, L"");
}

TEST_F(SettingsFilesTest, DamagedOutputFileReadsAsDefaultsAndIsSetAsideOnSave) {
  // The bytes have no byte-order mark. The readable output_format=3 must not be picked up either:
  // the load below gives 0.
  WriteFileBytes(GetOutputIniPath(), "output_format=3\n\xC3\x28 not utf-16");
  {
    CFileOutputArgument file(true);
    EXPECT_EQ(file.m_arg.output_format, 0);
    // 2 is neither the default 0 nor the 3 in the damaged text, so reading it back proves that the
    // new save was used.
    file.m_arg.output_format = 2;
  }
  EXPECT_EQ(ReadFileBytes(GetOutputIniPath() + L".damaged"), "output_format=3\n\xC3\x28 not utf-16");
  CFileOutputArgument file(true);
  EXPECT_EQ(file.m_arg.output_format, 2);
}

TEST_F(SettingsFilesTest, MoreSettingsDefaultsReadsAndBytes) {
  {
    CFileMoreSetting more;
    EXPECT_EQ(more.common_showflow_desktop, 1);
    EXPECT_EQ(more.common_showflow_recording, 1);
    EXPECT_EQ(more.common_show_closetip, 1);
    EXPECT_EQ(more.common_close_hide, 0);
    EXPECT_EQ(more.common_auto_open, 0);
    ASSERT_EQ(more.hotkeys.size(), 4u);
    // Position and id agree, and the keys run from 0x70 to 0x73, which are the 112 to 115 in the
    // saved text below.
    for (int id = 0; id < 4; ++id) {
      EXPECT_EQ(more.hotkeys[id].id, id);
      EXPECT_EQ(more.hotkeys[id].vk, 0x70 + id);
      EXPECT_EQ(more.hotkeys[id].mod, 2);
    }
  }
  EXPECT_EQ(ReadUtf16File(GetMoreIniPath()),
            L"[Common]\r\ncommon_showflow_desktop=1\r\ncommon_showflow_recording=1\r\ncommon_show_closetip=1\r\n"
            L"common_close_hide=0\r\ncommon_auto_open=0\r\n"
            L"[HotKey]\r\nhotkey_openmain_key=112\r\nhotkey_openmain_mod=2\r\nhotkey_startend_key=113\r\n"
            L"hotkey_startend_mod=2\r\nhotkey_paused_key=114\r\nhotkey_paused_mod=2\r\nhotkey_showflow_key=115\r\n"
            L"hotkey_showflow_mod=2\r\n");

  // Keys are given out of their usual order and some are left out. The paused hotkey is entry 2
  // and openmain is entry 0. 65601 is 65536 + 65, so its low 16 bits are 65.
  WriteUtf16File(GetMoreIniPath(),
                 L"[Common]\r\ncommon_close_hide=2\r\ncommon_showflow_desktop=0\r\n"
                 L"[HotKey]\r\nhotkey_paused_key=65\r\nhotkey_paused_mod=6\r\n"
                 L"hotkey_openmain_key=65601\r\n");
  {
    CFileMoreSetting more;
    // A stored 2 is brought down to 1 on load.
    EXPECT_EQ(more.common_close_hide, 1);
    EXPECT_EQ(more.common_showflow_desktop, 0);
    EXPECT_EQ(more.hotkeys[2].vk, 65);
    EXPECT_EQ(more.hotkeys[2].mod, 6);
    EXPECT_EQ(more.hotkeys[0].vk, 65);  // 65601 keeps its low 16 bits
  }
  // The save writes the values as loaded, so 2 and 65601 are replaced in the file by 1 and 65.
  std::wstring text = ReadUtf16File(GetMoreIniPath());
  EXPECT_NE(text.find(L"common_close_hide=1\r\n"), std::wstring::npos);
  EXPECT_NE(text.find(L"hotkey_openmain_key=65\r\n"), std::wstring::npos);
}

TEST_F(SettingsFilesTest, TimerDefaultsKeepTheirOwnFileApartFromTheLiveOne) {
  {
    // Both objects are alive together and both save as the block ends. Formats 3 and 1 differ from
    // each other and from the default, so a record saved to the other's file would show.
    CFileOutputArgument live(true);
    CFileOtptionTimertask timer;
    EXPECT_EQ(timer.option_everyday, 0);
    EXPECT_EQ(timer.m_arg.output_format, 0);
    timer.option_everyday = 1;
    timer.m_arg.output_format = 3;
    live.m_arg.output_format = 1;
  }
  CArgOutput expected;
  expected.output_format = 3;
  // The timer file puts its own [OPTION] section before a full [OUTPUT] section in the same layout
  // as the live file.
  EXPECT_EQ(ReadUtf16File(GetTimerIniPath()), L"[OPTION]\r\noption_everyday=1\r\n" + OutputSection(expected));
  CFileOtptionTimertask timer;
  CFileOutputArgument live(true);
  EXPECT_EQ(timer.option_everyday, 1);
  EXPECT_EQ(timer.m_arg.output_format, 3);
  EXPECT_EQ(live.m_arg.output_format, 1);
}

TEST_F(SettingsFilesTest, AnUnboundRecordWritesNothing) {
  // With false the record has no file: Write reports failure, while Read still succeeds, and
  // neither call creates the live settings file.
  CFileOutputArgument file(false);
  EXPECT_FALSE(file.Write());
  EXPECT_TRUE(file.Read());
  EXPECT_FALSE(FileExists(GetOutputIniPath()));
}

}  // namespace
