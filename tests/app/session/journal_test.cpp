// The journal's lines: what a shot becomes on disk, and that nothing but a
// whole, unchanged line ever reads back as a shot.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/session/journal_entry.h"
#include "app/session/journal_reader.h"
#include "tests/app/session/temp_folder.h"

namespace zentik {
namespace {

// value() throws when parseWallTime gives nothing, so a mistyped time fails the test that uses it
// instead of being compared as some other time.
OffsetTime at(const char* iso) { return parseWallTime(iso).value(); }

// The braces fill the fields by position: number, counter, time, zone, serial. Number and counter
// have the same type, so swapping them still compiles. The missed flag is left out here, and tests
// that need it set it afterwards.
JournalEntry entry(std::int64_t number, std::int64_t count, int raw, std::string serial = "E1A2B3C4",
                   const char* time = "2026-03-14T11:00:00.250+01:00") {
  return {number, count, at(time), raw, std::move(serial)};
}

// The whole line is pinned as text because journals already on disk have to stay readable. Ring
// and quarter are not given to entry(); they come from the zone, so zone 6 is written as ring 2,
// left.
TEST(JournalLine, AShotIsOneTabSeparatedLineEndingInItsChecksum) {
  // The checksums were worked out apart from this code, with Python's zlib.crc32.
  EXPECT_EQ(journalLine(entry(3, 9, 6)), "z1\t3\t9\t2026-03-14T11:00:00.250+01:00\t6\t2\tleft\tE1A2B3C4\ta363efeb\n");
  // Zone 5 lies in the same ring as zone 6 but in another quarter, so only the quarter's word
  // tells the two apart. A zero offset is written as +00:00, not as Z.
  EXPECT_EQ(journalLine(entry(1, 4, 5, "SIM1", "2026-12-15T19:51:32.162+00:00")),
            "z1\t1\t4\t2026-12-15T19:51:32.162+00:00\t5\t2\ttop\tSIM1\t3d0447e4\n");
}

TEST(JournalLine, EveryShotReadsBackAsItself) {
  // Each row stresses another field. 4294967295 is 2^32 - 1, the last counter the parser takes,
  // since 4294967296 is refused further down. The serial %41 must come back as those three
  // characters and not as the letter A, so the percent sign itself has to be escaped on writing.
  const std::vector<JournalEntry> cases{
      entry(1, 1, 0),                                          // the centre: no quarter
      entry(2, 2, 1), entry(3, 3, 4), entry(4, 4, 12),         // inner rings, each quarter
      entry(5, 5, 13), entry(6, 6, 24),                        // outer rings
      entry(4294967295, 4294967295, 24, ""),                   // the largest counter; no serial
      entry(7, 70, 9, "A\tB%C\nD\x7f", "2026-01-01T00:00:00.000Z"),  // a serial that needs escapes
      entry(8, 80, 9, "Hüb №5", "2026-06-30T23:59:59.999-03:30"),    // UTF-8, a half-hour offset
      entry(9, 90, 9, "%41", "1999-12-31T23:59:59.000+14:00"),       // what looks like an escape
  };
  for (const auto& e : cases) {
    const std::string line = journalLine(e);
    SCOPED_TRACE(line);
    ASSERT_EQ(line.back(), '\n');
    // The first newline found must be the last byte. A newline from the serial left bare would be
    // found earlier and would split the shot into two lines.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line, whatever the serial holds";
    // parseJournalLine takes a line without its newline, so the last byte is cut off first. The
    // view points into line, which outlives the call.
    EXPECT_EQ(parseJournalLine(std::string_view(line).substr(0, line.size() - 1)), e);
  }
}

// No line cut short, and no line with one byte changed, reads as anything:
// neither as what it was nor as a line of another form.
void expectNoPieceOrChangeReads(const std::string& whole) {
  // whole must end in its newline, as journalLine and laneLine return it, because the last byte is
  // dropped unseen.
  const std::string line = whole.substr(0, whole.size() - 1);
  // Without this check a line that never read in the first place would pass each refusal below.
  // ASSERT leaves only this helper, which is enough because nothing follows it in the calling
  // tests.
  ASSERT_TRUE(parseJournalLine(line) || parseLaneLine(line));
  // Both parsers are asked each time, so a damaged label that turned into a shot, or the reverse,
  // is caught too.
  auto reads = [](const std::string& text) { return parseJournalLine(text) || parseLaneLine(text); };
  // n is the number of bytes kept, from the empty line up to one byte short of the whole. The full
  // length is left out because that line does read.
  for (std::size_t n = 0; n < line.size(); ++n) {
    EXPECT_FALSE(reads(line.substr(0, n))) << "torn after " << n << " bytes";
  }
  for (std::size_t i = 0; i < line.size(); ++i) {
    // The replacements are bytes with a meaning in the format: digits, the separator, the zero
    // byte, the first letters of the tags z1 and l1, and the sign that starts an escape. A CRC-32
    // differs for any two bodies that differ in a single byte, so a refusal can be expected at
    // each place.
    for (const char replacement : {'0', '9', '\t', ' ', '\0', 'z', 'l', '%'}) {
      std::string changed = line;
      // Putting in the byte that already stands there would give the good line, which reads, so it
      // is passed over.
      if (changed[i] == replacement) continue;
      changed[i] = replacement;
      EXPECT_FALSE(reads(changed)) << "byte " << i << " made " << int(replacement);
    }
  }
}

// Numbers of several digits let a replacement make another plausible number, such as 345 into 945,
// or a leading zero, such as 12 into 02.
TEST(JournalLine, NoPieceOrChangeOfALineReadsAsAShot) { expectNoPieceOrChangeReads(journalLine(entry(12, 345, 7))); }

// A line whose checksum was made to fit still has to be a shot, or a lane's
// label, of its form.
TEST(JournalLine, AWellSummedLineMustStillBeAShotOrALabel) {
  // Most rows are a good line with one thing wrong. Zone 5 is ring 2, top, so ring 3 or left
  // contradicts it. Zone 13 is in ring 4, which has no quarters, so its quarter must be a dash.
  // 2147483648 is one more than a 32-bit int holds. The years 2263 and 1601 lie outside what a
  // 64-bit count of nanoseconds from 1970 can reach, roughly 1677 to 2262.
  const struct {
    const char* what;
    // All fields up to, but without, the tab that stands before the checksum.
    std::string body;
  } cases[] = {
      {"ring disagrees with the zone", "z1\t1\t4\t2026-03-14T10:00:00.000+00:00\t5\t3\ttop\tS"},
      {"quarter disagrees with the zone", "z1\t1\t4\t2026-03-14T10:00:00.000+00:00\t5\t2\tleft\tS"},
      {"a quarter on an outer ring", "z1\t1\t4\t2026-03-14T10:00:00.000+00:00\t13\t4\ttop\tS"},
      {"zone code out of range", "z1\t1\t4\t2026-03-14T10:00:00.000+00:00\t25\t16\t-\tS"},
      {"counter 0 is no shot", "z1\t1\t0\t2026-03-14T10:00:00.000+00:00\t0\t0\t-\tS"},
      {"counter beyond 32 bits", "z1\t1\t4294967296\t2026-03-14T10:00:00.000+00:00\t0\t0\t-\tS"},
      {"number 0", "z1\t0\t4\t2026-03-14T10:00:00.000+00:00\t0\t0\t-\tS"},
      {"leading zero", "z1\t01\t4\t2026-03-14T10:00:00.000+00:00\t0\t0\t-\tS"},
      {"a sign", "z1\t+1\t4\t2026-03-14T10:00:00.000+00:00\t0\t0\t-\tS"},
      {"no such day", "z1\t1\t4\t2026-02-30T10:00:00.000+00:00\t0\t0\t-\tS"},
      {"no offset", "z1\t1\t4\t2026-03-14T10:00:00.000\t0\t0\t-\tS"},
      {"a time after the clock's last year", "z1\t1\t4\t2263-03-14T10:00:00.000+00:00\t0\t0\t-\tS"},
      {"a time before the clock's first year", "z1\t1\t4\t1601-03-14T10:00:00.000+00:00\t0\t0\t-\tS"},
      {"another form", "z2\t1\t4\t2026-03-14T10:00:00.000+00:00\t0\t0\t-\tS"},
      {"a field too many", "z1\t1\t4\t2026-03-14T10:00:00.000+00:00\t0\t0\t-\tS\tx"},
      {"a field too few", "z1\t1\t4\t2026-03-14T10:00:00.000+00:00\t0\t0\t-"},
      {"a bare control byte in the serial", "z1\t1\t4\t2026-03-14T10:00:00.000+00:00\t0\t0\t-\tA\rB"},
      {"an escape of a plain byte", "z1\t1\t4\t2026-03-14T10:00:00.000+00:00\t0\t0\t-\t%41"},
      {"a cut escape", "z1\t1\t4\t2026-03-14T10:00:00.000+00:00\t0\t0\t-\tA%0"},
      {"lane 0", "l1\t0\tL\tS"},
      {"a negative lane", "l1\t-1\tL\tS"},
      {"a lane with a leading zero", "l1\t03\tL\tS"},
      {"a lane with a sign", "l1\t+3\tL\tS"},
      {"no lane number", "l1\t\tL\tS"},
      {"a lane number beyond an int", "l1\t2147483648\tL\tS"},
      {"another label form", "l2\t3\tL\tS"},
      {"a label with a field too many", "l1\t3\tL\tS\tx"},
      {"a label with a field too few", "l1\t3\tL"},
      {"a bare control byte in the lane's name", "l1\t3\tA\rB\tS"},
      {"a bare control byte in the shooter", "l1\t3\tL\tA\x7f"},
      {"an escape of a plain byte in a name", "l1\t3\t%41\tS"},
      {"a lowercase escape", "l1\t3\t%0a\tS"},
      {"a cut escape in a name", "l1\t3\tL\tA%0"},
      {"a shot's fields under the label's tag", "l1\t1\t4\t2026-03-14T10:00:00.000+00:00\t0\t0\t-\tS"},
      {"a label's fields under the shot's tag", "z1\t3\tL\tS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The checksum covers the body without the tab that joins the two. Since it is worked out anew
    // for each row, it fits, and the refusal has to come from the fields themselves.
    EXPECT_FALSE(parseJournalLine(c.body + "\t" + journalChecksum(c.body)));
    // Each row goes to both parsers. This matters most for the last two rows, where the fields of
    // one form stand under the tag of the other.
    EXPECT_FALSE(parseLaneLine(c.body + "\t" + journalChecksum(c.body)));
  }
  // The same way of summing makes good lines that read.
  const std::string good = "z1\t1\t4\t2026-03-14T10:00:00.000+00:00\t0\t0\t-\tS";
  // This is the control for the loop: if body and checksum were joined wrongly above, every row
  // would be refused for that reason alone, and this line would fail to read as well.
  EXPECT_EQ(parseJournalLine(good + "\t" + journalChecksum(good)), entry(1, 4, 0, "S", "2026-03-14T10:00:00.000+00:00"));
  const std::string label = "l1\t3\tL\tS";
  // The parentheses keep the preprocessor from taking the commas inside the braces as further
  // macro arguments.
  EXPECT_EQ(parseLaneLine(label + "\t" + journalChecksum(label)), (LaneLabel{3, "L", "S"}));
}

TEST(JournalText, DamagedLinesAreSkippedAndNamedAndTheShotsAroundThemCount) {
  // The counters 1, 2 and 3 mark the lines a, b and c, so a list of counters tells which lines
  // were read and in what order.
  const std::string a = journalLine(entry(1, 1, 0)), b = journalLine(entry(2, 2, 5)), c = journalLine(entry(3, 3, 9));
  const struct {
    const char* what;
    std::string text;
    std::vector<std::int64_t> counts;
    std::vector<std::size_t> skipped;
  } cases[] = {
      {"empty", "", {}, {}},
      {"whole lines", a + b + c, {1, 2, 3}, {}},
      {"last line torn by a kill", a + b + c.substr(0, 20), {1, 2}, {3}},
      {"torn line, then a fresh line after it", a + b.substr(0, 30) + "\n" + c, {1, 3}, {2}},
      {"zero bytes left by a power cut", a + b + std::string(300, '\0'), {1, 2}, {3}},
      {"zeros within a line, then more shots", a + std::string(40, '\0') + "\n" + c, {1, 3}, {2}},
      {"a line changed by hand", a + "z1\t2\t2\t2026-03-14T11:00:00.250+01:00\t5\t2\ttop\tE1A2B3C4\t00000000\n" + c,
       {1, 3}, {2}},
      {"blank lines say nothing", "\n" + a + "\n\n" + b, {1, 2}, {}},
      {"a line ending CR LF (edited on Windows)", a.substr(0, a.size() - 1) + "\r\n" + b, {2}, {1}},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.what);
    const JournalContents read = parseJournal(cs.text);
    std::vector<std::int64_t> counts;
    for (const auto& e : read.entries) counts.push_back(e.count);
    EXPECT_EQ(counts, cs.counts);
    EXPECT_EQ(read.skippedLines, cs.skipped);
  }
}

TEST(JournalFile, AJournalReadsBackFromDiskAndOnlyRegularFilesAreRead) {
  testing::TempFolder folder;
  const auto path = folder / "session-20260314T100000Z.journal";
  // The file is written directly and not through JournalWriter, so a failure here points to the
  // reading side.
  testing::writeFile(path, journalLine(entry(1, 7, 0)) + journalLine(entry(2, 8, 13)));
  std::string error;
  const auto read = readJournal(path, error);
  // This has to be an ASSERT, because read is dereferenced on the next line.
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->entries, (std::vector<JournalEntry>{entry(1, 7, 0), entry(2, 8, 13)}));

