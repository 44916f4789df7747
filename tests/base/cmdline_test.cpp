// key="value" command lines: building, parsing, and the round trip through
// a child's argument vector.
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/CmdLineParse.h"
#include "base/CodePage.h"
#include "support/Process.h"

namespace {

// Drives CCmdLineParse in both directions: setValue and toCmdLine build key="value" text, while
// parseCmdLine, or the argument constructor followed by parse, reads such text back. values()
// shows the raw text found for a key, whereas getValue hands back the value without its quoting.
// The round-trip tests send awkward values from a builder to a second object, directly, through
// SplitArguments and through a real process. The last test covers CRegExW, which falls back on its
// own fields when it is given empty arguments.
TEST(CmdLineBuild, UpdaterSwitchesInKeyOrder) {
  CCmdLineParse cmd;
  cmd.setValue(L"/verinfo", L"1.0");
  cmd.setValue(L"/appfile", L"/opt/Quorvale app/quorvale");
  cmd.setValue(L"/ppid", L"1234");
  std::wstring line;
  ASSERT_TRUE(cmd.toCmdLine(line));
  EXPECT_EQ(line, L"/appfile=\"/opt/Quorvale app/quorvale\" /ppid=\"1234\" /verinfo=\"1.0\"");
}

// Building keeps the case of keys, so /A and /a are two switches, and /A comes first because 'A'
// (65) sorts before 'a' (97). Parsing differs: it folds keys to lower case. An object without
// values still builds successfully and overwrites the line with empty text.
TEST(CmdLineBuild, KeysAsGivenAndLaterValuesWin) {
  CCmdLineParse cmd;
  cmd.setValue(L"/a", L"1");
  cmd.setValue(L"/a", L"2");
  cmd.setValue(L"/A", L"3");
  std::wstring line;
  ASSERT_TRUE(cmd.toCmdLine(line));
  EXPECT_EQ(line, L"/A=\"3\" /a=\"2\"");
  CCmdLineParse empty;
  ASSERT_TRUE(empty.toCmdLine(line));
  EXPECT_EQ(line, L"");
}

TEST(CmdLineBuild, QuotesInValuesAreEscapedAndBadKeysRefused) {
  const struct {
    const wchar_t* value;
    const wchar_t* written;
  } cases[] = {
      {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
      {L"\"", L"\"\\\"\""},
      {L"dir\\", L"\"dir\\\\\""},                // a trailing backslash would escape the closing quote
      {L"a\\\"b", L"\"a\\\\\\\"b\""},            // backslash then quote
      {L"C:\\dir\\file", L"\"C:\\dir\\file\""},  // other backslashes stay single
      {L"", L"\"\""},
  };
  // A backslash is doubled only when a quote follows it, the closing quote included. One backslash
  // before a quote therefore becomes three: two for itself and one to escape the quote.
  // UnquoteValue must undo exactly this.
  for (const auto& c : cases) {
    EXPECT_EQ(CCmdLineParse::QuoteValue(c.value), c.written) << c.value;
    EXPECT_EQ(CCmdLineParse::UnquoteValue(c.written), c.value) << c.written;
  }
  // setValue reports nothing about a bad key; the refusal comes from toCmdLine. A blank, '=' or
  // quote inside a key would make the written text ambiguous to read back.
  for (const wchar_t* key : {L"", L"/", L"noslash", L"/a b", L"/a=b", L"/a\"b"}) {
    CCmdLineParse cmd;
    cmd.setValue(key, L"v");
    // The old text shows that a failed build clears the output instead of leaving it as it was.
    std::wstring line = L"stale";
    EXPECT_FALSE(cmd.toCmdLine(line)) << key;
    EXPECT_EQ(line, L"");
    EXPECT_NE(std::wstring(cmd.getLastError()).find(L"Err:"), std::wstring::npos);
  }
}

struct ParseCase {
  const char* name;
  const wchar_t* text;
  bool ok;
  // Expected keys are in lower case, and quoted values keep their quotes and escapes, because
  // values() is compared and not getValue.
  std::map<std::wstring, std::wstring> values;
};

class CmdLineParseCases : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CmdLineParseCases, ReadsPairs) {
  const ParseCase& c = GetParam();
  CCmdLineParse cmd;
  EXPECT_EQ(cmd.parseCmdLine(c.text), c.ok);
  EXPECT_EQ(cmd.values(), c.values);
}

// In EscapedQuoteStaysInside the escaped quote does not end the value, so /b=2 belongs to /a and
// only /a and /c are found. An unclosed quote runs to the end of the text. The case names become
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CmdLineParseCases,
    ::testing::Values(
        ParseCase{"QuotedKeepsQuotes", L"/A=\"x y\" /b=2", true, {{L"/a", L"\"x y\""}, {L"/b", L"2"}}},
        ParseCase{"EmptyValue", L"/a=", true, {{L"/a", L""}}},
        ParseCase{"BlanksBeforeEquals", L"/a  =1", true, {{L"/a", L"1"}}},
        ParseCase{"WordsBetweenAreIgnored", L"word /a=1 other /b=\"2\"", true, {{L"/a", L"1"}, {L"/b", L"\"2\""}}},
        ParseCase{"LaterSwitchWins", L"/a=1 /A=2", true, {{L"/a", L"2"}}},
        ParseCase{"EqualsInsideQuotedValue", L"/a=\"b=c\" /d=1", true, {{L"/a", L"\"b=c\""}, {L"/d", L"1"}}},
        ParseCase{
            "EscapedQuoteStaysInside", L"/a=\"x \\\" /b=2\" /c=3", true, {{L"/a", L"\"x \\\" /b=2\""}, {L"/c", L"3"}}},
        ParseCase{"UnclosedQuote", L"/a=\"xyz", true, {{L"/a", L"\"xyz"}}},
        ParseCase{"NoPair", L"just words", false, {}}, ParseCase{"Empty", L"", false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CmdLineParse, FailureTextNamesTheCommandLine) {
  CCmdLineParse cmd;
  // A value set before a failed parse must not survive it, or a caller could take it for parsed
  // input.
  cmd.setValue(L"/old", L"1");
  EXPECT_FALSE(cmd.parseCmdLine(L"nothing here"));
  EXPECT_TRUE(cmd.values().empty());
  EXPECT_STREQ(cmd.getLastError(), L"Err:无法解析命令行参数\r\nnothing here");
}

TEST(CmdLineParse, ArgumentConstructorJoinsAfterTheProgram) {
  std::vector<std::wstring> args = {L"program", L"/a=1", L"/b=2"};
  std::vector<wchar_t*> argv;
  // The pointers refer to the strings inside args, so args must stay unchanged while argv is in
  // use.
  for (auto& a : args) argv.push_back(a.data());
  CCmdLineParse cmd(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(cmd.joinedText(), L"/a=1 /b=2");
  ASSERT_TRUE(cmd.parse());
  EXPECT_EQ(cmd.values(), (std::map<std::wstring, std::wstring>{{L"/a", L"1"}, {L"/b", L"2"}}));
}

// What the builder wrote is what a child reads back: the launcher splits
// the text into an argument vector, the child joins and parses it.
TEST(CmdLineRoundTrip, ValuesSurviveTheChildsArgumentVector) {
  const std::vector<std::wstring> values = {
      L"plain",
      L"/opt/Quorvale app/quorvale",
      L"录音 文件.mp3",
      L"say \"hi\" /x=1",
      L"\"quoted\"",
      L"back\\slash\\",
      L"a\\\"b",
      L"tab\tand  two blanks",
      L"",
      L"=\"",
  };
  for (const auto& value : values) {
    CCmdLineParse builder;
    builder.setValue(L"/value", value);
    // Despite its name, /after is written before /value, because the output is in key order. The
    // awkward value thus ends the line, where a wrongly escaped trailing backslash would spoil the
    // closing quote.
    builder.setValue(L"/after", L"next");
    std::wstring line;
    ASSERT_TRUE(builder.toCmdLine(line));

    // The same object parses its own text back.
    CCmdLineParse direct;
    ASSERT_TRUE(direct.parseCmdLine(line)) << line;
    std::wstring out;
    ASSERT_TRUE(direct.getValue(L"/value", out));
    EXPECT_EQ(out, value) << line;
    ASSERT_TRUE(direct.getValue(L"/after", out));
    EXPECT_EQ(out, L"next") << line;

    // Through an argument vector.
    std::vector<std::wstring> args = CCmdLineParse::SplitArguments(line);
    // The constructor skips the first argument as the program name, so one is put in front. The
    // count of three then proves that blanks inside the value did not split it.
    args.insert(args.begin(), L"child");
    ASSERT_EQ(args.size(), 3u) << line;
    std::vector<wchar_t*> argv;
    for (auto& a : args) argv.push_back(a.data());
    CCmdLineParse child(static_cast<int>(argv.size()), argv.data());
    // Splitting removed the outer quotes, so the joined text has to be quoted again where needed.
    // Otherwise the value say "hi" /x=1 would read as a switch of its own at /x.
    ASSERT_TRUE(child.parse()) << child.joinedText();
    ASSERT_TRUE(child.getValue(L"/value", out));
    EXPECT_EQ(out, value) << child.joinedText();
    ASSERT_TRUE(child.getValue(L"/after", out));
    EXPECT_EQ(out, L"next");
  }
}

// The argument vector a real child process receives through execve: the
// child (coreutils' printf) writes each argument back, NUL-terminated.
std::vector<std::wstring> ArgumentsSeenByAChild(const std::vector<std::wstring>& args) {
  // printf repeats its format until the arguments run out, and turns the \0 in it into a NUL byte.
  // With no arguments it would still print the format once, which would read here as one empty
  // argument.
  std::vector<std::string> utf8 = {"/usr/bin/printf", "%s\\0"};
  for (const auto& a : args) utf8.push_back(WStringToUtf8Ret(a));
  const std::string bytes = test_support::Run(utf8).out;
  std::vector<std::wstring> seen;
  // Each NUL closes one argument, so empty ones are kept: the bytes a, NUL, NUL give "a" and "".
  for (size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
    seen.push_back(Utf8ToWStringRet(bytes.substr(start, end - start)));
  return seen;
}

TEST(CmdLineRoundTrip, ARealChildProcessReadsBackWhatWasBuilt) {
  CCmdLineParse builder;
  builder.setValue(L"/appfile", L"/opt/Quorvale 录音/quorvale");
  builder.setValue(L"/ppid", L"4321");
  builder.setValue(L"/verinfo", L"2.0 \"beta\"");
  std::wstring line;
  ASSERT_TRUE(builder.toCmdLine(line));

  std::vector<std::wstring> args = ArgumentsSeenByAChild(CCmdLineParse::SplitArguments(line));
  ASSERT_EQ(args.size(), 3u);
  args.insert(args.begin(), L"/opt/Hovrane");
  // The child's own main gets its arguments as UTF-8.
  std::vector<std::string> utf8;
  for (const auto& a : args) utf8.push_back(WStringToUtf8Ret(a));
  std::vector<char*> argv;
  for (auto& a : utf8) argv.push_back(a.data());
  CCmdLineParse child(static_cast<int>(argv.size()), argv.data());
  ASSERT_TRUE(child.parse()) << child.getLastError();
  std::wstring value;
  ASSERT_TRUE(child.getValue(L"/appfile", value));
  EXPECT_EQ(value, L"/opt/Quorvale 录音/quorvale");
  ASSERT_TRUE(child.getValue(L"/ppid", value));
  EXPECT_EQ(value, L"4321");
  ASSERT_TRUE(child.getValue(L"/verinfo", value));
  EXPECT_EQ(value, L"2.0 \"beta\"");
}

TEST(CmdLineSplit, ArgumentRules) {
  using V = std::vector<std::wstring>;
  EXPECT_EQ(CCmdLineParse::SplitArguments(L"  a  b "), (V{L"a", L"b"}));
  // Quotes group text and then vanish, but an empty pair still yields an empty argument.
  EXPECT_EQ(CCmdLineParse::SplitArguments(L"/k=\"x y\" \"\""), (V{L"/k=x y", L""}));
  // Two backslashes before a quote give one backslash, and the quote still opens a quoted part. In
  // the next case a single backslash makes the quote literal, and a backslash before another
  // character stays as it is.
  EXPECT_EQ(CCmdLineParse::SplitArguments(L"a\\\\\"b c\""), (V{L"a\\b c"}));
  EXPECT_EQ(CCmdLineParse::SplitArguments(L"a\\b \\\"q"), (V{L"a\\b", L"\"q"}));
  EXPECT_EQ(CCmdLineParse::SplitArguments(L""), V{});
}

TEST(RegEx, FetchAllGroupsDefaultsAndBadPatterns) {
  // The constructor takes the subject first and the pattern second; fetchAll takes them the other
  // way round, after the result.
  CRegExW regex(L"k1=v1;k2=;", L"(\\w+)=(\\w*)(x)?");
  std::vector<std::vector<std::wstring>> result;
  ASSERT_TRUE(regex.fetchAll(result, L"", L""));  // both from the fields
  ASSERT_EQ(result.size(), 2u);
  // Item 0 is the whole match and the groups follow. The optional third group matched nothing but
  // still fills its place with an empty string, so indexes stay fixed.
  EXPECT_EQ(result[0], (std::vector<std::wstring>{L"k1=v1", L"k1", L"v1", L""}));
  EXPECT_EQ(result[1], (std::vector<std::wstring>{L"k2=", L"k2", L"", L""}));

  EXPECT_FALSE(regex.fetchAll(result, L"(unclosed", L"text"));
  EXPECT_EQ(std::wstring(regex.getLastError()).rfind(L"fetch boost::bad_expression ", 0), 0u) << regex.getLastError();

  CRegExW empty;
  result = {{L"kept"}};
  // Without a subject the result is left alone, while a search that finds nothing empties it. Both
  // return false.
  EXPECT_FALSE(empty.fetchAll(result, L"a", L""));  // no subject anywhere
  EXPECT_EQ(result.size(), 1u);
  EXPECT_FALSE(empty.fetchAll(result, L"zz", L"abc"));  // no match
  EXPECT_TRUE(result.empty());
}

}  // namespace
