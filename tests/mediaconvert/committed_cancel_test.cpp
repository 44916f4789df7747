// A cancel that lands around the moment a finished output is put in its
// place: the job reports what happened to the file. The renameat2 that
// puts the output in place is intercepted so the cancel lands exactly there.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/media/media_files_helper.h"
#include "mediaconvert/MCMediaConvert.h"

namespace {

// The job to cancel at the next rename, and whether before or after it.
std::atomic<MCMediaConvert*> gCancelAtRename{nullptr};
std::atomic<bool> gCancelBefore{false};

}  // namespace

// The output takes its place in one renameat2 (an exchange checked
// afterwards, or a rename that replaces nothing).
extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  using RenameFn = int (*)(int, const char*, int, const char*, unsigned);
  static const auto real = reinterpret_cast<RenameFn>(dlsym(RTLD_NEXT, "renameat2"));
  MCMediaConvert* job = gCancelAtRename.exchange(nullptr);
  if (job != nullptr && gCancelBefore.load()) job->enabled.exchange(false);
  const int rc = real(fromDir, from, toDir, to, flags);
  if (job != nullptr && !gCancelBefore.load()) job->enabled.exchange(false);
  return rc;
}

namespace {

TEST(CommittedCancel, ACancelOnceTheOutputIsInPlaceReportsTheJobDone) {
  const std::string dir = mctest::MakeTempDir("committed-cancel");
  const std::string tone = dir + "/tone.wav";
  ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "sine=f=440:sample_rate=8000:d=2", tone}));
  for (const bool before : {true, false}) {
    SCOPED_TRACE(before ? "cancel just before the rename" : "cancel just after the rename");
    const std::string out = dir + "/out.mp3";
    mctest::WriteFile(out, "the user's earlier file");
    MCMediaConvert job;
    gCancelBefore = before;
    gCancelAtRename = &job;
    const int rc = job.Convert(tone.c_str(), out.c_str(), MCConvertParam(), nullptr);
    EXPECT_EQ(gCancelAtRename.load(), nullptr) << "the output was never renamed";
    EXPECT_FALSE(job.enabled.load());
    // Once the rename ran, the complete output is the file: the job says so.
    EXPECT_EQ(rc, 0) << job.GetErrorInfo().message;
    EXPECT_FALSE(job.GetErrorInfo().IsSet()) << job.GetErrorInfo().message;
    EXPECT_TRUE(mctest::DecodesCleanly(out));
    EXPECT_NEAR(std::atof(mctest::Probe(out)["format.duration"].c_str()), 2.0, 0.1);
    EXPECT_EQ(mctest::ListDir(dir).size(), 2u);
  }
}

}  // namespace
