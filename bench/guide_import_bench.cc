// Guide import through the product beside its floor, measured in paired runs on generated guides.
//
//   guide_import_bench [--channels N] [--days D] [--runs R] [--keep DIR]
//   guide_import_bench --generate FILE [--channels N] [--days D] [--order channels|time|
//                      programmes-first|one-late|nested]
//   guide_import_bench --long-text MB
//
// The product: `meterhost show Laden` on a host folder whose Download meter finds no guide, so it
// runs the grabber (a shell script that copies the generated guide into place) and imports what it
// wrote, as a user's first `show` does; the whole process is timed and its peak resident memory
// taken. The floor: bench/guide_import_floor.cc (libxml2 SAX and one prepared INSERT per table,
// into the plug-in's schema and indexes, rows written as they complete, one transaction), also as
// a process of its own. Both start from the same empty guide database; product and floor take
// turns in every round. Peaks are given above each process's baseline, its peak on a guide of
// one channel. The guides are deterministic: L is N channels (150) for D days (14), XL four times
// the channels; the shapes are L and XL in channel order, XL sorted by time (what a sorting
// grabber writes), and L sorted by time, with its programmes before the channels, and with one
// programme of the first channel moved to the end, and L whose last programme lies inside another
// element (read by the tree fallback). --long-text MB times `meterhost show` on a guide whose one
// text node is MB long, which the import must refuse in time linear in it.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// ---- the guide generator ----

class Random {
 public:
  // The seed is the whole state, so equal seeds give equal sequences.
  explicit Random(uint64_t seed) : state_(seed) {}
  uint32_t Next() {
    // A linear congruential step modulo 2^64, with the overflow of the unsigned multiplication
    // intended. The low bits of such a generator repeat after short periods, so the result is
    // taken from the top 31 bits.
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state_ >> 33);
  }
  // Gives 0 to n - 1; n must not be zero. The remainder favours small values slightly, which does
  // not matter for the small ranges used here.
  uint32_t Below(uint32_t n) { return Next() % n; }
  template <typename T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(N)];
  }

 private:
  uint64_t state_;
};

// Some literals are split after a hex escape because the next letter is itself a hex digit: in
// "\x9F" followed by e the escape would otherwise swallow the e. Keep the split when adding words.
const char* const kTitleWords[] = {"Tatort",
                                   "M\xC3\xBCnchen",
                                   "Gr\xC3\xBC\xC3\x9F"
                                   "e",
                                   "aus",
                                   "der",
                                   "K\xC3\xBC"
                                   "che",
                                   "Stra\xC3\x9F"
                                   "e",
                                   "Abenteuer",
                                   "Reise",
                                   "nach",
                                   "\xC3\x96sterreich",
                                   "Die",
                                   "gro\xC3\x9F"
                                   "e",
                                   "Show",
                                   "Nachrichten",
                                   "Wetter",
                                   "Sport",
                                   "Fu\xC3\x9F"
                                   "ball",
                                   "B\xC3\xA4ren",
                                   "im",
                                   "Wald",
                                   "Spielfilm",
                                   "Krimi",
                                   "Gl\xC3\xBC"
                                   "ck",
                                   "Liebe",
                                   "Berlin",
                                   "Hamburg",
                                   "K\xC3\xB6ln"};
const char* const kDescWords[] = {"Kommissar",
                                  "ermittelt",
                                  "in",
                                  "einem",
                                  "schwierigen",
                                  "Fall",
                                  "w\xC3\xA4hrend",
                                  "die",
                                  "Familie",
                                  "\xC3\xBC"
                                  "berrascht",
                                  "wird",
                                  "und",
                                  "ein",
                                  "alter",
                                  "Freund",
                                  "zur\xC3\xBC"
                                  "ckkehrt",
                                  "der",
                                  "Sommer",
                                  "geht",
                                  "zu",
                                  "Ende",
                                  "doch",
                                  "niemand",
                                  "wei\xC3\x9F",
                                  "was",
                                  "geschah",
                                  "nachdem",
                                  "sie",
                                  "das",
                                  "Dorf",
                                  "verlassen",
                                  "hatte",
                                  "Gef\xC3\xBChle",
                                  "sch\xC3\xB6n"};
