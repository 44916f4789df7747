// Requests of the HTTP family against a local server: the fixed headers,
// bodies, error statuses, failures with libcurl's texts, time-outs, TLS
// verification and the refusal of a nested request.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/DebugStr.h"
#include "base/UrlCoding.h"
#include "support/online/local_server.h"
#include "online/CurlHttpBase.h"
#include "online/CurlHttpPost.h"
#include "online/CurlHttpQuery.h"
#include "online/UploadHost.h"

namespace {

using online_test::Certificates;
using online_test::LocalServer;
using online_test::RecordedRequest;

// The tests drive CCurlHttpBase and the classes built on it against a LocalServer, and check both
// ends: what the object reports (result, body, error text, flags) and what the server recorded.
// The usual path is to start the server, assert that it runs, build the request with its URL, call
// performSafe, and only then read the results. The upload host and the debug sink are set outside
// the request objects, so a test that changes one also sets it back. Kept connections outlive the
// request objects too, and the server's connection numbers show whether one was used again.
const char kAccept[] = "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,image/apng,*/*;q=0.8";
const char kUserAgent[] =
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/69.0.3497.100 Safari/537.36";

std::wstring Error(CCurlHttpBase& http) { return http.getLastError(); }

// With a start position of 0, rfind can match only at the beginning, so the rest of the text is
// not searched. An empty prefix matches every text.
bool StartsWith(const std::wstring& text, const std::wstring& prefix) { return text.rfind(prefix, 0) == 0; }

// The request's headers other than those libcurl adds for the transport.
std::vector<std::pair<std::string, std::string>> OwnHeaders(const RecordedRequest& request) {
  std::vector<std::pair<std::string, std::string>> own;
  // Order and repeats are kept, so comparing the result with an expected list also catches a
  // header sent twice or out of place. The names are compared with exact case.
  for (const auto& header : request.headers)
    if (header.first != "Host" && header.first != "Content-Length" && header.first != "Content-Type")
      own.push_back(header);
  return own;
}

TEST(HttpRequest, FixedHeadersOnceInOrderAndEachRequestStartsWithAnEmptyBody) {
  LocalServer server;
  ASSERT_TRUE(server.running());
  CCurlHttpBase http(server.url("/echo"), "", 0, 0, false);
  ASSERT_TRUE(http.performSafe()) << Error(http);
  EXPECT_TRUE(http.isSucceeded());
  // Copied before the next performSafe, because the same object then starts over with an empty
  // body. Building it from pointer and size keeps the whole reply.
  const std::string firstBody(http.getBody(), http.getBodySize());

  http.setUrl(server.url("/status?code=200&body=second"));
  ASSERT_TRUE(http.performSafe()) << Error(http);
  // This reads up to the terminating null, while the next check asks for the count of 6. Bytes
  // left from the longer first reply would show in one or the other.
  EXPECT_EQ(std::string(http.getBody()), "second");
  EXPECT_EQ(http.getBodySize(), 6u);

  const std::vector<std::pair<std::string, std::string>> expected = {{"Accept", kAccept}, {"User-Agent", kUserAgent}};
  const std::vector<RecordedRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(OwnHeaders(requests[0]), expected);
  EXPECT_EQ(OwnHeaders(requests[1]), expected);  // the same list, not appended again
  // The reply of /echo carries the request's header lines as text, so the fixed header is also
  // seen from the reply's side.
  EXPECT_NE(firstBody.find(std::string("User-Agent: ") + kUserAgent), std::string::npos) << firstBody;
}

TEST(HttpRequest, HeadersAppendedBeforeTheFirstRequestReplaceTheFixedOnes) {
  LocalServer server;
  ASSERT_TRUE(server.running());
  CCurlHttpBase http(server.url("/echo"), "", 0, 0, false);
  // A list that already holds a line when the first request starts is sent as it is. A caller who
  // adds one header therefore loses the fixed Accept and User-Agent, and must append them too if
  // they are wanted.
  ASSERT_TRUE(http.appendHeader("X-Only: 1"));
  ASSERT_TRUE(http.performSafe()) << Error(http);
  const std::vector<RecordedRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("X-Only"), "1");
  // header() gives an empty text for a header that was not sent, and libcurl sends no User-Agent
  // of its own accord.
  EXPECT_EQ(requests[0].header("User-Agent"), "");
  EXPECT_EQ(requests[0].header("Accept"), "*/*");  // libcurl's own, not the fixed line
}

