// The scripted server's process, its request log, the test certificates and
// the scratch folders of the online tests.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <strings.h>

#include <json/json.h>

#include "base/CodePage.h"
#include "support/online/local_server.h"

#include "support/Process.h"

namespace online_test {
namespace {

// Requests must reach the local server itself, never a proxy of the
// machine's environment.
const struct ProxyVariablesCleared {
  // Runs while the program's static objects are built, before main, so the variables are gone
  // before a test makes its first request.
  ProxyVariablesCleared() {
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
      unsetenv(name);
  }
} g_proxyVariablesCleared;

// mkdtemp replaces the six X's inside the buffer it is given, so `pattern` must be writable and
// afterwards holds the real name. An empty path means failure, which callers test for.
std::filesystem::path MakeTempFolder(const char* stem) {
  std::string pattern = (std::filesystem::temp_directory_path() / stem).string() + "-XXXXXX";
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

std::string PythonInterpreter() { return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

bool Openssl(const std::vector<std::string>& args) {
  std::vector<std::string> command = {"openssl"};
  command.insert(command.end(), args.begin(), args.end());
  return test_support::Run(command).Succeeded();
}

struct CertificateFolder {
  std::filesystem::path folder;
  TestCertificates files;
  // The one instance is the static in Certificates(), so the folder lasts until the process exits.
  // The error_code overload reports a failed removal there without throwing a filesystem error.
  ~CertificateFolder() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

// A server certificate for subjectAltName, signed by the CA in folder.
bool MakeServerCertificate(const std::filesystem::path& folder, const std::string& stem, const std::string& commonName,
                           const std::string& altName) {
  const std::string f = folder.string() + "/";
  // The stream is a temporary, closed at the end of this statement, so the extension file is
  // complete before openssl reads it.
  std::ofstream(f + stem + ".ext") << "subjectAltName=" << altName
                                   << "\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature"
                                      "\nextendedKeyUsage=serverAuth\n";
  // The first command makes an unencrypted key and a signing request, the second has the CA sign
  // it. The alternative name comes in through the extension file at signing, not through the
  // request. ca.pem and ca.key must already be in the folder.
  return Openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                  f + stem + ".key", "-out", f + stem + ".csr", "-subj", "/CN=" + commonName}) &&
         Openssl({"x509", "-req", "-in", f + stem + ".csr", "-CA", f + "ca.pem", "-CAkey", f + "ca.key",
                  "-CAcreateserial", "-days", "2", "-out", f + stem + ".pem", "-extfile", f + stem + ".ext"});
}

}  // namespace

// Names compare without regard to case and the first match wins. An absent header and one with an
// empty value both give an empty string.
std::string RecordedRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  return std::string();
}

// Built on the first call and shared by later ones. The CA is made first because both server
// certificates are signed with its key. The "ip" certificate matches the address url() uses, while
// "other" is signed by the same CA for a different host, so only its name is wrong.
const TestCertificates& Certificates() {
  static CertificateFolder made = [] {
    CertificateFolder result;
    result.folder = MakeTempFolder("quorvale-certs");
    const std::string f = result.folder.string() + "/";
    const bool ok =
        !result.folder.empty() &&
        Openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                 f + "ca.key", "-out", f + "ca.pem", "-days", "2", "-subj", "/CN=Quorvale Test CA", "-addext",
                 "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"}) &&
        MakeServerCertificate(result.folder, "ip", "127.0.0.1", "IP:127.0.0.1") &&
        MakeServerCertificate(result.folder, "other", "other-host.test", "DNS:other-host.test");
    // The paths are filled in together or not at all: one failed openssl run leaves them all
    // empty.
    if (ok) {
      result.files.caFile = f + "ca.pem";
      result.files.ipCert = f + "ip.pem";
      result.files.ipKey = f + "ip.key";
      result.files.otherHostCert = f + "other.pem";
      result.files.otherHostKey = f + "other.key";
    }
    return result;
  }();
  return made.files;
}

// A non-empty certificate alone decides for TLS; the key is passed on with it.
LocalServer::LocalServer(const std::string& certificate, const std::string& key) : tls_(!certificate.empty()) {
  folder_ = MakeTempFolder("quorvale-server");
  if (folder_.empty()) return;
  log_ = folder_ / "requests.jsonl";
  // Creates the log empty, so it exists before the first request arrives.
  std::ofstream(log_).close();

  test_support::Command command;
  command.args = {PythonInterpreter(), QUORVALE_TEST_HTTP_SERVER, "--log", log_.string()};
  if (tls_) command.args.insert(command.args.end(), {"--cert", certificate, "--key", key});
  command.out = test_support::Stream::Pipe();
  server_ = test_support::Process(command);
  // The port comes on its first line, within the time a loaded machine
  // takes to start python.
  std::string line;
  // If no line comes in time, port_ keeps its initial value; a line that does not start with a
  // number gives 0.
  if (server_.ReadLine(line, std::chrono::seconds(20))) port_ = std::atoi(line.c_str());
  server_.CloseOutput();
}

