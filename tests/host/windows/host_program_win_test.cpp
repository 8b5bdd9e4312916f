// The built zentik_scoreboard.exe as a user starts it, under Wine on a
// private X server, with the test engine beside it: where and how large its
// window opens at 96, 120 and 144 DPI, its smallest size, what reaches the
// engine from the command line, its exit status and what it says when the
// engine's view cannot be made.

#include <gtest/gtest.h>

#include "tests/host/windows/built_program.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zentik::host::testing::BuiltProgramFolder;


// Sets an environment variable of this process (inherited by the program)
// for one scope.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const wchar_t* name, const std::wstring& value) : _name(name) {
    SetEnvironmentVariableW(name, value.c_str());
  }
  ~ScopedEnvironment() { SetEnvironmentVariableW(_name, nullptr); }

 private:
  const wchar_t* _name;
};

// The user's DPI as Wine reads it when a program starts; restored after.
class ScopedLogPixels {
 public:
  explicit ScopedLogPixels(DWORD dpi) {
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &_key,
                    nullptr);
    DWORD size = sizeof _saved;
    _hadValue = RegQueryValueExW(_key, L"LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&_saved), &size) ==
                ERROR_SUCCESS;
    RegSetValueExW(_key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
  }
  ~ScopedLogPixels() {
    if (_hadValue) {
      RegSetValueExW(_key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&_saved), sizeof _saved);
    } else {
      RegDeleteValueW(_key, L"LogPixels");
    }
    RegCloseKey(_key);
  }

 private:
  HKEY _key = nullptr;
  DWORD _saved = 0;
  bool _hadValue = false;
};

// One run of the program.
class Program {
 public:
  // `arguments` is appended to the quoted program path as it is.
  explicit Program(const std::wstring& arguments = L"") {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    CreatePipe(&_errorsRead, &_errorsWrite, &inherit, 0);
    SetHandleInformation(_errorsRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = _errorsWrite;
    startup.hStdError = _errorsWrite;
    const std::wstring folder = BuiltProgramFolder();
    std::wstring commandLine = L"\"" + folder + L"\\zentik_scoreboard.exe\"" + arguments;
    // The program finds its data folder beside it, as when started from its
    // own folder; no console of its own (DETACHED_PROCESS).
    _started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                              folder.c_str(), &startup, &_process) != 0;
    CloseHandle(_errorsWrite);
    _errorsWrite = nullptr;
  }
  ~Program() {
    if (_started && WaitForSingleObject(_process.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(_process.hProcess, 99);
    }
    if (_started) {
      CloseHandle(_process.hProcess);
      CloseHandle(_process.hThread);
    }
    CloseHandle(_errorsRead);
  }

  bool started() const { return _started; }

  // The program's main window once it is visible; null if it is not within
  // ten seconds or the program ended first.
  HWND VisibleWindow() {
    for (int i = 0; i < 200; ++i) {
      HWND found = nullptr;
      for (HWND w = FindWindowExW(nullptr, nullptr, L"SCOREBOARD_HOST_WINDOW", nullptr); w;
           w = FindWindowExW(nullptr, w, L"SCOREBOARD_HOST_WINDOW", nullptr)) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == _process.dwProcessId && IsWindowVisible(w)) found = w;
      }
      if (found) return found;
      if (WaitForSingleObject(_process.hProcess, 50) == WAIT_OBJECT_0) return nullptr;
    }
    return nullptr;
  }

  // The exit status, or none if the program is still running after ten
  // seconds.
  std::optional<DWORD> ExitStatus() {
    if (WaitForSingleObject(_process.hProcess, 10000) != WAIT_OBJECT_0) return std::nullopt;
    DWORD status = 0;
    GetExitCodeProcess(_process.hProcess, &status);
    return status;
  }

  // Everything the program wrote to its standard error, once it has ended.
  std::string Errors() {
    std::string text;
    char buffer[512];
    DWORD n = 0;
    while (ReadFile(_errorsRead, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
    std::string plain;
    for (char c : text) {
      if (c != '\r') plain += c;
    }
    return plain;
  }

 private:
  PROCESS_INFORMATION _process{};
  HANDLE _errorsRead = nullptr;
  HANDLE _errorsWrite = nullptr;
  bool _started = false;
};

class ProgramTest : public ::testing::Test {
 protected:
  // This process reads the program's window in physical pixels.
  void SetUp() override { SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2); }
};

