// Downloads into files against a local server: whole files, progress, the
// part file and resuming, the bad replies that must never become a file,
// and the names taken from the server or the URL.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/CodePage.h"
#include "base/FileReplacement.h"
#include "support/online/local_server.h"
#include "online/CurlHttpFile.h"

namespace {

using online_test::Certificates;
using online_test::LocalServer;
using online_test::PatternBytes;
using online_test::ReadFileBytes;
using online_test::RecordedRequest;
using online_test::SameBytes;
using online_test::WriteFileBytes;
namespace fs = std::filesystem;

// Drives single downloads against a local server, whose reply is steered by the path and query of
// each URL. A test sets listener, resume flag and limits first, calls performSafe, then checks
// four things that must agree: the target file, the leftover part files, the last error and the
// requests the server recorded. A run begins with a probe for the size, and the transfer follows
// only if one is needed, which is why request counts matter. The fixture gives each test its own
// scratch folder and server, so neither files nor recorded requests carry over.
bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

// Records every progress call, and whether the final file was there then.
class ProgressRecorder : public CCurlHttpFileInterface {
 public:
  explicit ProgressRecorder(fs::path finalPath) : finalPath_(std::move(finalPath)) {}
  int onProgress(CCurlHttpFile*, int64_t downloaded, int64_t remoteSize) override {
    downloaded_.push_back(downloaded);
    remote_.push_back(remoteSize);
    // Looked up during the transfer itself, so data written straight to the final name would be
    // noticed even if the end result were right.
    if (fs::exists(finalPath_)) finalSeenEarly_ = true;
    return answer_;
  }
  fs::path finalPath_;
  std::vector<int64_t> downloaded_;
  std::vector<int64_t> remote_;
  bool finalSeenEarly_ = false;
  // Handed back from every progress call; anything but 0 asks for the transfer to be aborted.
  int answer_ = 0;
};

class FileDownload : public online_test::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
    // server.
    ASSERT_TRUE(server_.running());
  }
  // A download of path on the server into the scratch file name.
  std::unique_ptr<CCurlHttpFile> Download(const std::string& path, const std::string& name) {
    return std::make_unique<CCurlHttpFile>(WPath(name), server_.url(path), "", 0, 0, false);
  }
  LocalServer server_;
};

TEST_F(FileDownload, WholeFileArrivesIdenticalWithRisingProgressAndAppearsOnlyAtTheEnd) {
  const size_t size = 1 << 20;
  // 1048576 bytes in chunks of 65536 make 16 pieces, and the pauses between them leave time for
  // the progress calls at partial sizes that are counted below.
  auto file = Download("/file?size=" + std::to_string(size) + "&chunk=65536&delay_ms=5", "a.bin");
  ProgressRecorder progress(Path("a.bin"));
  file->setListener(&progress);
  ASSERT_TRUE(file->performSafe()) << file->getLastError();
  EXPECT_TRUE(file->isSucceeded());
  EXPECT_FALSE(file->isBusy());

  EXPECT_TRUE(SameBytes(ReadFileBytes(Path("a.bin")), PatternBytes(0, size)));
  EXPECT_TRUE(online_test::PartFiles(root_, "a.bin").empty());
  EXPECT_FALSE(progress.finalSeenEarly_);
  EXPECT_EQ(file->getDownloadedSize(), static_cast<int64_t>(size));
  ASSERT_FALSE(progress.downloaded_.empty());
  // Equal neighbours are allowed, since progress may be reported again with no new data; only a
  // step backwards fails.
  for (size_t i = 1; i < progress.downloaded_.size(); ++i)
    EXPECT_LE(progress.downloaded_[i - 1], progress.downloaded_[i]) << "call " << i;
  EXPECT_EQ(progress.downloaded_.back(), static_cast<int64_t>(size));
  EXPECT_GT(std::count_if(progress.downloaded_.begin(), progress.downloaded_.end(),
                          [&](int64_t n) { return n > 0 && n < static_cast<int64_t>(size); }),
            0);
  // The full size has to be reported in every call, including one made before any data has come.
  for (int64_t remote : progress.remote_) EXPECT_EQ(remote, static_cast<int64_t>(size));
  EXPECT_GT(file->getDownloadSpeed(), 0.0);

  // The transfer itself carries the fixed headers; the probe before it does not.
  const std::vector<RecordedRequest> requests = server_.requests();
  // One probe and one transfer. This is an ASSERT because the next lines index both entries.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("User-Agent"), "");
  EXPECT_NE(requests[1].header("User-Agent"), "");
  // A fresh download must ask for the whole file, without a range.
  EXPECT_EQ(requests[1].header("Range"), "");
}

