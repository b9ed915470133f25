// Headless Chromium for the tests of the HTML report: the DOM of a page
// after its scripts ran (--dump-dom), and a screenshot of it.
//
// The browser is Debian's chromium, found through $TQ_CHROMIUM or on the
// PATH; tests without it report themselves skipped. Each call starts a
// browser of its own, with a fresh profile directory, no network services
// (no QUIC, background networking, component updates or sync), and
// --no-sandbox only when the tests run as root, since Chromium's sandbox
// refuses root (CI runs as root; users are not).
#pragma once

#include <string>

class HeadlessBrowser {
 public:
  // The program, or empty when there is none.
  static std::string Find();

  explicit HeadlessBrowser(std::string program);
  ~HeadlessBrowser();
  HeadlessBrowser(const HeadlessBrowser&) = delete;
  HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

  // The DOM of the page in file (at #fragment, when one is given), printed
  // once its scripts have run. False, with what the browser said in dom,
  // when it failed or did not finish within seconds.
  bool DumpDom(const std::string& file, int seconds, std::string& dom,
               const std::string& fragment = "");
  // A PNG of the page in a window of width x height.
  bool Screenshot(const std::string& file, const std::string& png, int width, int height,
                  int seconds, std::string& said);

 private:
  bool Run(const std::string& options, const std::string& url, int seconds, std::string& out);
  static std::string Url(const std::string& file, const std::string& fragment = "");

  std::string program_;
  std::string profiles_;  // a directory; each run has a fresh profile in it
  int runs_ = 0;
};
