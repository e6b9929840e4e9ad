#include "install/cpputil/url_opener.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "install/cpputil/logger.hpp"
#include "support/temp_dir.hpp"

namespace {

using install::cpputil::URLOpener;

TEST(URLOpener, AllowsDomainSubdomainsAndLocalDocuments) {
  std::string const allowed[] = {
      "https://quillford.com",        "https://www.quillford.com/path?q#f",
      "https://a.b.quillford.com/x",
      "https://quillford.com:8443/",   // another port still reaches the domain
      "https://www%2equillford.com/",  // browsers decode escapes in a host too
      "file:///tmp/readme.txt",       "file:///x/a.pdf",
      "file://localhost/x/a%2Epdf",   "file:///Docs/r\xC3\xA9sum\xC3\xA9.pdf?page=2#top"};
  for (auto const& url : allowed) {
    SCOPED_TRACE(url);
    EXPECT_TRUE(URLOpener::isAllowedUrl(url));
  }
}

TEST(URLOpener, RefusesEveryOtherDestination) {
  std::string const refused[] = {
      "", "quillford.com", "garbage text", "\xFF\xFE",
      // userinfo is refused outright, whichever side names the domain
      "https://quillford.com@evil.com", "https://evil.com@quillford.com",
      "https://x@quillford.com@evil.com/", "https://user:pass@www.quillford.com/",
      // backslashes, which browsers read as '/'
      "https://evil.com\\@quillford.com", "https://evil.com\\.quillford.com",
      // escaped delimiters and dots
      "https://evil.com%40quillford.com", "https://evil.com%2fquillford.com",
      "https://evil.com%5c.quillford.com", "https://quillford.com%2eevil.com",
      // control characters
      "https://quillford.com\r\nevil.com", "https://evil.com\t.quillford.com",
      std::string("https://evil.com\0.quillford.com", 31), "https://evil.com%00.quillford.com",
      // the domain somewhere other than the host
      "https://evil.com/quillford.com", "https://evil.com?.quillford.com",
      "https://evil.com#@quillford.com", "https:quillford.com", "https:///quillford.com",
      // look-alikes and trailing dots
      "https://evilquillford.com", "https://quillford.com.evil.com", "https://.quillford.com",
      "https://quillford.com.", "https://quillford\u3002com",
      // ports Boost.URL 1.81 would cut short, address literals
      "https://quillford.com:evil.com", "https://quillford.com:80evil.com/",
      "https://quillford.com:65536/", "https://127.0.0.1/", "https://[::1]/",
      "https://[v7.quillford.com]/",
      // case is compared as written
      "HTTPS://quillford.com", "https://QUILLFORD.COM", "https://www.Quillford.com",
      // other and doubled schemes
      "http://quillford.com", "javascript:alert(1)//https://quillford.com",
      "https://https://quillford.com",
      // file URLs without an allowed extension, or naming another machine
      "file:///x/a.PDF", "file:///x/a.pdf.exe", "file:///x.pdf/readme", "file:///x/readme",
      "file://evil.com/share/a.pdf", "FILE:///x/a.pdf"};
  for (auto const& url : refused) {
    SCOPED_TRACE(url);
    bool allowed = true;
    EXPECT_NO_THROW(allowed = URLOpener::isAllowedUrl(url));
    EXPECT_FALSE(allowed);
  }
}

// Lets openUrl run against a scripted launch instead of a real opener.
class ScriptedOpener : public URLOpener {
 public:
  enum class Outcome { status, runtime_error, non_standard };
  ScriptedOpener(Outcome outcome, int status) : outcome_(outcome), status_(status) {}

  int runCommand(std::string const& program,
                 std::vector<std::string> const& arguments) const override {
    program_ = program;
    arguments_ = arguments;
    if (outcome_ == Outcome::runtime_error)
      throw std::runtime_error("launch failed: no opener");
    if (outcome_ == Outcome::non_standard)
      throw 42;
    return status_;
  }

  mutable std::string program_;
  mutable std::vector<std::string> arguments_;

 private:
  Outcome outcome_;
  int status_;
};

// The messages of the entries in a log file, without their "(time) " prefix.
std::vector<std::string> logged_messages(std::filesystem::path const& file) {
  std::vector<std::string> messages;
  std::istringstream in(qx::test::read_file(file));
  for (std::string line; std::getline(in, line);) {
    auto const end_of_time = line.find(") ");
    messages.push_back(end_of_time == std::string::npos ? line : line.substr(end_of_time + 2));
  }
  return messages;
}

TEST(URLOpener, OpenUrlReportsFailuresInTheLog) {
  using Outcome = ScriptedOpener::Outcome;
  struct Case {
    Outcome outcome;
    int status;
    bool result;
    std::vector<std::string> lines;
  };
  std::string const url = "https://www.quillford.com/caf\xC3\xA9?a=1&b=2";
  Case const cases[] = {
      {Outcome::status, 0, true, {}},
      {Outcome::status, 1, false, {"Unable to open " + url + " 1"}},
      {Outcome::status, -2, false, {"Unable to open " + url + " -2"}},
      {Outcome::status, INT_MAX, false, {"Unable to open " + url}},
      {Outcome::runtime_error, 0, false, {"launch failed: no opener", "Unable to open " + url}},
      {Outcome::non_standard, 0, false, {"Unable to open " + url}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.status);
    qx::test::TempDir dir;
    auto const log = dir.path() / "install.log";
    ScriptedOpener const opener(c.outcome, c.status);
    std::optional<bool> result;
    {
      install::cpputil::logger::Logger const logger(log.string());
      EXPECT_NO_THROW(result = opener.openUrl(fl::i18n::utf8_to_ustring(url)));
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(logged_messages(log), c.lines);
#ifdef __APPLE__
    EXPECT_EQ(opener.program_, "/usr/bin/open");
#else
    EXPECT_EQ(opener.program_, "/usr/bin/xdg-open");
#endif
    EXPECT_EQ(opener.arguments_, std::vector<std::string>{url});
  }
}

TEST(URLOpener, RunCommandRunsTheProgramWithoutAShell) {
  URLOpener const opener;
  EXPECT_EQ(opener.runCommand("/bin/sh", {"-c", "exit 3"}), 3);

  qx::test::TempDir dir;
  std::string const out = dir.file("argument");
  std::string const planted = dir.file("planted");
  std::string const argument = "it's \"quoted\"; touch " + planted + " $(touch " + planted + ")";
  EXPECT_EQ(
      opener.runCommand("/bin/sh", {"-c", "printf '%s' \"$1\" > \"$2\"", "sh", argument, out}), 0);
  EXPECT_EQ(qx::test::read_file(out), argument);
  EXPECT_FALSE(std::filesystem::exists(planted));

  std::string const missing = dir.file("no-opener");
  try {
    static_cast<void>(opener.runCommand(missing, {"https://quillford.com"}));
    ADD_FAILURE() << "a missing program started";
  } catch (std::system_error const& error) {
    EXPECT_NE(std::string(error.what()).find(missing), std::string::npos) << error.what();
  }
}

}  // namespace