TEST(HttpRequest, PostGoesToTheConfiguredUploadHostWithItsBodyWhole) {
  LocalServer server;
  ASSERT_TRUE(server.running());
  // The host is given as host and port only; the scheme and the path /DoLoadLog.php in the URL
  // come from the post class. It is set before the post object is made.
  SetUploadHost("127.0.0.1:" + std::to_string(server.port()));
  CCurlHttpPost post;
  EXPECT_EQ(post.getUrl(), "http://127.0.0.1:" + std::to_string(server.port()) + "/DoLoadLog.php");
  EXPECT_EQ(post.getCaFile(), "");
  EXPECT_EQ(post.getConnectTimeout(), 0);
  EXPECT_EQ(post.getTimeout(), 0);

  // The space, the ready-made %20 and the three UTF-8 bytes would all show if the body were
  // escaped again. The start is 23 bytes long, so the loop adds &k23=v, then &k29=v, and so on
  // past 200000 bytes. No two keys are alike, so a lost or swapped piece cannot go unnoticed.
  std::string body = "exception=a&b=c d%20\xE4\xB8\xAD";
  while (body.size() < 200000) body += "&k" + std::to_string(body.size()) + "=v";
  post.setPostData(body);
  ASSERT_TRUE(post.performSafe()) << post.getLastError();
  // The server counts what reached it, which catches a body cut short; the comparison further down
  // covers the contents.
  EXPECT_EQ(std::string(post.getBody()), "received " + std::to_string(body.size()) + " bytes");

  const std::vector<RecordedRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/DoLoadLog.php");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].body, body);
  // The setting outlives the post object, so it is put back for tests that run later in the same
  // process.
  SetUploadHost("");
}

TEST(HttpRequest, PostWithNoUploadHostConfiguredFailsWithoutARequest) {
  SetUploadHost("");
  CCurlHttpPost post;
  EXPECT_EQ(post.getUrl(), "");
  post.setPostData("a=b");
  EXPECT_FALSE(post.performSafe());
  // The prefix is libcurl's text for CURLE_URL_MALFORMAT: the missing host ends as an ordinary
  // failed request with a readable error, not as a crash or an exception.
  EXPECT_TRUE(StartsWith(post.getLastError(), L"URL using bad/illegal format or missing URL")) << post.getLastError();
}

TEST(HttpRequest, AnErrorStatusIsAReplyWithItsPage) {
  LocalServer server;
  ASSERT_TRUE(server.running());
  CCurlHttpBase http(server.url("/status?code=500&body=x"), "", 0, 0, false);
  // To libcurl a reply with status 500 is a finished transfer, so performSafe returns true, the
  // page is kept and the error text stays empty. Success here says that a reply came, not that its
  // status was 200.
  ASSERT_TRUE(http.performSafe()) << Error(http);
  EXPECT_TRUE(http.isSucceeded());
  EXPECT_EQ(std::string(http.getBody()), "x");
  EXPECT_EQ(http.getBodySize(), 1u);
  EXPECT_STREQ(http.getLastError(), L"");
}

TEST(HttpRequest, RefusedConnectionGivesLibcurlsTextAlone) {
  CCurlHttpBase http("http://127.0.0.1:" + std::to_string(online_test::UnusedPort()) + "/", "", 0, 0, false);
  EXPECT_FALSE(http.performSafe());
  EXPECT_FALSE(http.isSucceeded());
  // A failed request must also give up its busy state, or the object could never be used again.
  EXPECT_FALSE(http.isBusy());
  // The part before the colon is libcurl's general text for the error code. The detail after it
  // varies, so the next check asks only for the address in it.
  EXPECT_TRUE(StartsWith(Error(http), L"Couldn't connect to server: ")) << Error(http);
  EXPECT_NE(Error(http).find(L"127.0.0.1"), std::wstring::npos) << Error(http);
}

