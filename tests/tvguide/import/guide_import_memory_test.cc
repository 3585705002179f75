// The import's memory as users meet it: `meterhost show` runs a grabber that copies a generated
// guide of tens of MB, the Download meter imports it, and the peak resident memory of that process
// is held far below what a tree of the guide takes (about eight times the file).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testing_support::ReadWholeFile;
using testing_support::TempDir;
using testing_support::WriteWholeFile;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr int kChannels = 60;
constexpr int kProgrammesPerChannel = 1000;

enum class Order { kChannels, kTime, kProgrammesFirst, kOneLate, kNested };

std::string ChannelText(int c) {
  const std::string id = "k" + std::to_string(c) + ".example";
  return "  <channel id=\"" + id + "\">\n    <display-name>Kanal " + std::to_string(c) +
         " S\xC3\xBC\x64</display-name>\n    <icon src=\"http://logos.example/" + id +
         ".png\" />\n  </channel>\n";
}

// A programme of 20 minutes; number p counts from the guide's first.
std::string ProgrammeText(int c, int p) {
  const int minutes = p * 20;
  const int day = 1 + minutes / (24 * 60);
  char start[32];
  char stop[32];
  snprintf(start, sizeof start, "202701%02d%02d%02d00 +0100", day, minutes / 60 % 24, minutes % 60);
  const int end = minutes + 20;
  snprintf(stop, sizeof stop, "202701%02d%02d%02d00 +0100", 1 + end / (24 * 60), end / 60 % 24,
           end % 60);
  std::string text = "  <programme start=\"" + std::string(start) + "\" stop=\"" + stop +
                     "\" channel=\"k" + std::to_string(c) + ".example\">\n    <title>Folge " +
                     std::to_string(p) + " aus M\xC3\xBCnchen</title>\n    <desc>";
  for (int w = 0; w < 40; ++w)
    text +=
        "Gr\xC3\xBC\xC3\x9F"
        "e ";
  return text +
         "</desc>\n    <category>Serie</category>\n    <credits><actor>A</actor><actor>B</actor>"
         "</credits>\n    <audio><stereo>yes</stereo></audio>\n  </programme>\n";
}

std::string GenerateGuide(Order order) {
  std::string channels;
  for (int c = 0; c < kChannels; ++c) channels += ChannelText(c);
  std::string programmes;
  for (int i = 0; i < kChannels * kProgrammesPerChannel; ++i) {
    const bool by_time = order == Order::kTime;
    const int c = by_time ? i % kChannels : i / kProgrammesPerChannel;
    const int p = by_time ? i / kChannels : i % kProgrammesPerChannel;
    // One programme of the first channel comes last.
    if (order == Order::kOneLate && c == 0 && p == 500) continue;
    programmes += ProgrammeText(c, p);
  }
  if (order == Order::kOneLate) programmes += ProgrammeText(0, 500);
  if (order == Order::kNested) programmes += "  <x>" + ProgrammeText(1, 5000) + "</x>\n";
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
  return head + (order == Order::kProgrammesFirst ? programmes + channels : channels + programmes) +
         "</tv>\n";
}

class GuideImportMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kSanitized) GTEST_SKIP() << "resident memory says nothing under the address sanitizer";
    const std::string grabber = dir_.File("grab.sh");
    ASSERT_TRUE(WriteWholeFile(grabber, "#!/bin/sh\ncp '" + source_ + "' \"$2\"\n"));
    chmod(grabber.c_str(), 0755);
    ASSERT_EQ(Meterhost({"init", "--grabber", grabber, "--grabber-args", "--output <$guide.xml>"})
                  .exit_code,
              0);
    // The guide folder's DTD is the test's own: the machine need not have one installed.
    ASSERT_TRUE(WriteWholeFile(dir_.File("host/xmltv/xmltv.dtd"), "<!ELEMENT tv ANY>\n"));
    ASSERT_EQ(Meterhost({"add", "Laden", "-p", "tvguide", "-F", "Download"}).exit_code, 0);
  }

  struct Run {
    int exit_code = -1;
    long peak_kb = 0;
    std::string out;
  };

  Run Meterhost(const std::vector<std::string>& args) {
    Run run;
    const std::string out = dir_.File("out.txt");
    const pid_t pid = fork();
    if (pid == 0) {
      const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      dup2(fd, 2);
      // Only what the run needs: nothing another test of this process set reaches it.
      const std::string registry = "HOST_REGISTRY=" + dir_.File("registry.ini");
      const std::string folder = "METERHOST_FOLDER=" + dir_.File("host");
      const std::string temp = "TMPDIR=" + dir_.path();
      char* env[] = {const_cast<char*>("PATH=/usr/bin:/bin"), const_cast<char*>(registry.c_str()),
                     const_cast<char*>(folder.c_str()), const_cast<char*>(temp.c_str()), nullptr};
      std::vector<char*> argv;
      const std::string program = METERS_BINARY_DIR "/meterhost";
      argv.push_back(const_cast<char*>(program.c_str()));
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execve(program.c_str(), argv.data(), env);
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) {
      run.exit_code = WEXITSTATUS(status);
      run.peak_kb = usage.ru_maxrss;
    }
    run.out = ReadWholeFile(out);
    return run;
  }

  // The Download meter of `meterhost show` with the guide gone, so that it runs the grabber and
  // imports what the grabber copies.
  // The guide's text is given back to the system before meterhost starts: a child starts with
  // this process's resident pages as its peak.
  Run ShowImporting(std::string guide) {
    EXPECT_TRUE(WriteWholeFile(source_, guide));
    std::string().swap(guide);
    Run run = ShowGrabbed();
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_NE(run.out.find("Download abgeschlossen"), std::string::npos) << run.out;
    return run;
  }

  // `show` on whatever the grabber will copy from source_.
  Run ShowGrabbed() {
    malloc_trim(0);
    std::remove(dir_.File("host/xmltv/guide.xml").c_str());
    return Meterhost({"show", "Laden"});
  }

  TempDir dir_;
  const std::string source_ = dir_.File("source.xml");
};

