// The advertising module and the modules loaded by name come from the
// program's own folder, never from the folder the program was started in,
// where a page's download or another user may have put a library.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "online/AdvertiseBridge.h"
#include "win32/modules.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A start folder holding the planted library under the module's file names,
// made the working folder for the test's life.
class PlantedStartFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quorvale-start-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    for (const char* name : {"libPalvane.so", "libTrevalin.so", "render-cairo.so"})
      fs::copy_file(QUORVALE_PLANTED_LIBRARY, folder_ / name);
    mark_ = folder_ / "mark";
    setenv("QUORVALE_PLANTED_MARK", mark_.c_str(), 1);
    previous_ = fs::current_path();
    fs::current_path(folder_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    unsetenv("QUORVALE_PLANTED_MARK");
    fs::remove_all(folder_);
  }
  // Whether the planted copy is mapped into this process.
  bool PlantedMapped() const { return ReadFile("/proc/self/maps").find(folder_.string()) != std::string::npos; }

  fs::path folder_;
  fs::path mark_;
  fs::path previous_;
};

TEST_F(PlantedStartFolder, TheAdvertisingModuleComesFromTheProgramsFolder) {
  {
    CBLLAdvertiseMgrLoader loader;
    ASSERT_TRUE(loader.IsLoaded()) << Win32ModuleLoadError();
    EXPECT_NE(loader.GetManager(), nullptr);
    EXPECT_FALSE(PlantedMapped());
    const std::string maps = ReadFile("/proc/self/maps");
    const std::string beside = (fs::read_symlink("/proc/self/exe").parent_path() / "libPalvane.so").string();
    EXPECT_NE(maps.find(beside), std::string::npos) << "the module beside the program is loaded";
  }
  EXPECT_FALSE(fs::exists(mark_)) << "the planted library ran";
}

TEST_F(PlantedStartFolder, NamesWithAFolderPartStillMeanTheProgramsFolder) {
  for (const wchar_t* name : {L"./libPalvane.so", L"libTrevalin.so", L"./render-cairo.so"}) {
    HMODULE module = LoadLibraryW(name);
    ASSERT_NE(module, nullptr) << Win32ModuleLoadError();
    EXPECT_FALSE(PlantedMapped());
    EXPECT_TRUE(FreeLibrary(module));
  }
  EXPECT_FALSE(fs::exists(mark_)) << "the planted library ran";

  // The control: the planted copy does leave its mark when it is loaded.
  void* planted = dlopen((folder_ / "libPalvane.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(planted, nullptr) << dlerror();
  dlclose(planted);
  EXPECT_TRUE(fs::exists(mark_));
}

}  // namespace
