// The program in-process, its output folder removed under a recording: the
// tip at the recording's end shows, among its lines, where the recording
// is now (put back under its name), read from the tip's own text controls.
// Its data folder full: the recording's start says, once, that it is not
// protected against a kill, and the recording goes on.
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "base/CodePage.h"
#include "controls/SDlgTip.h"
#include "logic/RecordFileStore.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/pulse_tools_helper.h"
// Last: Xlib's macros would rename the program's names.
#include "modal_script.h"

namespace {

namespace fs = std::filesystem;
using namespace ORIEL;

class RecordingTipLines : public AppTest {};

TEST_F(RecordingTipLines, AnOutputFolderRemovedTheTipShowsWhereTheRecordingIs) {
  RecordInto("removed");
  const std::string folder = WideToUtf8(Bll().GetOutput().output_dir);
  fs::create_directories(folder);
  Bll().GetOutput().output_format = 1;  // wav
  audio_test::TonePlayer tone("speakers", 440, 0.5);
  ASSERT_TRUE(tone.Started());
  ASSERT_TRUE(KeptSystemSoundHeard()) << "the tone never reached the kept system sound";
  Click(L"btn_start");
  ASSERT_TRUE(pumpUntil([&] { return Recording(); }, 10000));
  ASSERT_TRUE(pumpUntil([&] { return OutputFiles(".wav").size() == 1; }, 10000));
  const std::string file = OutputFiles(".wav").front();
  pumpFor(2000);

  std::vector<std::wstring> lines;
  ModalScript script({[&] {
    SDlgTip* tip = TopDialog<SDlgTip>();
    if (!tip || !Shown(*tip)) return false;
    lines = ShownLines(*tip);
    ClickElement(*tip, L"btn_ok");
    return true;
  }});
  fs::remove_all(folder);
  ASSERT_TRUE(pumpUntil([&] { return script.finished(); }, 20000)) << "no tip";
  EXPECT_FALSE(Recording());

  const std::wstring said = L"输出目录已被删除，录音已保存回原处：";
  std::string where;
  std::string shown;
  for (const std::wstring& line : lines) {
    shown += "\n  " + WideToUtf8(line);
    if (line.rfind(said, 0) == 0) where = WideToUtf8(line.substr(said.size()));
  }
  ASSERT_FALSE(where.empty()) << "the tip does not say where the recording is:" << shown;
  ASSERT_TRUE(fs::exists(where)) << where;
  EXPECT_TRUE(fs::equivalent(where, file)) << where << " against " << file;
  const audio_test::DecodedFile decoded = audio_test::DecodeFile(where);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_GT(decoded.duration, 1.5);
}

// Two recordings failing the same way (their output folder removed under
// each), the second ending while the first's tip is up: one tip holds
// both, each recording's lines together under its own name, none left out
// for being the same as the other's.
TEST_F(RecordingTipLines, TwoRecordingsFailingAlikeKeepTheirLinesUnderTheirOwnNames) {
  RecordInto("alike");
  const std::string folder = WideToUtf8(Bll().GetOutput().output_dir);
  fs::create_directories(folder);
  Bll().GetOutput().output_format = 1;  // wav
  audio_test::TonePlayer tone("speakers", 440, 0.5);
  ASSERT_TRUE(tone.Started());
  ASSERT_TRUE(KeptSystemSoundHeard()) << "the tone never reached the kept system sound";
  Click(L"btn_start");
  ASSERT_TRUE(pumpUntil([&] { return Recording(); }, 10000));
  ASSERT_TRUE(pumpUntil([&] { return OutputFiles(".wav").size() == 1; }, 10000));
  const std::string first = OutputFiles(".wav").front();
  pumpFor(1500);

  const std::wstring said = L"输出目录已被删除，录音已保存回原处：";
  std::string second;
  std::chrono::steady_clock::time_point secondSeen;
  std::vector<std::wstring> lines;
  const auto wheres = [&](const std::vector<std::wstring>& shown) {
    return std::count_if(shown.begin(), shown.end(), [&](const std::wstring& l) { return l.rfind(said, 0) == 0; });
  };
  ModalScript script({[&] {
                        // The first one's tip: the second recording starts
                        // under it, as the hot key starts it.
                        SDlgTip* tip = TopDialog<SDlgTip>();
                        if (!tip || !Shown(*tip) || wheres(ShownLines(*tip)) < 1) return false;
                        Bll().StartRecord(true);
                        return true;
                      },
                      [&] {
                        // Its file, beside the first one put back.
                        for (const std::string& f : OutputFiles(".wav"))
                          if (f != first) second = f;
                        secondSeen = std::chrono::steady_clock::now();
                        return !second.empty();
                      },
                      [&] {
                        if (std::chrono::steady_clock::now() - secondSeen < std::chrono::milliseconds(1500))
                          return false;
                        fs::remove_all(folder);
                        return true;
                      },
                      [&] {
                        SDlgTip* tip = TopDialog<SDlgTip>();
                        if (!tip || wheres(ShownLines(*tip)) < 2) return false;
                        lines = ShownLines(*tip);
                        ClickElement(*tip, L"btn_ok");
                        return true;
                      }});
  fs::remove_all(folder);
  ASSERT_TRUE(pumpUntil([&] { return script.finished(); }, 40000))
      << "the second recording's end did not reach the tip (step " << script.at() << ")";
  EXPECT_FALSE(Recording());

  std::string shown;
  for (const std::wstring& line : lines) shown += "\n  " + WideToUtf8(line);
  // Each recording's group: from its heading to the next heading.
  const auto isHeading = [](const std::wstring& l) { return l.rfind(L"录音“", 0) == 0; };
  for (const std::string& file : {first, second}) {
    SCOPED_TRACE(file);
    const std::wstring name = Utf8ToWide(fs::path(file).filename().string());
    const auto heading = std::find(lines.begin(), lines.end(), L"录音“" + name + L"”：");
    ASSERT_NE(heading, lines.end()) << "no heading with the recording's name:" << shown;
    const auto end = std::find_if(heading + 1, lines.end(), isHeading);
    const std::vector<std::wstring> group(heading + 1, end);
    EXPECT_NE(std::find(group.begin(), group.end(), L"录制过程出现异常！"), group.end()) << shown;
    EXPECT_EQ(
        std::count_if(group.begin(), group.end(), [](const std::wstring& l) { return l.rfind(L"错误详情：", 0) == 0; }),
        1)
        << shown;
    std::string where;
    for (const std::wstring& line : group)
      if (line.rfind(said, 0) == 0) where = WideToUtf8(line.substr(said.size()));
    EXPECT_EQ(fs::path(where).filename(), fs::path(file).filename()) << "not where this recording went:" << shown;
  }
}

TEST_F(RecordingTipLines, ADataFolderThatCannotJournalIsSaidOnceAtTheStart) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
  RecordInto("unjournaled");
  Bll().GetOutput().output_format = 1;  // wav
  // The folder of the journal of recordings being written, full.
  const fs::path journalFolder = fs::path(WideToUtf8(Bll().GetStore().Journal().Path())).parent_path();
  ASSERT_FALSE(journalFolder.empty());
  fs::create_directories(journalFolder);
  if (mount("tmpfs", journalFolder.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs: " << std::strerror(errno);
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{journalFolder.string()};
  {
    std::ofstream filler(journalFolder / "filler", std::ios::binary);
    const std::vector<char> block(1024, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }
  audio_test::TonePlayer tone("speakers", 440, 0.5);
  ASSERT_TRUE(tone.Started());

  // What the next start does with such a recording (unjournaled_kill_audio_test): it leaves the file
  // as it is, neither repaired nor listed, and the tip says just that.
  const std::wstring said =
      L"数据目录无法写入，本次录音未能登记为正在录制：若程序在录音结束前意外退出，录下的声音留在输出目录的文件中，"
      L"下次启动时不会修复它，也不会列入录音列表。";
  int saying = 0;
  bool recordingWhenSaid = false;
  // Answers a tip: the one at the start, and any the end brings.
  auto answer = [&] {
    SDlgTip* tip = TopDialog<SDlgTip>();
    if (!tip || !Shown(*tip)) return false;
    for (const std::wstring& line : ShownLines(*tip))
      if (line.find(said) != std::wstring::npos) ++saying;
    if (saying == 1 && !recordingWhenSaid) recordingWhenSaid = Recording();
    ClickElement(*tip, L"btn_ok");
    return true;
  };
  ModalScript script({answer, answer});
  ASSERT_TRUE(KeptSystemSoundHeard()) << "the tone never reached the kept system sound";
  Click(L"btn_start");
  ASSERT_TRUE(pumpUntil([&] { return script.at() >= 1; }, 20000)) << "nothing said at the start";
  EXPECT_EQ(saying, 1) << "the tip at the start does not say the recording is unprotected";
  EXPECT_TRUE(recordingWhenSaid) << "the recording did not go on while the tip was up";
  ASSERT_TRUE(pumpUntil([&] { return OutputFiles(".wav").size() == 1; }, 10000));
  pumpFor(1000);
  Click(L"btn_stop");
  ASSERT_TRUE(pumpUntil([&] { return !Recording(); }, 20000));
  pumpFor(1500);
  EXPECT_EQ(saying, 1) << "said again at the recording's end";
  const audio_test::DecodedFile decoded = audio_test::DecodeFile(OutputFiles(".wav").front());
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_GT(decoded.duration, 0.5);
}

}  // namespace
