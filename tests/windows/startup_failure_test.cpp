// The program started where its modules are missing: the crash module's
// message, then a "提示" message naming the render plug-in, and the program
// ends with 1, having released what it made. Without a display the
// messages go to standard error.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/AppFolders.h"
#include "base/CodePage.h"
#include "support/Process.h"

namespace {

TEST(StartUpFailure, AMissingRenderPluginIsNamedAndEndsWithOne) {
  const std::string bin = WideToUtf8(std::wstring(GetExeDir().c_str()));
  const std::string lonely = std::string(getenv("HOME")) + "/lonely";
  std::filesystem::create_directories(lonely);
  // The program and the library it is linked with, without its modules.
  for (const char* file : {"/quorvale", "/libquorvale-gdi.so"})
    std::filesystem::copy_file(bin + file, lonely + file, std::filesystem::copy_options::overwrite_existing);
  test_support::Command command;
  command.args = {lonely + "/quorvale"};
  command.unset = {"DISPLAY"};
  command.err = test_support::Stream::ToOutput();
  const test_support::Result run = test_support::Run(command);
  const std::string& text = run.out;
  ASSERT_TRUE(run.started) << run.Explain();
  ASSERT_EQ(run.Signal(), 0) << text;
  EXPECT_EQ(run.ExitCode(), 1) << text;
  EXPECT_NE(text.find("提示"), std::string::npos) << text;
  EXPECT_NE(text.find("render-skia.dll"), std::string::npos) << text;
  // The crash module is missing too: its message comes first, and start-up
  // goes on without it until the render plug-in.
  const size_t crash = text.find("Trevalin");
  ASSERT_NE(crash, std::string::npos) << text;
  EXPECT_LT(crash, text.find("render-skia.dll")) << text;
}

}  // namespace