const char* const kNames[] = {"Anna M\xC3\xBCller",
                              "Jens Schr\xC3\xB6"
                              "der",
                              "Maria Wei\xC3\x9F",
                              "Peter Kr\xC3\xA4mer",
                              "Sabine Hoffmann",
                              "J\xC3\xBCrgen Bauer",
                              "Lena K\xC3\xB6nig",
                              "Tom Fischer",
                              "Claudia Sch\xC3\xA4"
                              "fer",
                              "Michael Becker",
                              "Eva Zimmermann",
                              "Stefan Wolf"};
const char* const kCategories[] = {"Krimi",
                                   "Spielfilm",
                                   "Nachrichten",
                                   "Dokumentation",
                                   "Serie",
                                   "Sport",
                                   "Kinder",
                                   "Unterhaltung",
                                   "Magazin",
                                   "Kom\xC3\xB6"
                                   "die"};
const char* const kCountries[] = {"D", "A", "CH", "USA", "GB", "F"};

// Joins n random words with single spaces. Words may repeat, each takes one draw from the
// generator, and n of zero gives an empty text.
std::string Words(Random& random, const char* const* words, size_t count, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    if (i > 0) text += ' ';
    text += words[random.Below(static_cast<uint32_t>(count))];
  }
  return text;
}

// Days from 1970-01-01 to a civil date and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so that a leap day is the last day of its year and needs no
  // special case. January and February therefore belong to the year before.
  y -= m <= 2;
  // Rounds down for negative years too, where plain division would round towards zero.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year, with March as month 0. For 21 December the month is 9: (153 * 9 +
  // 2) / 5 = 275, plus 20 gives 295.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 days lie between 1 March of year 0 and 1970-01-01. For
  // 2026-12-21: 5 * 146097 + 9791 - 719468 = 20808.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Turns minutes since 1970 into an XMLTV stamp by running DaysFromCivil backwards. The minutes are
// taken as local clock time: the +0100 is fixed text and shifts nothing. They must not be
// negative, since the divisions here round towards zero. Minute 29963820 gives 20261221050000
// +0100.
std::string Stamp(int64_t minutes_since_epoch) {
  int64_t days = minutes_since_epoch / 1440;
  const int64_t minute_of_day = minutes_since_epoch % 1440;
  days += 719468;
  const int64_t era = days / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  // Takes the leap days out before dividing by 365; without the corrections the last day of a leap
  // year would count as the first of the next.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Inverts the month formula. Day 295 gives (5 * 295 + 2) / 153 = 9, and the lines below turn
  // that into day 295 - 275 + 1 = 21 and month 12.
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February go back to the calendar year they belong to, undoing the first step of
  // DaysFromCivil.
  y += m <= 2;
  char text[64];
  std::snprintf(text, sizeof text, "%04lld%02u%02u%02lld%02lld00 +0100", static_cast<long long>(y),
                m, d, static_cast<long long>(minute_of_day / 60),
                static_cast<long long>(minute_of_day % 60));
  return text;
}

enum class Order { kChannels, kTime, kProgrammesFirst, kOneLate, kNested };

struct GuideSize {
  int channels = 0;
  int programmes = 0;
  uint64_t bytes = 0;
};