TEST(HttpRequest, ServerThatNeverAnswersEndsAtTheTimeOut) {
  LocalServer server;
  ASSERT_TRUE(server.running());
  // The limits are in milliseconds: 300 for connecting and 600 for the whole request. The
  // connection is made at once and only the answer is missing, so the 300 must not end the
  // request.
  CCurlHttpBase http(server.url("/stall"), "", 300, 600, false);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(http.performSafe());
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(StartsWith(Error(http), L"Timeout was reached")) << Error(http);
  // The lower bound lies above 300 and a little below 600, which shows that the total limit ended
  // the wait and leaves some room for timer rounding.
  EXPECT_GE(elapsed, std::chrono::milliseconds(550));
  // The server waits an hour: only the time-out ends the request this soon.
  EXPECT_LT(elapsed, std::chrono::seconds(10));
}

TEST(HttpRequest, QueryIsAGetWithItsFixedTimeOuts) {
  LocalServer server;
  ASSERT_TRUE(server.running());
  CCurlHttpQuery query(server.url("/status?code=200&body=q"));
  // A query takes nothing but a URL; its limits of 8 seconds to connect and 10 seconds in total
  // come from the class.
  EXPECT_EQ(query.getConnectTimeout(), 8000);
  EXPECT_EQ(query.getTimeout(), 10000);
  EXPECT_EQ(query.getCaFile(), "");
  EXPECT_FALSE(query.isVerbose());
  ASSERT_TRUE(query.performSafe()) << query.getLastError();
  EXPECT_EQ(std::string(query.getBody()), "q");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].method, "GET");
}

TEST(HttpRequest, HttpsTrustsOnlyTheGivenCaAndChecksTheHostName) {
  const auto& certificates = Certificates();
  ASSERT_FALSE(certificates.caFile.empty()) << "openssl could not make the test certificates";
  // With a certificate and key the server speaks HTTPS. This pair fits the address that
  // server.url() uses, so both the issuer and the name check can pass.
  LocalServer server(certificates.ipCert, certificates.ipKey);
  ASSERT_TRUE(server.running());

  CCurlHttpBase http(server.url("/status?code=200&body=secure"), certificates.caFile, 0, 0, false);
  ASSERT_TRUE(http.performSafe()) << Error(http);
  EXPECT_EQ(std::string(http.getBody()), "secure");

  // The same object without a CA file trusts only the system's store.
  http.setCaFile("");
  // The connection kept from the first request must not serve this one: it was checked against the
  // other CA setting, and using it again would skip the check now asked for.
  EXPECT_FALSE(http.performSafe());
  EXPECT_TRUE(StartsWith(Error(http), L"SSL peer certificate or SSH remote key was not OK: ")) << Error(http);
  EXPECT_NE(Error(http).find(L"certificate"), std::wstring::npos) << Error(http);

  LocalServer otherHost(certificates.otherHostCert, certificates.otherHostKey);
  ASSERT_TRUE(otherHost.running());
  // The CA file is given here, so the issuer is accepted and only the name in the certificate can
  // be at fault.
  CCurlHttpBase wrongHost(otherHost.url("/status?code=200&body=x"), certificates.caFile, 0, 0, false);
  EXPECT_FALSE(wrongHost.performSafe());
  EXPECT_NE(Error(wrongHost).find(L"host name"), std::wstring::npos) << Error(wrongHost);
  // The handshake fails before the request is sent, so no byte of a reply may reach the body.
  EXPECT_EQ(std::string(wrongHost.getBody()), "");
}

