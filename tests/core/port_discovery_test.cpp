// Reading Windows port records, matching them against a USB identity, and
// handing the enumeration to a worker. Runs on Linux and, cross-built, under
// Wine.

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "core/transport/port_discovery_internal.h"
#include "core/transport/serial_platform.h"
#include "tests/support/virtual_scheduler.h"
#include "platform/runtime/worker.h"
#include "tests/support/virtual_time.h"

namespace zentik {
namespace {

using testing::VirtualTimeTest;

// Written out apart from hubDeviceSpec, so records built with these ids stop matching if the spec
// changes.
constexpr int hubVendor = 0x1915;
constexpr int hubProduct = 0x0001;

// The result for a record without a recognised USB identity: all four optional fields stay empty.
PortInfo nameOnly(const std::string& name) { return PortInfo{name, {}, {}, {}, {}}; }
PortInfo usb(const std::string& name, int vendor, int product, std::optional<std::string> serial,
             std::optional<int> interfaceNumber) {
  return PortInfo{name, vendor, product, std::move(serial), interfaceNumber};
}

// One Windows record and the port it should become. The text in what is also turned into the
// test's name, so two cases must still differ once caseName has replaced their punctuation.
struct ParseCase {
  const char* what;
  std::string instanceId;
  std::string hardwareId;
  std::optional<std::string> parentInstanceId;
  PortInfo expected;
};

// googletest finds this by argument-dependent lookup and prints the label in place of the struct's
// raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.what; }

// "composite function: another interface" -> "composite_function_another_interface"
std::string caseName(const ::testing::TestParamInfo<ParseCase>& info) {
  // googletest accepts only letters, digits and underscores in a parameter name. A run of other
  // characters becomes one underscore, none is put at the start, and a trailing one is removed at
  // the end.
  std::string name;
  for (const char* p = info.param.what; *p; ++p) {
    // isalnum is undefined for negative values, which a plain char can hold.
    const bool alnum = std::isalnum(static_cast<unsigned char>(*p));
    if (alnum) {
      name += *p;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

class ParseUsbPortInfo : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseUsbPortInfo, ReadsIdsInterfaceAndSerial) {
  const auto& c = GetParam();
  // The port name is passed in from the expected result, because it is handed through and not read
  // from the ids.
  EXPECT_EQ(parseUsbPortInfo(c.instanceId, c.hardwareId, c.expected.portName, c.parentInstanceId), c.expected);
}

// The ids come from the VID, PID and MI parts, read as hex in either case, so MI_0A is interface
// 10. A composite function's own last segment, such as 6&1A2B3C4D&0&0000, is generated by Windows,
// so the serial is looked for in the parent's id. If that is generated too, or there is no parent,
// the serial stays empty. A plain device has no MI part and so no interface number. FTDIBUS joins
// its ids with a plus sign, which does not count as a USB identity.
INSTANTIATE_TEST_SUITE_P(
    WindowsRecords, ParseUsbPortInfo,
    ::testing::Values(
        ParseCase{"plain device", R"(USB\VID_1915&PID_0001\E1A2B3C4D5)", R"(USB\VID_1915&PID_0001&REV_0100)",
                  std::nullopt, usb("COM5", hubVendor, hubProduct, "E1A2B3C4D5", std::nullopt)},
        ParseCase{"plain device: its own serial wins over the parent", R"(USB\VID_1915&PID_0001\E1A2B3C4D5)",
                  R"(USB\VID_1915&PID_0001&REV_0100)", R"(USB\ROOT_HUB30\4&2F3A1B&0&0)",
                  usb("COM5", hubVendor, hubProduct, "E1A2B3C4D5", std::nullopt)},
        ParseCase{"composite function: generated suffix, serial from the parent",
                  R"(USB\VID_1915&PID_0001&MI_00\6&1A2B3C4D&0&0000)", R"(USB\VID_1915&PID_0001&REV_0100&MI_00)",
                  R"(USB\VID_1915&PID_0001\E1A2B3C4D5)", usb("COM6", hubVendor, hubProduct, "E1A2B3C4D5", 0)},
        ParseCase{"composite function: another interface", R"(USB\VID_1915&PID_0001&MI_02\6&1A2B3C4D&0&0002)",
                  R"(USB\VID_1915&PID_0001&REV_0100&MI_02)", R"(USB\VID_1915&PID_0001\E1A2B3C4D5)",
                  usb("COM7", hubVendor, hubProduct, "E1A2B3C4D5", 2)},
        ParseCase{"composite function whose parent is unknown", R"(USB\VID_1915&PID_0001&MI_00\6&1A2B3C4D&0&0000)",
                  R"(USB\VID_1915&PID_0001&REV_0100&MI_00)", std::nullopt,
                  usb("COM6", hubVendor, hubProduct, std::nullopt, 0)},
        ParseCase{"no serial anywhere", R"(USB\VID_1915&PID_0001&MI_00\6&1A2B3C4D&0&0000)",
                  R"(USB\VID_1915&PID_0001&REV_0100&MI_00)", R"(USB\VID_1915&PID_0001\5&3B2C1D&0&0001)",
                  usb("COM6", hubVendor, hubProduct, std::nullopt, 0)},
        ParseCase{"lower-case ids", R"(usb\vid_1915&pid_0001&mi_00\6&1a2b3c4d&0&0000)",
                  R"(usb\vid_1915&pid_0001&rev_0100&mi_00)", R"(usb\vid_1915&pid_0001\e1a2b3c4d5)",
                  usb("COM8", hubVendor, hubProduct, "e1a2b3c4d5", 0)},
        ParseCase{"hex digits above 9, and interface 0A", R"(USB\VID_ABCD&PID_EF01&MI_0A\6&1A2B&0&0010)",
                  R"(USB\VID_ABCD&PID_EF01&MI_0A)", std::nullopt, usb("COM9", 0xABCD, 0xEF01, std::nullopt, 10)},
        ParseCase{"short last group: not generated, taken as the serial", R"(USB\VID_1915&PID_0001\5&2C7F1B0A&0&3)",
                  R"(USB\VID_1915&PID_0001&REV_0100)", std::nullopt,
                  usb("COM3", hubVendor, hubProduct, "5&2C7F1B0A&0&3", std::nullopt)},
        ParseCase{"two-segment instance id: the parent is tried", R"(USB\VID_1915&PID_0001)",
                  R"(USB\VID_1915&PID_0001&REV_0100)", R"(USB\VID_1915&PID_0001\F00D)",
                  usb("COM4", hubVendor, hubProduct, "F00D", std::nullopt)},
        ParseCase{"first VID/PID pair wins", R"(USB\VID_1915&PID_0001\E1)", R"(USB\VID_1915&PID_0001 VID_0403&PID_6001)",
                  std::nullopt, usb("COM5", hubVendor, hubProduct, "E1", std::nullopt)},
        ParseCase{"another vendor's id form", R"(FTDIBUS\VID_0403+PID_6001+A50285BIA\0000)",
                  R"(FTDIBUS\VID_0403+PID_6001+A50285BIA)", std::nullopt, nameOnly("COM10")},
        ParseCase{"not USB at all", R"(ACPI\PNP0501\1)", R"(ACPI\PNP0501)", R"(ACPI\PNP0A08\0)", nameOnly("COM1")},
        ParseCase{"nothing known", "", "", std::nullopt, nameOnly("COM2")}),
    caseName);

// A last segment counts as generated when it has four groups joined by ampersands: a single digit,
// hex digits, digits, and a last group of exactly four. Anything that departs from this in one
// place is returned whole as the serial. With fewer than three segments there is no serial:
// "E1A2B3C4D5" alone gives none, though it looks like one.
TEST(SerialNumberIn, TakesTheLastOfThreeOrMoreSegmentsUnlessTheSystemMadeItUp) {
  const struct {
    const char* instanceId;
    std::optional<std::string> serial;
  } cases[] = {
      {R"(USB\VID_1915&PID_0001\E1A2B3C4D5)", "E1A2B3C4D5"},
      {R"(USB\VID_1915&PID_0001\e1A2b3)", "e1A2b3"},  // case kept
      {R"(A\B\C\D)", "D"},
      {R"(USB\VID_1915&PID_0001\)", std::nullopt},  // empty last segment
      {R"(USB\VID_1915&PID_0001)", std::nullopt},
      {R"(\E1A2B3C4D5)", std::nullopt},
      {"E1A2B3C4D5", std::nullopt},
      {"", std::nullopt},
      {R"(USB\X\6&1A2B3C4D&0&0000)", std::nullopt},
      {R"(USB\X\6&1a2b3c4d&12&0003)", std::nullopt},
      {R"(USB\X\5&2C7F1B0A&0&3)", "5&2C7F1B0A&0&3"},       // last group shorter than four
      {R"(USB\X\6&1A2B3C4D&0&00001)", "6&1A2B3C4D&0&00001"},  // longer than four
      {R"(USB\X\16&1A2B3C4D&0&0000)", "16&1A2B3C4D&0&0000"},  // first group of two digits
      {R"(USB\X\6&1A2G&0&0000)", "6&1A2G&0&0000"},            // not hexadecimal
      {R"(USB\X\x6&1A2B&0&0000)", "x6&1A2B&0&0000"},          // the whole text must match
  };
  for (const auto& c : cases) EXPECT_EQ(serialNumberIn(c.instanceId), c.serial) << c.instanceId;
}

TEST(MatchedPortsAmong, KeepsSpecOrderThenSystemOrderAndNeverMatchesPortsWithoutIds) {
  const UsbDeviceSpec other{0x0403, 0x6001, 0, "Other"};
  const UsbDeviceSpec zero{0, 0, 0, "Zero"};  // must not match ports without ids
  const std::vector<PortInfo> ports = {
      usb("COM3", hubVendor, hubProduct, "A", 0),
      nameOnly("COM1"),
      usb("COM4", 0x0403, 0x6001, "F", std::nullopt),
      usb("COM5", hubVendor, hubProduct, "B", std::nullopt),  // not composite: any interface
      usb("COM6", hubVendor, hubProduct, "C", 2),
      usb("COM7", hubVendor, 0x0002, "D", 0),
      usb("COM8", 0x1916, hubProduct, "E", 0),
      usb("COM9", hubVendor, hubProduct, std::nullopt, 0),
      usb("COM3", hubVendor, hubProduct, "A", 0),  // listed twice: kept twice
  };
  // The order of the specs comes first, so COM4 is last although it stands third in the list. COM6
  // fails on the interface, COM7 on the product and COM8 on the vendor. COM4 and COM5 have no
  // interface number and match a spec that asks for 0. COM9 has no serial and gets an empty
  // string.
  const std::vector<MatchedPort> expected = {
      {hubDeviceSpec, {"COM3", "A"}}, {hubDeviceSpec, {"COM5", "B"}}, {hubDeviceSpec, {"COM9", ""}},
      {hubDeviceSpec, {"COM3", "A"}}, {other, {"COM4", "F"}},
  };
  EXPECT_EQ(matchedPortsAmong({hubDeviceSpec, other, zero}, ports), expected);
  // An empty list on either side gives no matches; an empty spec list does not mean every port.
  EXPECT_TRUE(matchedPortsAmong({}, ports).empty());
  EXPECT_TRUE(matchedPortsAmong({hubDeviceSpec}, {}).empty());
}

TEST(MatchedPortsAmong, WindowsRecordsOfTheHubEndToEnd) {
  const auto parent = std::optional<std::string>(R"(USB\VID_1915&PID_0001\E1A2B3C4D5)");
  // COM5 and COM6 are two functions of one Hub and take the serial from the same parent, but COM6
  // is interface 2 and drops out. COM7 has no USB ids after parsing. Three matches remain: COM5
  // and COM8 twice.
  const std::vector<PortInfo> ports = {
      parseUsbPortInfo(R"(USB\VID_1915&PID_0001&MI_00\6&1A2B3C4D&0&0000)", R"(USB\VID_1915&PID_0001&REV_0100&MI_00)",
                       "COM5", parent),
      parseUsbPortInfo(R"(USB\VID_1915&PID_0001&MI_02\6&1A2B3C4D&0&0002)", R"(USB\VID_1915&PID_0001&REV_0100&MI_02)",
                       "COM6", parent),
      parseUsbPortInfo(R"(FTDIBUS\VID_0403+PID_6001+A5\0000)", R"(FTDIBUS\VID_0403+PID_6001+A5)", "COM7", {}),
      // Two functions without any serial on the same name: equal ports.
      parseUsbPortInfo(R"(USB\VID_1915&PID_0001)", R"(USB\VID_1915&PID_0001)", "COM8", {}),
      parseUsbPortInfo(R"(USB\VID_1915&PID_0001&MI_00\6&1&0&0000)", R"(USB\VID_1915&PID_0001&MI_00)", "COM8", {}),
  };
  const auto matched = matchedPortsAmong({hubDeviceSpec}, ports);
  ASSERT_EQ(matched.size(), 3u);
  EXPECT_EQ(matched[0].port, (DiscoveredPort{"COM5", "E1A2B3C4D5"}));
  EXPECT_EQ(matched[1].port, (DiscoveredPort{"COM8", ""}));
  // One record has no interface number and the other has interface 0, but a match holds the spec
  // that was asked for, not the number found. The two are therefore equal, and matching does not
  // merge them.
  EXPECT_EQ(matched[1], matched[2]);
}

TEST(MatchedPort, ComparesHashesAndPrintsByValue) {
  const MatchedPort a{hubDeviceSpec, {"COM5", "E1A2B3C4D5"}};
  const MatchedPort otherSerial{hubDeviceSpec, {"COM5", "E1A2B3C4D6"}};
  const MatchedPort otherPath{hubDeviceSpec, {"COM6", "E1A2B3C4D5"}};
  // Same port and same ids, with just the interface of the spec changed: the spec is part of the
  // identity.
  const MatchedPort otherInterface{{0x1915, 0x0001, 2, "Hub"}, {"COM5", "E1A2B3C4D5"}};
  const MatchedPort otherDevice{{0x0403, 0x6001, 0, "Other"}, {"COM5", "E1A2B3C4D5"}};

  std::unordered_set<MatchedPort> set{a, otherSerial, otherPath, otherInterface, otherDevice};
  EXPECT_EQ(set.size(), 5u);
  // Built separately from a, so the refusal shows that hash and equality go by content.
  EXPECT_FALSE(set.insert(MatchedPort{hubDeviceSpec, {"COM5", "E1A2B3C4D5"}}).second);

  EXPECT_EQ(toString(a), "MatchedPort(COM5, E1A2B3C4D5, 1915:0001 interface 0)");
  EXPECT_EQ(toString(otherDevice), "MatchedPort(COM5, E1A2B3C4D5, 0403:6001 interface 0)");
  // The ids are padded to four hex digits but not cut, so 0xABC prints as 0ABC and 0x12345 in
  // full. The interface is decimal, and an empty serial leaves its place between the commas empty.
  EXPECT_EQ(toString(MatchedPort{{0x12345, 0xABC, 12, "Wide"}, {"COM10", ""}}),
            "MatchedPort(COM10, , 12345:0ABC interface 12)");
}

// --- the worker ---------------------------------------------------------------

using SystemPorts = VirtualTimeTest;

TEST_F(SystemPorts, TheListIsMadeOnAnotherThreadAndHandedBackThroughTheMainLoop) {
  // Shared with the lambda, which writes it on the worker. It starts as the id that stands for no
  // thread.
  auto enumeratedOn = std::make_shared<std::atomic<std::thread::id>>();
  const std::vector<PortInfo> list = {usb("COM5", hubVendor, hubProduct, "E1", 0), nameOnly("COM1")};
  auto future = systemPortsFrom([enumeratedOn, list] {
    enumeratedOn->store(std::this_thread::get_id());
    return list;
  });
  // This holds even if the worker has already finished, because the main loop has not run since
  // the call.
  EXPECT_FALSE(future.isCompleted()) << "the answer arrives through the main thread's queue";
  ASSERT_TRUE(clock.pumpUntil([&] { return future.isCompleted(); }));
  EXPECT_EQ(future.get(), list);
  // Still the default id would mean that the enumeration never ran; the next check rules out that
  // it ran on this thread.
  EXPECT_NE(enumeratedOn->load(), std::thread::id());
  EXPECT_NE(enumeratedOn->load(), std::this_thread::get_id());
}

TEST_F(SystemPorts, AnEnumerationErrorFailsTheFutureWithThatError) {
  // The exception is thrown on the worker, kept in the future and thrown again by get on this
  // thread, with its type and text intact.
  auto future = systemPortsFrom([]() -> std::vector<PortInfo> { throw std::runtime_error("device database busy"); });
  ASSERT_TRUE(clock.pumpUntil([&] { return future.isCompleted(); }));
  try {
    future.get();
    // FAIL records a failure and returns without throwing, so the handler below cannot swallow it.
    FAIL() << "expected the enumeration's error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "device database busy");
  }
}

TEST_F(SystemPorts, OverlappingDiscoveriesEachGetTheirOwnAnswer) {
  std::vector<Future<std::vector<PortInfo>>> futures;
  for (int i = 0; i < 8; ++i) {
    // Each lambda holds its own copy of i, so the eight lists differ and an answer delivered to
    // the wrong future would show in the final comparison.
    futures.push_back(systemPortsFrom([i] { return std::vector<PortInfo>{nameOnly("COM" + std::to_string(i))}; }));
  }
  // All eight are awaited together, since nothing here fixes the order in which they finish.
  ASSERT_TRUE(clock.pumpUntil([&] {
    for (const auto& f : futures) {
      if (!f.isCompleted()) return false;
    }
    return true;
  }));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(futures[i].get(), std::vector<PortInfo>{nameOnly("COM" + std::to_string(i))});
}

// The program's scope ends (and its scheduler with it) while a list is still
// being made: the run lets go of its thread and port, and whatever awaits the
// list learns that it will not come.
TEST(SystemPortsTeardown, AnEnumerationStillRunningWhenTheSchedulerGoesFailsItsFutureAndLeavesNothing) {
  // Keeps the enumeration running until the worker is interrupted. The open flag is guarded by the
  // mutex; entered is atomic because the test thread polls it without locking.
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<bool> entered{false};
  };
  auto gate = std::make_shared<Gate>();
  // Declared outside the block so that it outlives the scheduler and can be asked afterwards.
  Future<std::vector<PortInfo>> future;
  {
    // Destruction runs backwards: the scope ends first, then the scheduler, while the enumeration
    // is still waiting at the gate.
    VirtualScheduler scheduler;
    Scheduler::Scope scope(scheduler);
    future = systemPortsFrom([gate] {
      // Stopping the worker opens the gate, as closing a device query would.
      Worker::setInterrupt([gate] {
        // The flag changes under the lock, so the wake-up cannot fall between the worker's check
        // of the flag and its wait.
        std::lock_guard lock(gate->mutex);
        gate->open = true;
        gate->opened.notify_all();
      });
      // Set after the interrupt is installed. The test leaves the block once it sees this, so by
      // then there is something that can open the gate; otherwise the enumeration could wait for
      // ever.
      gate->entered = true;
      std::unique_lock lock(gate->mutex);
      // The predicate also covers a gate opened before the wait begins, and wake-ups without a
      // cause.
      gate->opened.wait(lock, [&] { return gate->open; });
      return std::vector<PortInfo>{nameOnly("COM1")};
    });
    while (!gate->entered) std::this_thread::yield();
  }
  // No loop is pumped here: the future must already be completed when the block ends.
  ASSERT_TRUE(future.isCompleted());
  // The lambda does return a list once the gate opens, but the future reports the lost scheduler
  // and not that list.
  EXPECT_THROW(future.get(), StateError);
  // Both the enumeration and its interrupt held a copy of the pointer. A count of one means that
  // both are destroyed and just this local is left.
  EXPECT_EQ(gate.use_count(), 1) << "the thread has ended and let go of its work";
}

// This machine's own ports: whatever is plugged in, discovery completes and
// reports only ports that the system lists with the Hub's identity.
TEST_F(SystemPorts, DiscoveryOnThisSystemCompletesWithPortsOfTheHubOnly) {
  auto all = systemPorts();
  auto found = discoverSerialPorts(hubDeviceSpec);
  // Both lists are needed below: the full one serves as the reference for the matched one.
  ASSERT_TRUE(clock.pumpUntil([&] { return all.isCompleted() && found.isCompleted(); }, std::chrono::seconds(30)));
  ASSERT_FALSE(all.hasError());
  ASSERT_FALSE(found.hasError());
  for (const auto& info : all.get()) {
    EXPECT_FALSE(info.portName.empty());
    EXPECT_EQ(info.vendorId.has_value(), info.productId.has_value()) << info;
    if (!info.vendorId) {
      // Without ids, the serial and the interface number must be absent as well, as
      // parseUsbPortInfo gives it.
      EXPECT_EQ(info, nameOnly(info.portName));
    }
  }
  for (const auto& port : found.get()) {
    bool listed = false;
    for (const auto& info : all.get()) {
      // An empty optional compares unequal to a number, so ports without ids need no check of
      // their own. The interface number is not compared.
      listed |= info.portName == port.path && info.vendorId == hubVendor && info.productId == hubProduct;
    }
    EXPECT_TRUE(listed) << port;
  }
}

}  // namespace
}  // namespace zentik