// Writes a guide as a grabber would: declaration, DOCTYPE naming xmltv.dtd, the channels and each
// channel's programmes (every one with a stop) in the order asked for.
GuideSize WriteGuide(const std::string& path, int channels, int days, Order order) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  GuideSize size;
  // The seed is fixed and the programmes are drawn channel by channel whatever the order asked
  // for, so guides of the same size in different orders hold the same programmes. The first
  // channels of XL are those of L.
  Random random(20261221);
  auto write = [&](const std::string& text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    size.bytes += text.size();
  };
  // Built as one block because it is written either before or after the programmes.
  std::string channel_text;
  for (int c = 0; c < channels; ++c) {
    channel_text += "  <channel id=\"kanal" + std::to_string(c + 1) + ".example.de\">\n";
    channel_text += "    <display-name lang=\"de\">Kanal " + std::to_string(c + 1) +
                    " S\xC3\xBC"
                    "d</display-name>\n";
    channel_text += "    <display-name lang=\"de\">K" + std::to_string(c + 1) + "</display-name>\n";
    channel_text +=
        "    <icon src=\"http://logos.example.de/kanal" + std::to_string(c + 1) + ".png\" />\n";
    channel_text += "  </channel>\n";
    ++size.channels;
  }
  // One finished programme element with the two keys it is sorted by.
  struct Timed {
    int64_t minute;
    int channel;
    std::string text;
  };
  // Every programme is held until the order is settled, so a big guide needs much memory here.
  // This is why main writes its guides in child processes.
  std::vector<Timed> programmes;
  // The guide starts at 05:00 on 21 December 2026, which is 20808 * 1440 + 300 = 29963820 minutes.
  const int64_t first_minute = DaysFromCivil(2026, 12, 21) * 1440 + 5 * 60;
  const int64_t last_minute = first_minute + int64_t{days} * 1440;
  for (int c = 0; c < channels; ++c) {
    const std::string channel_id = "kanal" + std::to_string(c + 1) + ".example.de";
    int64_t minute = first_minute;
    // Each programme starts where the one before it stopped, without gaps or overlaps. The last
    // one of a channel starts before the end of the guide but may run up to 70 minutes past it.
    // With zero days there are no programmes at all.
    while (minute < last_minute) {
      const int64_t length = 5 + 5 * random.Below(15);  // 5 to 75 minutes, 40 on average
      std::string buffer = "  <programme start=\"" + Stamp(minute) + "\" stop=\"" +
                           Stamp(minute + length) + "\" channel=\"" + channel_id + "\">\n";
      buffer += "    <title lang=\"de\">" +
                Words(random, kTitleWords, std::size(kTitleWords), 2 + random.Below(3)) +
                "</title>\n";
      // About one programme in four gets a second title, which the floor stores in a column of its
      // own.
      if (random.Below(4) == 0) {
        buffer += "    <title lang=\"en\">The " +
                  Words(random, kTitleWords, std::size(kTitleWords), 2) + "</title>\n";
      }
      buffer += "    <sub-title lang=\"de\">Folge " + std::to_string(1 + random.Below(300)) + ": " +
                Words(random, kTitleWords, std::size(kTitleWords), 2) + "</sub-title>\n";
      buffer += "    <desc lang=\"de\">" +
                Words(random, kDescWords, std::size(kDescWords), 11 + random.Below(22)) +
                ".</desc>\n";
      buffer +=
          "    <credits>\n      <director>" + std::string(random.Pick(kNames)) + "</director>\n";
      const int actors = 1 + static_cast<int>(random.Below(4));
      for (int a = 0; a < actors; ++a) {
        buffer += "      <actor>" + std::string(random.Pick(kNames)) + "</actor>\n";
      }
      buffer += "    </credits>\n";
      buffer += "    <date>" + std::to_string(1960 + random.Below(66)) + "</date>\n";
      buffer +=
          "    <category lang=\"de\">" + std::string(random.Pick(kCategories)) + "</category>\n";
      buffer += "    <country>" + std::string(random.Pick(kCountries)) + "</country>\n";
      buffer += "    <episode-num system=\"xmltv_ns\">" + std::to_string(random.Below(9)) + "." +
                std::to_string(random.Below(30)) + ".</episode-num>\n";
      // The texts "yes" and "stereo" both come from children of audio; the floor joins them and
      // then removes the "yes".
      buffer +=
          "    <audio>\n      <present>yes</present>\n      <stereo>stereo</stereo>\n"
          "    </audio>\n";
      buffer += "  </programme>\n";
      ++size.programmes;
      programmes.push_back({minute, c, std::move(buffer)});
      minute += length;
    }
  }
  if (order == Order::kTime) {
    // By start, then by channel. Every channel starts at 05:00, so equal minutes are common, while
    // within one channel no two programmes share a start.
    std::stable_sort(programmes.begin(), programmes.end(), [](const Timed& a, const Timed& b) {
      return a.minute != b.minute ? a.minute < b.minute : a.channel < b.channel;
    });
  }
  if (order == Order::kOneLate && programmes.size() > 2) {
    // The middle programme of the first channel comes last.
    size_t first_channel = 0;
    // The list is still in channel order here, so the first channel's programmes are the leading
    // run and this counts them.
    while (first_channel < programmes.size() && programmes[first_channel].channel == 0) {
      ++first_channel;
    }
    // Moves one element to the end and shifts those behind it forward by one, keeping their order.
    // With 9 programmes in the first channel the one at index 4 goes last, behind those of the
    // other channels.
    std::rotate(programmes.begin() + static_cast<std::ptrdiff_t>(first_channel / 2),
                programmes.begin() + static_cast<std::ptrdiff_t>(first_channel / 2 + 1),
                programmes.end());
  }
  if (order == Order::kNested && !programmes.empty()) {
    // The last programme inside another element: a shape only the tree reads.
    programmes.back().text = "  <x>\n" + programmes.back().text + "  </x>\n";
  }
  write(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
      "<tv source-info-name=\"bench\" generator-info-name=\"guide generator\">\n");
  if (order != Order::kProgrammesFirst) write(channel_text);
  std::string buffer;
  for (Timed& programme : programmes) {
    buffer += programme.text;
    // Swapping with an empty string gives the memory back at once, where clear() could keep it, so
    // the list shrinks as it is written.
    std::string().swap(programme.text);
    // Programmes are gathered into writes of a little over 1 MiB; what is left after the loop is
    // written below.
    if (buffer.size() > (1u << 20)) {
      write(buffer);
      buffer.clear();
    }
  }
  write(buffer);
  if (order == Order::kProgrammesFirst) write(channel_text);
  write("</tv>\n");
  return size;
}