// Starts a second request of the same object from inside its write callback.
class NestingRequest : public CCurlHttpBase {
 public:
  using CCurlHttpBase::CCurlHttpBase;
  // libcurl calls this while the outer transfer is running, which is the one moment when a nested
  // performSafe can meet a busy object. The findings are stored and checked after the outer
  // request has ended.
  size_t onWrite(const char* data, size_t size, size_t count) override {
    // A reply may arrive in several pieces; the flag limits the attempt to the first one.
    if (!nestedTried_) {
      nestedTried_ = true;
      nestedResult_ = performSafe();
      nestedError_ = getLastError();
      // Read after the refused call, to show that the refusal did not clear the busy state of the
      // outer request.
      busyInside_ = isBusy();
    }
    // The base stores the bytes and returns the count taken. libcurl ends a transfer with a write
    // error when that count differs from what it handed over.
    return CCurlHttpBase::onWrite(data, size, count);
  }
  bool nestedTried_ = false;
  // Starts as true, and busyInside_ as false, the opposite of what the test expects, so neither
  // check passes unless the callback really ran.
  bool nestedResult_ = true;
  bool busyInside_ = false;
  std::wstring nestedError_;
};

TEST(HttpRequest, NestedRequestIsRefusedAndTheRunningOneGoesOn) {
  LocalServer server;
  ASSERT_TRUE(server.running());
  NestingRequest http(server.url("/status?code=200&body=outer"), "", 0, 0, false);
  ASSERT_TRUE(http.performSafe()) << Error(http);
  ASSERT_TRUE(http.nestedTried_);
  EXPECT_FALSE(http.nestedResult_);
  EXPECT_EQ(http.nestedError_, L"request already running,CCurlHttpBase::perform");
  EXPECT_TRUE(http.busyInside_);  // the refused call left the running request busy
  EXPECT_EQ(std::string(http.getBody()), "outer");
  // The refusal comes before anything is sent: the server saw the outer request alone.
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_FALSE(http.isBusy());
}

TEST(HttpRequest, VerboseRequestWritesLibcurlsTextToTheDebugChannel) {
  LocalServer server;
  ASSERT_TRUE(server.running());
  std::vector<std::wstring> outputs;
  // The sink holds a reference to the local outputs, so it has to be removed before the test
  // returns. That is why the result is kept in done and asserted only after the sink is gone.
  base::SetDebugSink([&outputs](const std::wstring& text) { outputs.push_back(text); });
  CCurlHttpBase http(server.url("/status?code=200&body=v"), "", 0, 0, true);
  const bool done = http.performSafe();
  base::SetDebugSink(nullptr);
  ASSERT_TRUE(done) << Error(http);
  bool sawRequestLine = false;
  // Writing i + 1 < size() keeps outputs[i + 1] in range and also holds for an empty list, where
  // size() - 1 would wrap around.
  for (size_t i = 0; i + 1 < outputs.size(); ++i) {
    if (outputs[i].rfind(L"Type:2,GET /status", 0) == 0) {  // CURLINFO_HEADER_OUT
      sawRequestLine = true;
      EXPECT_EQ(outputs[i + 1], L"\r\n");
    }
  }
  EXPECT_TRUE(sawRequestLine) << outputs.size() << " outputs";

  outputs.clear();
  // The sink is installed again so that an empty list means silence, not a missing listener.
  base::SetDebugSink([&outputs](const std::wstring& text) { outputs.push_back(text); });
  http.setVerbose(false);
  const bool quiet = http.performSafe();
  base::SetDebugSink(nullptr);
  ASSERT_TRUE(quiet) << Error(http);
  EXPECT_TRUE(outputs.empty());
}