  EXPECT_FALSE(readJournal(folder / "missing.journal", error));
  EXPECT_FALSE(readJournal(folder.path(), error)) << "a folder is not a journal";
  EXPECT_FALSE(error.empty());
}

TEST(JournalText, DamageIsReportedInOneLineNamingTheFirstTenLines) {
  EXPECT_EQ(damagedLinesText("/s/x.journal", {3}), "session journal /s/x.journal: skipped 1 damaged line (3)");
  // The total stays 12 although the list stops after ten numbers, so the length of the report is
  // bounded while the extent of the damage remains visible.
  EXPECT_EQ(damagedLinesText("/s/x.journal", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
            "session journal /s/x.journal: skipped 12 damaged lines (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, ...)");
}

TEST(JournalLine, AMissedShotIsALineOfItsOwnFormThatReadsBackAsMissed) {
  // The checksum was worked out apart from this code, with Python's zlib.crc32.
  JournalEntry missed = entry(3, 7, 0, "SIM1", "2026-12-15T19:51:45.000+00:00");
  // The flag chooses the form of the line. An m1 line carries number, counter, time and serial but
  // no zone, ring or quarter, so the entry is built with zone 0 to compare equal after reading.
  missed.missed = true;
  EXPECT_EQ(journalLine(missed), "m1\t3\t7\t2026-12-15T19:51:45.000+00:00\tSIM1\te99042d0\n");
  const std::string line = journalLine(missed);
  EXPECT_EQ(parseJournalLine(std::string_view(line).substr(0, line.size() - 1)), missed);
  // Torn, it is no shot at all, missed or fired.
  for (std::size_t n = 0; n + 1 < line.size(); ++n) EXPECT_FALSE(parseJournalLine(line.substr(0, n))) << n;
}

TEST(JournalText, AJournalWrittenBeforeMissedShotsReadsExactlyAsBefore) {
  // Lines as the program wrote them before it knew missed shots: a gap in
  // the counter (5 to 9) and a Clear (number 1 again) are read as written,
  // and no missed shot is made up from them.
  const std::string older =
      "z1\t1\t4\t2026-12-15T19:51:32.162+00:00\t5\t2\ttop\tSIM1\t3d0447e4\n"
      "z1\t2\t5\t2026-12-15T19:51:40.000+00:00\t0\t0\t-\tSIM1\tca676396\n"
      "z1\t1\t9\t2026-12-15T19:52:01.500+00:00\t13\t4\t-\tSIM1\tf6cce7dc\n";
  const JournalContents read = parseJournal(older);
  EXPECT_TRUE(read.skippedLines.empty());
  // The entries stay in file order with the numbers 1, 2, 1 and the counters 4, 5, 9. Filling the
  // gap from 5 to 9 is left to entriesFor, which works when a shot arrives and not when a journal
  // is read.
  EXPECT_EQ(read.entries, (std::vector<JournalEntry>{entry(1, 4, 5, "SIM1", "2026-12-15T19:51:32.162+00:00"),
                                                     entry(2, 5, 0, "SIM1", "2026-12-15T19:51:40.000+00:00"),
                                                     entry(1, 9, 13, "SIM1", "2026-12-15T19:52:01.500+00:00")}));
}

// Names as users type them, and as a hostile file might hold them.
const std::vector<LaneLabel> hostileLabels{
    {1, "Lane 1", ""},
    {3, "Lane 3", "Anna Berg"},
    {2, "", ""},                                     // both names empty
    {4, "A\tB", "C\nD"},                             // the field and line separators
    {5, "\r\n", "\x01\x1f\x7f"},                      // other control bytes
    {6, std::string("N\0L", 3), "x"},                // a zero byte
    {7, "100% sure", "%41%%"},                       // what looks like an escape
    {8, "Bahn 8 \u00fc\u00df", "\u5c04\u624b \U0001F3AF"},  // non-ASCII UTF-8, four-byte too
    {9, std::string(100000, 'x'), std::string(70000, '\t')},  // very long
    {2147483647, "z1", "m1"},                         // the largest number; names like tags
};

TEST(LaneLine, ALabelIsOneLineEndingInItsChecksumThatReadsBackAsItself) {
  // The checksums were worked out apart from this code, with Python's zlib.crc32.
  EXPECT_EQ(laneLine({3, "Lane 3", "Anna Berg"}), "l1\t3\tLane 3\tAnna Berg\tbbf482c3\n");
  // A percent sign becomes %25 and a tab becomes %09, while spaces stay as they are. The empty
  // shooter leaves two tabs in a row, so the field is still there and the field count holds.
  EXPECT_EQ(laneLine({12, "Links % au\tx", ""}), "l1\t12\tLinks %25 au%09x\t\tbc545a6d\n");
  for (const auto& label : hostileLabels) {
    const std::string line = laneLine(label);
    // Only the first 80 bytes are shown on failure, because one of the labels has names of many
    // thousand characters.
    SCOPED_TRACE(line.substr(0, 80));
    ASSERT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line, whatever the names hold";
    const std::string_view body = std::string_view(line).substr(0, line.size() - 1);
    EXPECT_EQ(parseLaneLine(body), label);
    // A label whose lane is called z1 is included here: the tag is the first field of the line, so
    // a name that looks like a tag changes nothing.
    EXPECT_FALSE(parseJournalLine(body)) << "a program that knows only shots skips it";
  }
  // The parser refuses lane numbers below 1. Written as it is, -5 would make a line that is lost
  // on reading, so it goes to disk as lane 1 and the names survive.
  const std::string noNumber = laneLine({-5, "L", "S"});
  EXPECT_EQ(parseLaneLine(std::string_view(noNumber).substr(0, noNumber.size() - 1)), (LaneLabel{1, "L", "S"}))
      << "a lane has a number from 1";
}

TEST(LaneLine, NoPieceOrChangeOfALabelLineReadsAsALabelOrAShot) {
  // The percent sign is written as %25, which puts an escape into the line for the cuts and
  // changes to hit.
  expectNoPieceOrChangeReads(laneLine({3, "Lane 3", "Anna %"}));
}

TEST(JournalText, LabelsAreReadWhereTheyStandAndTheLatestNamesTheSession) {
  const std::string a = journalLine(entry(1, 1, 0)), b = journalLine(entry(2, 2, 5)), c = journalLine(entry(3, 3, 9));
  // The two labels differ only in the lane's name, so a reader that kept the older one would be
  // noticed.
  const LaneLabel first{3, "Lane 3", "Anna"}, renamed{3, "Left", "Anna"};
  const std::string label = laneLine(first), rename = laneLine(renamed);
  const struct {
    const char* what;
    std::string text;
    std::vector<JournalLabel> labels;
    std::vector<std::size_t> skipped;
    std::size_t shots;
  } cases[] = {
      {"none: a journal of before labels", a + b, {}, {}, 2},
      {"first, then renamed before the third shot", label + a + b + rename + c, {{0, first}, {2, renamed}}, {}, 3},
      {"renamed after the last shot", label + a + b + c + rename, {{0, first}, {3, renamed}}, {}, 3},
      {"the rename torn by a kill", label + a + b + rename.substr(0, 12), {{0, first}}, {4}, 2},
      {"the first label changed by hand", "l1\t3\tLane 4\tAnna\t" + label.substr(label.size() - 9) + a + b + c,
       {}, {1}, 3},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.what);
    const JournalContents read = parseJournal(cs.text);
    EXPECT_EQ(read.labels, cs.labels);
    EXPECT_EQ(read.skippedLines, cs.skipped);
    EXPECT_EQ(read.entries.size(), cs.shots) << "every shot counts";
    // lane() gives the label read last, or nothing when no label could be read. A torn rename
    // therefore leaves the earlier name in force.
    EXPECT_EQ(read.lane(), cs.labels.empty() ? std::nullopt : std::optional(cs.labels.back().label));
  }
}

TEST(JournalText, AProgramThatKnowsOnlyShotsSkipsEachLabelAsOneDamagedLineAndKeepsEveryShot) {
  // How a reader of before labels reads a journal with them: every line
  // that is a shot, and nothing else, as parseJournalLine alone decides.
  const std::vector<JournalEntry> shots{entry(1, 1, 0), entry(2, 2, 5), entry(3, 3, 9)};
  JournalEntry missed = entry(3, 3, 0);
  missed.missed = true;
  // There are six lines, two of them labels. The tab in the lane name z1, tab, 1 is escaped, so no
  // piece of that label can pass for the start of a shot.
  const std::string text = laneLine({1, "Lane 1", "A\tB"}) + journalLine(shots[0]) + journalLine(shots[1]) +
                           laneLine({1, "z1\t1", ""}) + journalLine(missed) + journalLine(shots[2]);
  std::vector<JournalEntry> read;
  std::size_t skipped = 0;
  // The text is split by hand because parseJournal knows labels as well. It has to end in a
  // newline: find then succeeds for each line, and start moves on until it reaches the end.
  for (std::size_t start = 0; start < text.size();) {
    const auto end = text.find('\n', start);
    if (auto e = parseJournalLine(std::string_view(text).substr(start, end - start))) {
      read.push_back(*e);
    } else {
      ++skipped;
    }
    start = end + 1;
  }
  EXPECT_EQ(read, (std::vector<JournalEntry>{shots[0], shots[1], missed, shots[2]}));
  // One for each label line. The missed shot is not among them, since parseJournalLine reads the
  // m1 form too.
  EXPECT_EQ(skipped, 2u);
}

TEST(JournalFile, AJournalWithLabelsReadsBackFromDisk) {
  testing::TempFolder folder;
  const auto path = folder / "session-20260314T100000Z.journal";
  const LaneLabel label{2, "Bahn 2 \u00fc", "Zo\u00eb %"};
  testing::writeFile(path, laneLine(label) + journalLine(entry(1, 7, 0)) + journalLine(entry(2, 8, 13)));
  std::string error;
  const auto read = readJournal(path, error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->entries, (std::vector<JournalEntry>{entry(1, 7, 0), entry(2, 8, 13)}));
  // Position 0, since the label was written before the first shot. Its percent sign and non-ASCII
  // letters must come back from disk unchanged.
  EXPECT_EQ(read->labels, (std::vector<JournalLabel>{{0, label}}));
  EXPECT_TRUE(read->skippedLines.empty());
}

}  // namespace
}  // namespace zentik