// ---- measuring ----

struct Measurement {
  double seconds = 0;
  double cpu_seconds = 0;  // user and system, the process and its children
  // Linux reports this in KiB. It is the largest single process among the program and the children
  // it waited for, not their sum.
  long peak_kb = 0;
  bool ok = false;
};

// Runs the program to its end with only this environment; output into out_path.
Measurement RunProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       const std::string& out_path) {
  Measurement m;
  // The clock starts before the fork, so the time covers starting the program as well as running
  // it.
  const auto begin = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    // Standard output and errors share one file, emptied at each run, so a later ReadAll sees the
    // last run alone.
    const int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    std::vector<char*> argv, envp;
    // execve takes pointers to non-const char but does not change the strings. The arrays point
    // into args and env, which the child has as its own copy after the fork, and each must end
    // with a null pointer.
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    // There is no search along PATH, so the first argument must be the path of the program. The
    // call returns only when it fails.
    execve(argv[0], argv.data(), envp.data());
    // Leaves without running the parent's exit handlers or flushing its copied buffers. The code
    // 127 makes the parent see a failed run.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 rather than waitpid, because it also returns this one child's resource usage. If the
  // fork or the wait fails, the result stays at zeros with ok false.
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return m;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  m.cpu_seconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                  (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  m.peak_kb = usage.ru_maxrss;
  // A program that was ended by a signal or returned a nonzero code is not ok, though its times
  // and peak are still filled in.
  m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return m;
}

// Takes a copy because it sorts. With an even count it gives the upper of the two middle values,
// not their mean: of four values, the third smallest. No values give 0.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The first match counts. A name that is the last argument has no value and is ignored, and a
// value that does not start with a number gives 0.
int ArgInt(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
  }
  return fallback;
}

// The result points into argv, or is null when the name is absent or has no value after it.
const char* ArgText(int argc, char** argv, const char* name) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  }
  return nullptr;
}