TEST_F(GuideImportMemoryTest, TheDownloadMeterNeverHoldsTheGuideWhole) {
  const long baseline_kb =
      ShowImporting("<tv><channel id=\"a\"><display-name>A</display-name></channel></tv>").peak_kb;
  // The one pass: the database's page cache (32 MiB) and a little more above the baseline, where
  // a tree of these guides takes some 240 MB. The figure is a bound from above: meterhost starts
  // with this process's resident pages (a test before this one may leave it large).
  constexpr double kPassBoundMb = 64;
  struct Case {
    const char* what;
    Order order;
    double bound_mb;  // peak above the baseline; 0 for ten times the guide
  } const cases[] = {
      {"channel by channel", Order::kChannels, kPassBoundMb},
      {"sorted by time", Order::kTime, kPassBoundMb},
      {"programmes before channels", Order::kProgrammesFirst, kPassBoundMb},
      {"one late programme", Order::kOneLate, kPassBoundMb},
      // A shape only the tree reads: one tree of the guide and its channel index, never a copy
      // of the guide for every channel.
      {"a programme nested below another element", Order::kNested, 0},
  };
  for (const Case& c : cases) {
    std::string guide = GenerateGuide(c.order);
    ASSERT_GT(guide.size(), size_t{25} << 20);
    const double guide_mb = static_cast<double>(guide.size()) / (1 << 20);
    const Run run = ShowImporting(std::move(guide));
    const double above_mb = static_cast<double>(run.peak_kb - baseline_kb) / 1024;
    EXPECT_LT(above_mb, c.bound_mb > 0 ? c.bound_mb : 10 * guide_mb)
        << c.what << ": " << run.peak_kb << " kB at its peak, " << baseline_kb
        << " kB importing a guide of one channel, " << guide_mb << " MB of guide";
  }
}

}  // namespace

namespace {

// One text of 100 MB with nowhere to cut it: the pass may hold a bounded part of it, then leaves
// the guide to the tree import, which refuses so long a text. Holding the whole text (and looking
// through it again for every piece read) took more than the text's size and seconds per 100 MB.
TEST_F(GuideImportMemoryTest, AGuideWithOneHugeTextIsRefusedInBoundedMemory) {
  const long baseline_kb =
      ShowImporting("<tv><channel id=\"a\"><display-name>A</display-name></channel></tv>").peak_kb;
  {
    std::ofstream out(source_, std::ios::binary | std::ios::trunc);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n"
        << ChannelText(0)
        << "  <programme start=\"20270101000000 +0100\" stop=\"20270101010000 +0100\" "
           "channel=\"k0.example\">\n    <title>Lang</title>\n    <desc>";
    const std::string piece(1 << 20, 'x');
    for (int i = 0; i < 100; ++i) out << piece;
    out << "</desc>\n  </programme>\n</tv>\n";
    ASSERT_TRUE(out.good());
  }
  const Run run = ShowGrabbed();
  EXPECT_NE(run.exit_code, 0) << run.out;
  EXPECT_EQ(run.out.find("Download abgeschlossen"), std::string::npos) << run.out;
  const double above_mb = static_cast<double>(run.peak_kb - baseline_kb) / 1024;
  EXPECT_LT(above_mb, 64) << run.peak_kb << " kB at its peak, " << baseline_kb
                          << " kB importing a guide of one channel";
}

}  // namespace
