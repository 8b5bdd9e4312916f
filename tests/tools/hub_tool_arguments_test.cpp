/*
 * Feeds faulty command lines to the list, monitor and simulate commands and expects each to throw
 * a UsageError whose text names the mistake. The commands are called directly, so no process is
 * started and no exit status is seen here.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/zentik-hub/cli.h"

namespace zentik::hubtool {
namespace {

// Bad command lines are refused before anything is opened or started, with
// a message that says what is wrong (main turns it into exit status 2).
TEST(HubToolArguments, BadCommandLinesAreRefusedWithAClearReason) {
  const std::string badScript = ::testing::TempDir() + "zentik-bad-script.txt";
  if (FILE* f = std::fopen(badScript.c_str(), "w")) {
    // The second line names ring 2 without its quarter, so the last case checks that a script's
    // mistake surfaces as a usage error with its line number.
    std::fputs("0\n2\n", f);
    std::fclose(f);
  }
  const struct {
    int (*run)(Args);
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {runList, {"extra"}, "unknown argument 'extra'"},
      {runMonitor, {"--settings", "x.json"}, "--settings needs --service"},
      {runMonitor, {"--port"}, "--port needs a value"},
      {runMonitor, {"--fast"}, "unknown option '--fast'"},
      {runSimulate, {"--rate", "0"}, "--rate takes a number from 0.1 to 6000"},
      {runSimulate, {"--keepalive", "-5"}, "--keepalive takes a whole number"},
      {runSimulate, {"--duration", "soon"}, "not 'soon'"},
      {runSimulate, {"--script", "/nonexistent/zentik.txt"}, "cannot read script"},
      {runSimulate, {"--script", badScript}, "line 2"},
  };
  for (const auto& c : cases) {
    try {
      c.run(Args(c.args));
      ADD_FAILURE() << "accepted: " << ::testing::PrintToString(c.args);
    } catch (const UsageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  // Reached even when a case fails, since the checks in the loop do not end the test.
  std::remove(badScript.c_str());
}

}  // namespace
}  // namespace zentik::hubtool