// A file that cannot be opened reads as an empty text, so a search in it finds nothing.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A host folder with a Download meter whose grabber copies source.xml into place.
class ProductHost {
 public:
  explicit ProductHost(const std::string& dir) : dir_(dir) {
    std::filesystem::remove_all(dir_);  // a kept folder's guide database is not empty
    std::filesystem::create_directories(dir_);
    const std::string grabber = dir_ + "/grab.sh";
    // The temporary stream closes at the end of the statement, so the script is complete before
    // meterhost can start it. The script copies to its second argument, the path that follows
    // --output in the grabber arguments set below.
    std::ofstream(grabber) << "#!/bin/sh\ncp '" << dir_ << "/source.xml' \"$2\"\n";
    // A file made by a stream is not executable, and the script has to be.
    chmod(grabber.c_str(), 0755);
    // The meter is added only when init succeeded; ok() reports both.
    ok_ = Meterhost({"init", "--grabber", grabber, "--grabber-args", "--output <$guide.xml>"}).ok &&
          Meterhost({"add", "Laden", "-p", "tvguide", "-F", "Download"}).ok;
    // The guide folder's DTD is the benchmark's own: the machine need not have one installed.
    std::ofstream(dir_ + "/host/xmltv/xmltv.dtd") << "<!ELEMENT tv ANY>\n";
    // Taken before any import has run, this copy is the starting point that every product and
    // floor run is reset to.
    std::filesystem::copy_file(Database(), dir_ + "/empty.mdb",
                               std::filesystem::copy_options::overwrite_existing);
  }
  bool ok() const { return ok_; }
  std::string Database() const { return dir_ + "/host/plugins/Lumora/TV.mdb"; }
  std::string EmptyDatabase() const { return dir_ + "/empty.mdb"; }

  // One first `show` of the Download meter on an empty guide database and no guide.xml.
  Measurement ShowImporting(const std::string& guide) {
    // Removes the link of the run before, not the guide it pointed to; create_symlink fails when
    // the name exists. Linking keeps a second copy of a large guide off the disk, and cp in the
    // grabber follows the link.
    std::filesystem::remove(dir_ + "/source.xml");
    std::filesystem::create_symlink(guide, dir_ + "/source.xml");
    // What an earlier run left behind goes away, so that the meter finds no guide and runs the
    // grabber again.
    std::filesystem::remove(dir_ + "/host/xmltv/guide.xml");
    std::filesystem::remove(dir_ + "/host/xmltv/guide.xml.notimported");
    // The reset happens before RunProcess starts its clock, so it costs the product no measured
    // time.
    std::filesystem::copy_file(EmptyDatabase(), Database(),
                               std::filesystem::copy_options::overwrite_existing);
    Measurement m = Meterhost({"show", "Laden"});
    // The exit code alone is not enough: a run counts only if the output also has the meter's
    // message that the download was completed.
    m.ok = m.ok && ReadAll(dir_ + "/out.txt").find("Download abgeschlossen") != std::string::npos;
    return m;
  }

 private:
  // Takes its arguments by value to put the program's path in front. The environment holds nothing
  // but these four entries, and the registry, host folder and temporary folder all lie under dir_,
  // so runs do not depend on the caller's environment.
  Measurement Meterhost(std::vector<std::string> args) {
    args.insert(args.begin(), METERS_METERHOST);
    return RunProcess(args,
                      {"PATH=/usr/bin:/bin", "HOST_REGISTRY=" + dir_ + "/registry.ini",
                       "METERHOST_FOLDER=" + dir_ + "/host", "TMPDIR=" + dir_},
                      dir_ + "/out.txt");
  }

  std::string dir_;
  bool ok_ = false;
};

// Runs the floor on its own fresh copy of the empty database, made before the clock starts. The
// product's database is not touched.
Measurement Floor(const std::string& dir, const std::string& empty_database,
                  const std::string& guide) {
  const std::string database = dir + "/floor.mdb";
  std::filesystem::copy_file(empty_database, database,
                             std::filesystem::copy_options::overwrite_existing);
  return RunProcess({METERS_GUIDE_IMPORT_FLOOR, guide, database},
                    {"PATH=/usr/bin:/bin", "TMPDIR=" + dir}, dir + "/floor.txt");
}

// No name means channel order, and a name not compared here, "one-late" among them, gives
// kOneLate.
Order OrderNamed(const char* name) {
  if (name == nullptr || std::strcmp(name, "channels") == 0) return Order::kChannels;
  if (std::strcmp(name, "time") == 0) return Order::kTime;
  if (std::strcmp(name, "programmes-first") == 0) return Order::kProgrammesFirst;
  if (std::strcmp(name, "nested") == 0) return Order::kNested;
  return Order::kOneLate;
}

}  // namespace