TEST_F(FileDownload, DroppedConnectionKeepsThePartAndResumeCompletesIt) {
  const size_t size = 300000;
  const size_t dropAt = 120000;
  auto file = Download("/file?size=" + std::to_string(size) + "&drop=" + std::to_string(dropAt), "b.bin");
  EXPECT_FALSE(file->performSafe());
  // With start position 0, rfind can match only at the beginning, so this is a "starts with" test
  // that allows more text after the curl message.
  EXPECT_EQ(std::wstring(file->getLastError()).rfind(L"Transferred a partial file", 0), 0u) << file->getLastError();
  EXPECT_FALSE(fs::exists(Path("b.bin")));
  const std::vector<fs::path> parts = online_test::PartFiles(root_, "b.bin");
  // Must stop the test here on failure, because parts[0] is used from now on.
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(fs::path(file->getPartPath()), parts[0]);
  // Exactly the 120000 bytes that arrived are kept, no more and no fewer; the resume offset below
  // is taken from that length.
  EXPECT_TRUE(SameBytes(ReadFileBytes(parts[0]), PatternBytes(0, dropAt)));
  // Its user's alone while it is written.
  EXPECT_EQ(fs::status(parts[0]).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  // The same object runs again, so a failed run must leave it usable and its part where the next
  // run finds it.
  file->setResume(true);
  ASSERT_TRUE(file->performSafe()) << file->getLastError();
  // The open-ended range starts at the first missing byte: bytes 0 to 119999 are on disk, so the
  // header reads "bytes=120000-".
  EXPECT_EQ(server_.requests().back().header("Range"), "bytes=" + std::to_string(dropAt) + "-");
  EXPECT_TRUE(SameBytes(ReadFileBytes(Path("b.bin")), PatternBytes(0, size)));
  EXPECT_TRUE(online_test::PartFiles(root_, "b.bin").empty());
  // The finished file has the mode a plain create gives it.
  EXPECT_EQ(fs::status(Path("b.bin")).permissions(), static_cast<fs::perms>(0666 & ~CurrentUmask()));
  EXPECT_EQ(file->getDownloadedSize(), static_cast<int64_t>(size));
}

TEST_F(FileDownload, CompleteFileWithResumeIsDoneWithoutATransfer) {
  WriteFileBytes(Path("c.bin"), PatternBytes(0, 5000));
  auto file = Download("/file?size=5000", "c.bin");
  file->setResume(true);
  ASSERT_TRUE(file->performSafe()) << file->getLastError();
  EXPECT_EQ(server_.requests().size(), 1u);  // the probe only
  EXPECT_TRUE(SameBytes(ReadFileBytes(Path("c.bin")), PatternBytes(0, 5000)));
  // The size counts as downloaded although nothing was transferred.
  EXPECT_EQ(file->getDownloadedSize(), 5000);

  // Without resume the file is fetched again, and replaced whole.
  WriteFileBytes(Path("c.bin"), std::string(5000, 'x'));
  file->setResume(false);
  ASSERT_TRUE(file->performSafe()) << file->getLastError();
  // One probe from the first run, then a probe and a transfer from the second.
  EXPECT_EQ(server_.requests().size(), 3u);
  EXPECT_TRUE(SameBytes(ReadFileBytes(Path("c.bin")), PatternBytes(0, 5000)));
}

TEST_F(FileDownload, UnknownSizeSkipsTheChecksAndACleanEndCompletesIt) {
  auto file = Download("/file?size=70000&nolength=1", "d.bin");
  ProgressRecorder progress(Path("d.bin"));
  file->setListener(&progress);
  // -1 means the server answered but gave no length, while 0 is the answer for a failure.
  EXPECT_EQ(file->getRemoteFileSize(server_.url("/file?size=70000&nolength=1")), -1);
  ASSERT_TRUE(file->performSafe()) << file->getLastError();
  EXPECT_TRUE(SameBytes(ReadFileBytes(Path("d.bin")), PatternBytes(0, 70000)));
  ASSERT_FALSE(progress.remote_.empty());
  EXPECT_EQ(progress.remote_.back(), -1);
}

// Every request speaks http or https: an address of another scheme is
// refused before anything is read, the first request as much as a redirect.
TEST_F(FileDownload, OnlyHttpAndHttpsAddressesAreFetched) {
  const char* const urls[] = {"file:///etc/hostname", "ftp://127.0.0.1/x.bin", "dict://127.0.0.1/x",
                              "gopher://127.0.0.1/x.bin"};
  for (const char* url : urls) {
    SCOPED_TRACE(url);
    CCurlHttpFile file(WPath("scheme.bin"), url, "", 2000, 0, false);
    EXPECT_FALSE(file.performSafe());
    // The refusal must come from the scheme check, not from a failed connection, so the error text
    // has to speak of the protocol.
    EXPECT_TRUE(Contains(file.getLastError(), L"Protocol")) << file.getLastError();
    EXPECT_FALSE(fs::exists(Path("scheme.bin")));
    EXPECT_TRUE(online_test::PartFiles(root_, "scheme.bin").empty());
    // The size query must refuse the address as well, since it sends a request of its own.
    EXPECT_EQ(file.getRemoteFileSize(url), 0);
  }
  // Counts every entry in the scratch folder, so a stray file under an unexpected name fails too.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 0);
}

// A reply that announces no length is taken up to the limit only: past it
// the transfer stops, the part is removed and the failure says why. A
// length the server announces is checked against the disk instead.
TEST_F(FileDownload, AReplyOfUnknownLengthStopsAtTheLimit) {
  const struct {
    const char* name;
    std::string path;
    bool fits;
  } cases[] = {
      {"no length, past the limit", "/file?size=300000&nolength=1", false},
      {"no length, within the limit", "/file?size=90000&nolength=1", true},
      {"announced length past the limit", "/file?size=300000", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The row before may have left a finished file, which would spoil the existence checks;
    // removing a missing file is no error.
    fs::remove(Path("limit.bin"));
    CCurlHttpFile file(WPath("limit.bin"), server_.url(c.path), "", 0, 0, false);
    // The rows lie around this value: 300000 unannounced bytes pass it, 90000 stay below, and
    // 300000 announced bytes are not held to it.
    file.setUnknownSizeLimit(100000);
    EXPECT_EQ(file.performSafe(), c.fits) << file.getLastError();
    EXPECT_TRUE(online_test::PartFiles(root_, "limit.bin").empty());
    if (c.fits) {
      EXPECT_TRUE(fs::exists(Path("limit.bin")));
      continue;
    }
    EXPECT_FALSE(fs::exists(Path("limit.bin")));
    const std::wstring error = file.getLastError();
    // The last error gathers several pieces, so each is searched for by itself: where it stopped,
    // the limit, and what became of the part.
    EXPECT_TRUE(Contains(error, L"file too large,CCurlHttpFile::onWrite")) << error;
    EXPECT_TRUE(Contains(error, L"more than 100000 bytes")) << error;
    EXPECT_TRUE(Contains(error, L"the reply is too large: ")) << error;
    EXPECT_TRUE(Contains(error, L" removed")) << error;
  }
}

TEST_F(FileDownload, RemoteSizeIsTheAnnouncedLengthOrZeroOnFailure) {
  // One object answers all the queries in turn, so a failed one must not affect the next.
  CCurlHttpFile file;
  EXPECT_EQ(file.getRemoteFileSize(server_.url("/file?size=12345")), 12345);
  EXPECT_EQ(file.getRemoteFileSize(server_.url("/status?code=404")), 0);
  EXPECT_TRUE(Contains(file.getLastError(), L"404")) << file.getLastError();
  EXPECT_EQ(file.getRemoteFileSize(""), 0);
}

TEST_F(FileDownload, ListenerThatAnswersNonZeroStopsTheTransfer) {
  // Twenty chunks with pauses between them keep the transfer going long enough for the listener's
  // answer to cut it short.
  auto file = Download("/file?size=400000&chunk=20000&delay_ms=20", "e.bin");
  ProgressRecorder progress(Path("e.bin"));
  progress.answer_ = 1;
  file->setListener(&progress);
  EXPECT_FALSE(file->performSafe());
  EXPECT_EQ(std::wstring(file->getLastError()).rfind(L"Operation was aborted by an application callback", 0), 0u)
      << file->getLastError();
  EXPECT_FALSE(fs::exists(Path("e.bin")));
}

// One bad reply with the state it meets; each row runs twice, without and with an older target
// file.
struct BadReply {
  const char* name;
  std::string path;
  std::wstring expected;  // a piece of the last error
  bool resumeFromPart;    // a part of 1000 bytes is there, resume on
  bool otherHostTls;      // served over TLS with another host's certificate
};

TEST_F(FileDownload, BadRepliesFailWithTheirOwnTextAndNeverBecomeTheFile) {
  const auto& certificates = Certificates();
  ASSERT_FALSE(certificates.caFile.empty()) << "openssl could not make the test certificates";
  // The client is given the CA file of these certificates, so the row is meant to fail on the host
  // name and not on an unknown issuer.
  LocalServer otherHost(certificates.otherHostCert, certificates.otherHostKey);
  ASSERT_TRUE(otherHost.running());

  // With first_size the probe hears 100000 while the transfer brings 60000 or 200000, so both
  // directions of a mismatch are covered. The 416 row asks from byte 1000 of a 500-byte file. The
  // disk row claims 1000 times 2^50 bytes, so it has to fail on the free-space check.
  const BadReply cases[] = {
      {"404", "/status?code=404&body=missing", L"The requested URL returned error: 404", false, false},
      {"500", "/status?code=500&body=broken", L"The requested URL returned error: 500", false, false},
      {"redirect loop", "/loop", L"Number of redirects hit maximum amount", false, false},
      {"no answer", "/stall", L"Operation too slow", false, false},
      {"stall mid-body", "/file?size=200000&chunk=1&delay_ms=60000", L"Operation too slow", false, false},
      {"shorter than its Content-Length", "/file?size=100000&drop=40000", L"Transferred a partial file", false, false},
      {"shorter than announced", "/file?size=60000&first_size=100000",
       L"file download not finish,CCurlHttpFile::downloadChkFinish", false, false},
      {"longer than announced", "/file?size=200000&first_size=100000",
       L"file down size is not match,CCurlHttpFile::onWrite", false, false},
      {"whole file to a resume", "/file?size=50000&ignore_range=1", L"Requested range was not delivered by the server",
       true, false},
      {"a part past the end of a file of unknown size", "/file?size=500&nolength=1",
       L"The requested URL returned error: 416", true, false},
      {"bigger than the disk", "/file?claim=1125899906842624000", L"disk not enough space,", false, false},
      {"another host's certificate", "/file?size=1000", L"host name", false, true},
  };
  int runs = 0;
  for (const BadReply& c : cases) {
    for (bool olderFile : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (olderFile ? ", older file there" : ", no file yet"));
      const fs::path target = Path("bad.bin");
      const fs::path part = online_test::EarlierPart(root_, "bad.bin");
      fs::remove(target);
      // Parts left by the previous run go first, or a resuming row could pick up the wrong one.
      for (const fs::path& left : online_test::PartFiles(root_, "bad.bin")) fs::remove(left);
      if (olderFile) WriteFileBytes(target, "older");
      // The part holds the true first 1000 bytes, so the failure comes from the reply and not from
      // damaged local data.
      if (c.resumeFromPart) WriteFileBytes(part, PatternBytes(0, 1000));

      // Each run its own URL: the server counts requests per URL.
      const std::string path =
          c.path + (c.path.find('?') == std::string::npos ? "?" : "&") + "run=" + std::to_string(++runs);
      const std::string url = c.otherHostTls ? otherHost.url(path) : server_.url(path);
      CCurlHttpFile file(WPath("bad.bin"), url, certificates.caFile, 10000, 0, false);
      // Only the stall rows shorten the stall guard: a loaded machine may
      // pause the other replies for a moment.
      if (c.expected == L"Operation too slow") file.setLowSpeedLimit(1, 1);
      file.setResume(c.resumeFromPart);
      EXPECT_FALSE(file.performSafe());
      EXPECT_TRUE(Contains(file.getLastError(), c.expected)) << file.getLastError();
      EXPECT_FALSE(file.isSucceeded());
      if (olderFile) {
        // A failed download must leave the earlier file untouched, so its content is compared and
        // not just its presence.
        EXPECT_EQ(ReadFileBytes(target), "older");
      } else {
        EXPECT_FALSE(fs::exists(target));
      }
      // A part that a whole-file answer made useless is dropped, so the
      // next try starts at zero instead of appending a second copy.
      if (c.resumeFromPart) {
        EXPECT_FALSE(fs::exists(part));
      }
    }
  }
}

TEST_F(FileDownload, StalledServerEndsWithinTheLowSpeedTime) {
  auto file = Download("/stall", "f.bin");
  file->setConnectTimeout(2000);
  file->setLowSpeedLimit(1, 1);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(file->performSafe());
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(Contains(file->getLastError(), L"Timeout was reached")) << file->getLastError();
  // The probe is what stalls here, so the error has to name the missing remote size as well as the
  // timeout.
  EXPECT_TRUE(Contains(file->getLastError(), L"remote file size can't get,")) << file->getLastError();
  // The server waits an hour: only the low-speed limit ends this so soon.
  EXPECT_LT(elapsed, std::chrono::seconds(15));
}

struct NameCase {
  const char* name;
  std::string path;
  std::wstring expected;
};

// Percent-encodes all but letters, digits, '.', '-' and '_', so that quotes, ';' and '/' reach the
// server as data and not as URL syntax.
std::string Escaped(const std::string& text) {
  std::string out;
  const char hex[] = "0123456789ABCDEF";
  // Unsigned, because a negative char would be invalid for isalnum and give a negative index into
  // hex.
  for (unsigned char c : text) {
    if (isalnum(c) || c == '.' || c == '-' || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High four bits first, then the low four: ';' is 0x3B, so 3 and 11 pick '3' and 'B' and
      // give "%3B".
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

TEST_F(FileDownload, NamesComeFromTheServerOrTheUrlAndStayInsideTheFolder) {
  const NameCase cases[] = {
      {"bare name with ';'", "/file?size=10&disposition=" + Escaped("attachment; filename=a.mp3;"), L"a.mp3"},
      {"path in quotes", "/file?size=10&disposition=" + Escaped("attachment; filename=\"../../x\""), L"x"},
      {"quoted name with a blank", "/file?size=10&disposition=" + Escaped("attachment; filename=\"my song.mp3\""),
       L"my song.mp3"},
      {"'..' falls back to the URL", "/named/" + Escaped("attachment; filename=\"..\"") + "/fallback.mp3",
       L"fallback.mp3"},
      {"no header: the decoded URL", "/files/" + Escaped("中 song.mp3"), L"中 song.mp3"},
      {"a hidden name loses its dots", "/file?size=10&disposition=" + Escaped("attachment; filename=.bashrc"),
       L"bashrc"},
      {"a NUL ends the URL's name", "/files/safe.txt%00.exe", L"safe.txt"},
      {"a newline in the URL's name is dropped", "/files/evil%0Aline.txt", L"evilline.txt"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    CCurlHttpFile file;
    std::wstring name;
    // Only the name is asked for here; nothing is downloaded, and the result is compared whole, so
    // any leftover folder part fails.
    const bool found = file.getRemoteFileName(server_.url(c.path), name);
    EXPECT_TRUE(found);
    EXPECT_EQ(name, c.expected);
  }

  CCurlHttpFile file;
  ASSERT_TRUE(file.setLocalPathFromUrl(
      server_.url("/file?size=10&disposition=" + Escaped("attachment; filename=\"../../x\"")), WPath("sub")));
  // The "../../" is gone before the folder is joined on, so the path ends up inside sub.
  EXPECT_EQ(file.getLocalPath(), WPath("sub") + L"/x");

  // A URL whose path ends in '/' and a server with no name give no path.
  EXPECT_FALSE(file.setLocalPathFromUrl(server_.url("/files/"), WPath("")));
  // The same object held sub/x a moment ago; a failure must clear it, so that no later download
  // writes to the old path.
  EXPECT_EQ(file.getLocalPath(), L"");
}

}  // namespace