// A body limit takes a reply of exactly that size, and stops one that is a
// byte longer whether it announced its length or not; the next request of
// the same object starts with the flag cleared.
TEST(HttpRequest, BodyLimitTakesUpToItsSizeAndStopsOneByteMore) {
  LocalServer server;
  ASSERT_TRUE(server.running());
  struct Case {
    std::string path;
    bool taken;
  } cases[] = {
      {"/files/a.bin?size=1000", true},  {"/files/a.bin?size=1000&nolength=1", true},
      {"/files/a.bin?size=1001", false}, {"/files/a.bin?size=1001&nolength=1", false},
      {"/endless?chunk=300", false},
  };
  // The URL is set per case, so one object goes through all of them. The limit of 5000 ms ends the
  // /endless case even if the body limit should fail to.
  CCurlHttpBase http("", "", 0, 5000, false);
  http.setBodyLimit(1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    http.setUrl(server.url(c.path));
    EXPECT_EQ(http.performSafe(), c.taken) << Error(http);
    // The flag tells a body that was too long from other failures; performSafe returns false for
    // both.
    EXPECT_EQ(http.isBodyLimitExceeded(), !c.taken);
    // Bytes over the limit are never stored, not even in a failed request. With chunks of 300,
    // three make 900 and the fourth would make 1200.
    EXPECT_LE(http.getBodySize(), 1000u);
    if (c.taken) EXPECT_EQ(http.getBodySize(), 1000u);
    else EXPECT_FALSE(Error(http).empty());
  }
}

// A reply with bytes past its Content-Length, whether they come with the
// body or a moment later, leaves nothing for the next request of the same
// object to read as its reply.
TEST(HttpRequest, BytesPastTheAnnouncedLengthDoNotReachTheNextRequest) {
  LocalServer server;
  ASSERT_TRUE(server.running());
  CCurlHttpBase http("", "", 0, 5000, false);
  // With 0 the surplus comes along with the reply; with 200 it comes when the reply has already
  // been read to its end and the connection looks idle.
  for (const char* delay : {"0", "200"}) {
    SCOPED_TRACE(std::string("surplus after ") + delay + " ms");
    http.setUrl(server.url(std::string("/overlong?delay_ms=") + delay));
    ASSERT_TRUE(http.performSafe()) << Error(http);
    EXPECT_EQ(std::string(http.getBody()), "reply");
    // Let the late surplus arrive before the next request goes out.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    http.setUrl(server.url("/status?code=200&body=next"));
    ASSERT_TRUE(http.performSafe()) << Error(http);
    // On a connection used again, the surplus would stand in front of this reply and be read in
    // its place.
    EXPECT_EQ(std::string(http.getBody()), "next");
  }
}

// Requests in a row on one thread, each by an object of its own as the
// program makes them, go over one connection; a reply that leaves the
// connection in doubt (bytes past its length, a body over the limit, a
// time-out) closes it, and the request after it opens a new one. Another
// thread keeps connections of its own.
TEST(HttpRequest, RequestsInARowShareAConnectionUntilAReplyLeavesItInDoubt) {
  LocalServer server;
  ASSERT_TRUE(server.running());
  const struct {
    const char* path;
    // 0 means no limit: the steps that carry it take their bodies whole.
    size_t bodyLimit;
    int timeoutMs;
    bool succeeds;
    bool newConnection;
    int pauseAfterMs;  // for bytes that come after the reply
  } steps[] = {
      {"/status?code=200&body=one", 0, 5000, true, true, 0},
      {"/status?code=200&body=two", 0, 5000, true, false, 0},
      {"/status?code=404&body=missing", 0, 5000, true, false, 0},
      {"/overlong?delay_ms=0", 0, 5000, true, false, 100},
      {"/status?code=200&body=after", 0, 5000, true, true, 0},
      {"/overlong?delay_ms=200", 0, 5000, true, false, 400},
      {"/status?code=200&body=after", 0, 5000, true, true, 0},
      {"/files/a.bin?size=1001", 1000, 5000, false, false, 0},
      {"/status?code=200&body=after", 0, 5000, true, true, 0},
      {"/stall", 0, 300, false, false, 0},
      {"/status?code=200&body=after", 0, 5000, true, true, 0},
      {"/status?code=200&body=again", 0, 5000, true, false, 0},
  };
  // The server's numbers start above 0 and grow with each connection, so 0 makes the first step
  // count as a new one.
  int lastConnection = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.path);
    // The object lives for one step only, so a connection found again in the next step was kept
    // outside it.
    CCurlHttpBase http(server.url(step.path), "", 0, step.timeoutMs, false);
    http.setBodyLimit(step.bodyLimit);
    EXPECT_EQ(http.performSafe(), step.succeeds) << Error(http);
    // The server records a request even if it never answers it, so the /stall step has its entry
    // too.
    const std::vector<RecordedRequest> requests = server.requests();
    ASSERT_FALSE(requests.empty());
    ASSERT_EQ(requests.back().path, step.path);
    // A step that leaves the connection in doubt still travels over the kept one; the change shows
    // in the step after it. /overlong, for example, has the old number and the following /status a
    // higher one.
    if (step.newConnection) EXPECT_GT(requests.back().connection, lastConnection);
    else EXPECT_EQ(requests.back().connection, lastConnection);
    lastConnection = requests.back().connection;
    std::this_thread::sleep_for(std::chrono::milliseconds(step.pauseAfterMs));
  }
  int otherThreads = 0;
  // The join follows at once, so the references to the locals stay valid and otherThreads is
  // written before it is read.
  std::thread([&] {
    CCurlHttpBase http(server.url("/status?code=200&body=elsewhere"), "", 0, 5000, false);
    EXPECT_TRUE(http.performSafe()) << Error(http);
    otherThreads = server.requests().back().connection;
  }).join();
  EXPECT_GT(otherThreads, lastConnection);
  CCurlHttpBase http(server.url("/status?code=200&body=home"), "", 0, 5000, false);
  ASSERT_TRUE(http.performSafe()) << Error(http);
  EXPECT_EQ(server.requests().back().connection, lastConnection) << "the thread's own connection is still kept";
}