TEST_F(ProgramTest, TheWindowOpensScaledToTheMonitorsDpiWithItsMinimumSizeScaledAlike) {
  struct Case {
    DWORD dpi;
    RECT opened;  // left, top, right, bottom
    SIZE smallest;
  };
  const std::vector<Case> cases = {
      {96, {10, 10, 10 + 1200, 10 + 760}, {360, 420}},
      {120, {12, 12, 12 + 1500, 12 + 950}, {450, 525}},
      {144, {15, 15, 15 + 1800, 15 + 1140}, {540, 630}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.dpi) + " DPI");
    ScopedLogPixels dpi(c.dpi);
    Program program;
    ASSERT_TRUE(program.started());
    HWND window = program.VisibleWindow();
    ASSERT_NE(window, nullptr);
    RECT opened{};
    GetWindowRect(window, &opened);
    EXPECT_EQ(opened.left, c.opened.left);
    EXPECT_EQ(opened.top, c.opened.top);
    EXPECT_EQ(opened.right - opened.left, c.opened.right - c.opened.left);
    EXPECT_EQ(opened.bottom - opened.top, c.opened.bottom - c.opened.top);

    // Asked to be tiny, the window stops at its minimum tracking size.
    SetWindowPos(window, nullptr, 0, 0, 10, 10, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT smallest{};
    GetWindowRect(window, &smallest);
    EXPECT_EQ(smallest.right - smallest.left, c.smallest.cx);
    EXPECT_EQ(smallest.bottom - smallest.top, c.smallest.cy);

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.ExitStatus(), 0u);
  }
}

TEST_F(ProgramTest, ClosingTheWindowEndsTheProgramWithStatusZero) {
  Program program;
  ASSERT_TRUE(program.started());
  HWND window = program.VisibleWindow();
  ASSERT_NE(window, nullptr);
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.ExitStatus(), 0u);
  EXPECT_EQ(program.Errors(), "");
}

TEST_F(ProgramTest, AViewThatCannotBeMadeEndsTheProgramWithStatusOneAndNoWindow) {
  ScopedEnvironment fail(L"ZENTIK_TEST_ENGINE_FAIL_VIEW", L"1");
  Program program;
  ASSERT_TRUE(program.started());
  EXPECT_EQ(program.VisibleWindow(), nullptr);
  EXPECT_EQ(program.ExitStatus(), 1u);
  EXPECT_EQ(program.Errors(), "Failed to create view controller.\n");
}

// The arguments the engine was started with, from the test engine's report.
std::vector<std::string> ArgumentsReported(const std::wstring& report) {
  std::ifstream file{std::filesystem::path(report)};
  std::vector<std::string> arguments;
  std::string line;
  while (std::getline(file, line)) {
    if (line.rfind("argument ", 0) != 0) continue;
    std::string hex = line.substr(9), text;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    arguments.push_back(text);
  }
  return arguments;
}

TEST_F(ProgramTest, CommandLineArgumentsReachTheEngineAsUtf8) {
  struct Case {
    std::wstring arguments;
    std::vector<std::string> received;
  };
  const std::vector<Case> cases = {
      {L"", {}},
      {L" first \"second one\"", {"first", "second one"}},
      {L" a \xD800 b", {"a", "", "b"}},
  };
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  const std::wstring report = std::wstring(folder) + L"zentik_engine_report.txt";
  for (const auto& c : cases) {
    DeleteFileW(report.c_str());
    ScopedEnvironment reportTo(L"ZENTIK_TEST_ENGINE_REPORT", report);
    Program program(c.arguments);
    ASSERT_TRUE(program.started());
    HWND window = program.VisibleWindow();
    ASSERT_NE(window, nullptr);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.ExitStatus(), 0u);
    EXPECT_EQ(ArgumentsReported(report), c.received);
  }
  DeleteFileW(report.c_str());
}

TEST_F(ProgramTest, TheEngineIsStartedFromTheDataFolder) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  const std::wstring report = std::wstring(folder) + L"zentik_engine_paths.txt";
  ScopedEnvironment reportTo(L"ZENTIK_TEST_ENGINE_REPORT", report);
  Program program;
  HWND window = program.VisibleWindow();
  ASSERT_NE(window, nullptr);
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.ExitStatus(), 0u);
  std::ifstream file{std::filesystem::path(report)};
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), "assets data\\app_assets\nicu data\\icudtl.dat\naot data\\app.so\nentry \n");
  file.close();
  DeleteFileW(report.c_str());
}

}  // namespace
