// Opens the settings store on a file holding arbitrary bytes and reads every
// setting as text and as a switch. The store's parsing is inside its opening,
// so the file is a real one in a folder of the target's own. Opening must
// never crash; a setting reads as one type at most.

#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/qt/file_preferences_store.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// The keys the scoreboard reads, and one it does not.
const std::vector<std::string> keys = {"view",         "theme",   "sound", "preferredHubSerial", "seriesSize",
                                       "sessionPanel", "zoneMap", "other"};

// The store says in a line on standard error what it made of each file;
// those lines are not wanted for every input. A crash report still gets out:
// the sanitizers are given standard error of their own.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    dup2(_null, STDERR_FILENO);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    dup2(_saved, STDERR_FILENO);
  }
  static void setUp() {
    _saved = dup(STDERR_FILENO);
    _null = open("/dev/null", O_WRONLY);
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(_saved)));
  }

 private:
  static inline int _saved = -1;
  static inline int _null = -1;
};

// Removed when the run ends.
QTemporaryDir& folder() {
  static QTemporaryDir dir;
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  require(folder().isValid());
  QuietStderr::setUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zentik;
  const QString path = folder().filePath(QStringLiteral("settings.json"));
  {
    QFile file(path);
    require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    require(file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) == static_cast<qint64>(size));
  }
  QuietStderr quiet;
  auto store = FilePreferencesStore::open(path, keys);
  for (const auto& key : keys) {
    const bool text = store->getString(key).has_value();
    const bool flag = store->getBool(key).has_value();
    require(!(text && flag));
  }
  return 0;
}