int main(int argc, char** argv) {
  const int channels = ArgInt(argc, argv, "--channels", 150);
  const int days = ArgInt(argc, argv, "--days", 14);
  // At least one round, so that the medians below have a value to work on.
  const int runs = std::max(1, ArgInt(argc, argv, "--runs", 3));
  // Generating needs no host folder, so this mode ends before one is set up.
  if (const char* target = ArgText(argc, argv, "--generate")) {
    const GuideSize size =
        WriteGuide(target, channels, days, OrderNamed(ArgText(argc, argv, "--order")));
    std::printf("%s: %d channels, %d programmes, %llu bytes\n", target, size.channels,
                size.programmes, static_cast<unsigned long long>(size.bytes));
    return 0;
  }

  const char* keep = ArgText(argc, argv, "--keep");
  // The process id in the name keeps two benchmarks running at the same time out of each other's
  // folder.
  const std::string dir = keep != nullptr ? std::string(keep)
                                          : (std::filesystem::temp_directory_path() /
                                             ("guide_import_bench." + std::to_string(getpid())))
                                                .string();
  std::filesystem::create_directories(dir);
  ProductHost host(dir + "/product");
  if (!host.ok()) {
    std::fprintf(stderr, "meterhost could not set up its host folder in %s\n", dir.c_str());
    return 1;
  }

  if (const int megabytes = ArgInt(argc, argv, "--long-text", 0); megabytes > 0) {
    const std::string guide = dir + "/long-text.xml";
    {
      // The stream lives in its own block, so the file is flushed and closed before the import
      // reads it.
      std::ofstream out(guide, std::ios::binary);
      out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv><channel id=\"a\"/>\n"
             "<programme channel=\"a\" start=\"20270101000000\"><desc>";
      // One letter without markup or line breaks, repeated, so that the whole length forms a
      // single text node. Only one piece of 1 MiB is held in memory.
      const std::string mebibyte(1u << 20, 'y');
      for (int i = 0; i < megabytes; ++i) out << mebibyte;
      out << "</desc></programme></tv>\n";
    }
    const Measurement m = host.ShowImporting(guide);
    const std::string said = ReadAll(dir + "/product/out.txt");
    // The verdict comes from the failure message in the output, not from m.ok, which asks for a
    // completed download. The timing is printed either way.
    std::printf(
        "one text of %d MiB: meterhost show %.2f s wall, %.2f s CPU, peak %ld MiB; %s\n", megabytes,
        m.seconds, m.cpu_seconds, m.peak_kb / 1024,
        said.find("Import fehlgeschlagen") != std::string::npos ? "refused" : "NOT refused");
    if (keep == nullptr) std::filesystem::remove_all(dir);
    return 0;
  }

  struct Shape {
    Shape(const char* shape_name, int shape_channels, Order shape_order)
        : name(shape_name), channels(shape_channels), order(shape_order) {}
    const char* name;
    int channels;
    Order order;
    std::string guide;
    // One value for each round, at the same index in all five vectors, while the peaks keep the
    // highest round.
    std::vector<double> product, floor, ratio, product_cpu, floor_cpu;
    long product_peak_kb = 0, floor_peak_kb = 0;
    bool ok = true;
  };
  // The first two entries must stay L and XL in channel order, because the closing XL / L line
  // reads them by index. With 150 channels the XL guides have 600.
  std::vector<Shape> shapes = {
      {"L, channel by channel", channels, Order::kChannels},
      {"XL, channel by channel", 4 * channels, Order::kChannels},
      {"XL sorted by time", 4 * channels, Order::kTime},
      {"L sorted by time", channels, Order::kTime},
      {"L, programmes before channels", channels, Order::kProgrammesFirst},
      {"L, one late programme", channels, Order::kOneLate},
      {"L, the last programme nested (the tree fallback)", channels, Order::kNested},
  };
  // One channel and no programme, so the peak of a run on it is about what the process needs
  // before guide data counts.
  const std::string tiny = dir + "/tiny.xml";
  {
    std::ofstream(tiny) << "<tv><channel id=\"a\"><display-name>A</display-name></channel></tv>\n";
  }
  // Before the guides are written: no child then starts from this process at its biggest.
  const long product_baseline = host.ShowImporting(tiny).peak_kb;
  const long floor_baseline = Floor(dir, host.EmptyDatabase(), tiny).peak_kb;
  for (size_t z = 0; z < shapes.size(); ++z) {
    shapes[z].guide = dir + "/guide-" + std::to_string(z) + ".xml";
    // Written by a child: the peak memory of this process is what every later child starts
    // with.
    std::fflush(stdout);
    // Standard output was flushed just before: the child gets a copy of any text still in the
    // buffer, and its own flush would print that text a second time.
    const pid_t writer = fork();
    if (writer == 0) {
      const GuideSize size = WriteGuide(shapes[z].guide, shapes[z].channels, days, shapes[z].order);
      std::printf("guide %s: %d channels x %d days, %d programmes, %.1f MB\n", shapes[z].name,
                  size.channels, days, size.programmes, size.bytes / 1e6);
      // _exit does not flush, so the line has to go out first. _exit also keeps the child from
      // going on into the measuring code or running the parent's exit handlers.
      std::fflush(stdout);
      _exit(0);
    }
    int status = 0;
    // Waiting here means that one guide is written at a time and that all are finished before the
    // first measured run.
    if (writer > 0) waitpid(writer, &status, 0);
  }

  // In turns: every shape, product and floor, in each round, so that both meet the same load.
  for (int run = 0; run < runs; ++run) {
    for (Shape& shape : shapes) {
      const Measurement product = host.ShowImporting(shape.guide);
      const Measurement floor = Floor(dir, host.EmptyDatabase(), shape.guide);
      // One failed run marks the shape as failed for good, though its times still enter the
      // medians.
      shape.ok = shape.ok && product.ok && floor.ok;
      shape.product.push_back(product.seconds);
      shape.floor.push_back(floor.seconds);
      // The ratio is taken within each pair and its median later, so it can differ from the ratio
      // of the two medians. For pairs 2/1, 3/2 and 4/1 the ratios are 2, 1.5 and 4 with median 2,
      // while the medians 3 and 1 would give 3.
      shape.ratio.push_back(product.seconds / floor.seconds);
      shape.product_cpu.push_back(product.cpu_seconds);
      shape.floor_cpu.push_back(floor.cpu_seconds);
      shape.product_peak_kb = std::max(shape.product_peak_kb, product.peak_kb);
      shape.floor_peak_kb = std::max(shape.floor_peak_kb, floor.peak_kb);
    }
  }
  std::printf(
      "\n%d paired runs; baselines (a guide of one channel): meterhost %ld MiB, floor %ld MiB\n\n"
      "| guide | meterhost show (wall / CPU) | floor (wall / CPU) | product / floor (median of "
      "pairs) | peak above baseline: product / floor |\n|---|---|---|---|---|\n",
      runs, product_baseline / 1024, floor_baseline / 1024);
  bool all_ok = true;
  for (const Shape& shape : shapes) {
    all_ok = all_ok && shape.ok;
    // Peaks have their baseline taken off in KiB before the division to whole MiB: 61440 - 20480 =
    // 40960 KiB prints as 40.
    std::printf("| %s%s | %.2f s / %.2f s | %.2f s / %.2f s | %.2f | %ld / %ld MiB |\n", shape.name,
                shape.ok ? "" : " (FAILED)", Median(shape.product), Median(shape.product_cpu),
                Median(shape.floor), Median(shape.floor_cpu), Median(shape.ratio),
                (shape.product_peak_kb - product_baseline) / 1024,
                (shape.floor_peak_kb - floor_baseline) / 1024);
  }
  // XL has four times the channels and so about four times the programmes: a value near 4 means
  // time that grows in step with the guide, a larger one means worse than linear.
  std::printf("\nXL / L, median wall: product %.2f, floor %.2f\n",
              Median(shapes[1].product) / Median(shapes[0].product),
              Median(shapes[1].floor) / Median(shapes[0].floor));
  if (keep == nullptr) std::filesystem::remove_all(dir);
  return all_ok ? 0 : 1;
}