LocalServer::~LocalServer() {
  // The server goes first, since its log lies in the folder removed below.
  server_.Kill();
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

// `path` is appended as it stands, so it must bring its leading slash and any escaping.
std::string LocalServer::url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

// Rereads the whole log at each call, so a test can poll it while the server runs. Requests come
// in the order of their log lines.
std::vector<RecordedRequest> LocalServer::requests() const {
  std::vector<RecordedRequest> result;
  std::ifstream in(log_);
  std::string line;
  Json::CharReaderBuilder builder;
  while (std::getline(in, line)) {
    Json::Value entry;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // A line that is not valid JSON is skipped rather than ending the read.
    if (!reader->parse(line.data(), line.data() + line.size(), &entry, &errors)) continue;
    RecordedRequest request;
    request.method = entry["method"].asString();
    request.path = entry["path"].asString();
    request.connection = entry["connection"].asInt();
    const std::string hex = entry["body_hex"].asString();
    // Two hex digits make one byte: "4869" becomes "Hi". An odd digit at the end is ignored.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
      request.body += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    // Headers are logged as name and value pairs, which keeps their order and repeated names.
    for (const Json::Value& pair : entry["headers"])
      request.headers.emplace_back(pair[0].asString(), pair[1].asString());
    result.push_back(std::move(request));
  }
  return result;
}

// Each byte depends only on its absolute offset, so a range equals the same slice of the whole
// content. The i / 256 term makes successive 256-byte blocks differ: offset 0 gives 0, offset 256
// gives 1793 % 256 = 1.
std::string PatternBytes(size_t start, size_t end) {
  std::string bytes;
  // Without the test, an end below start would wrap to a huge unsigned size.
  bytes.reserve(end > start ? end - start : 0);
  for (size_t i = start; i < end; ++i) bytes += static_cast<char>((i * 7 + i / 256) % 256);
  return bytes;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  // When one string is the start of the other, this stops at the shorter length: "abc" against
  // "abcd" reports offset 3.
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                       << " were expected; first difference at offset " << at;
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {
std::pair<std::string, std::string> StemAndExtension(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  // A leading dot does not start an extension: ".profile" is all stem, while "a.tar.gz" splits
  // into "a.tar" and ".gz".
  if (dot == std::string::npos || dot == 0) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}
}  // namespace

std::vector<std::filesystem::path> PartFiles(const std::filesystem::path& folder, const std::string& name) {
  const auto [stem, extension] = StemAndExtension(name);
  const std::string prefix = "." + stem + ".part-";
  std::vector<std::filesystem::path> parts;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string candidate = entry.path().filename().string();
    // For "song.mp3" a match is ".song.part-", any six characters, then ".mp3": 11 + 6 + 4 = 21
    // characters. The length is tested first, so the subtraction below cannot wrap.
    if (candidate.size() == prefix.size() + 6 + extension.size() && candidate.rfind(prefix, 0) == 0 &&
        candidate.compare(candidate.size() - extension.size(), extension.size(), extension) == 0)
      parts.push_back(entry.path());
  }
  return parts;
}

// Only builds the path and creates nothing. The fixed tag has six characters, so PartFiles finds a
// file of this name.
std::filesystem::path EarlierPart(const std::filesystem::path& folder, const std::string& name) {
  const auto [stem, extension] = StemAndExtension(name);
  return folder / ("." + stem + ".part-Ea7l1r" + extension);
}

// Binding to port 0 lets the system pick a free port, which getsockname reads back. The socket
// never listens and is closed here, so the port is merely free at that moment. Returns 0 on
// failure.
int UnusedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

void ScratchTest::SetUp() {
  root_ = MakeTempFolder("quorvale-download");
  ASSERT_FALSE(root_.empty());
}

void ScratchTest::TearDown() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::wstring ScratchTest::WPath(const std::string& name) const { return Utf8ToWStringRet((root_ / name).string()); }

std::string FormDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size()) {
      // Skips the two digits; the loop's own step passes the percent sign. "a%20b+c" gives "a b
      // c", and a percent sign with fewer than two characters after it stays as it is.
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::map<std::string, std::string> DecodeForm(const std::string& body) {
  std::map<std::string, std::string> fields;
  size_t start = 0;
  // "a=1&b" gives a = "1" and b = "". The <= lets an empty last piece count, so an empty body
  // yields one field with an empty name. A repeated name keeps its last value.
  while (start <= body.size()) {
    size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    const std::string pair = body.substr(start, end - start);
    const size_t eq = pair.find('=');
    // Splitting comes before decoding, so an escaped & or = stays part of its name or value. Later
    // = signs belong to the value.
    fields[FormDecode(pair.substr(0, eq))] = eq == std::string::npos ? "" : FormDecode(pair.substr(eq + 1));
    start = end + 1;
  }
  return fields;
}

}  // namespace online_test
