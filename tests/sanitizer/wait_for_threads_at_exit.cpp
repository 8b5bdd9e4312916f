// Linked into the sanitizer build's programs only.
//
// LeakSanitizer checks for leaks at exit by stopping every thread and reading
// their stacks. A thread still on its way out at that moment can crash the
// check itself ("Tracer caught signal 11"). Qt's D-Bus thread is one: a
// static destructor stops it during exit, and its wait returns before the
// thread has fully ended. So, after the static destructors and before the
// check, the process waits while another thread is still running (a thread
// that is ending runs; one that stays, like an idle pool thread, sleeps), for
// at most a second.

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The state letter of /proc/self/task/<tid>/stat, after the name in brackets
// (which may itself hold brackets and spaces).
char stateOf(const char* tid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%s/stat", tid);
  FILE* stat = std::fopen(path, "r");
  if (!stat) return 'X';  // already gone
  char line[512] = {};
  const size_t read = std::fread(line, 1, sizeof line - 1, stat);
  std::fclose(stat);
  line[read] = '\0';
  const char* nameEnd = std::strrchr(line, ')');
  return nameEnd && nameEnd[1] == ' ' ? nameEnd[2] : 'X';
}

bool anotherThreadRuns() {
  DIR* tasks = ::opendir("/proc/self/task");
  if (!tasks) return false;
  char self[24];
  std::snprintf(self, sizeof self, "%ld", static_cast<long>(::syscall(SYS_gettid)));
  bool runs = false;
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] == '.' || std::strcmp(entry->d_name, self) == 0) continue;
    const char state = stateOf(entry->d_name);
    if (state == 'R' || state == 'D') {
      runs = true;
      break;
    }
  }
  ::closedir(tasks);
  return runs;
}

void waitForEndingThreads() {
  for (int waited = 0; waited < 1000 && anotherThreadRuns(); ++waited) ::usleep(1000);
}

// Registered before anything the program starts later, so it runs after
// their static destructors; the sanitizer registered its check before this.
__attribute__((constructor)) void registerWait() { std::atexit(waitForEndingThreads); }

}  // namespace