// A request that follows redirects: HTTPS leads only to HTTPS, HTTP may
// lead to either.
class RedirectedRequest : public CCurlHttpBase {
 public:
  RedirectedRequest(const std::string& url, const std::string& caFile) : CCurlHttpBase(url, caFile, 0, 5000, false) {}
  // The starting URL is passed along because its scheme decides where a redirect may lead. A false
  // result reports that libcurl did not take the options.
  bool curSetOpt() override { return FollowRedirects(curl_, getUrl(), 5) == CURLE_OK; }
};

TEST(HttpRequest, ARedirectNeverLeadsFromHttpsToHttp) {
  const online_test::TestCertificates& certs = online_test::Certificates();
  LocalServer secure(certs.ipCert, certs.ipKey);
  LocalServer plain;
  ASSERT_TRUE(secure.running());
  ASSERT_TRUE(plain.running());
  const std::string plainTarget = plain.url("/status?code=200&body=plain");
  const std::string secureTarget = secure.url("/status?code=200&body=secure");

  // The target has its own ? and &, so it is escaped; otherwise its body parameter would be read
  // as one of /redirect.
  RedirectedRequest down(secure.url("/redirect?to=" + UrlEncode(plainTarget, false)), certs.caFile);
  EXPECT_FALSE(down.performSafe());
  EXPECT_NE(Error(down).find(L"protocol"), std::wstring::npos) << Error(down);
  // The redirect has to be refused before anything goes out in plain text, not after the reply has
  // come.
  EXPECT_TRUE(plain.requests().empty());

  // The same kind of redirect with an HTTPS target succeeds, which shows that the failure above is
  // due to the scheme and not to redirects as such.
  RedirectedRequest across(secure.url("/redirect?to=" + UrlEncode(secureTarget, false)), certs.caFile);
  ASSERT_TRUE(across.performSafe()) << Error(across);
  EXPECT_EQ(std::string(across.getBody()), "secure");

  // The first hop is plain HTTP, but the CA file is needed for the second.
  RedirectedRequest up(plain.url("/redirect?to=" + UrlEncode(secureTarget, false)), certs.caFile);
  ASSERT_TRUE(up.performSafe()) << Error(up);
  EXPECT_EQ(std::string(up.getBody()), "secure");
}

}  // namespace
