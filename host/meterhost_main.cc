// meterhost: loads the meter plug-ins and shows their meters on a Linux desktop.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/commands.h"
#include "host/demo.h"
#include "host/setup/user_text.h"
#include "host/setup_commands.h"

namespace {

// FormatNamed looks names up here exactly as written, so "Waybar" is unknown while "waybar" is
// found. A new BarFormat value cannot be chosen on the command line until it has an entry here.
const std::map<std::string, host::BarFormat> kFormats = {
    {"plain", host::BarFormat::kPlain},       {"waybar", host::BarFormat::kWaybar},
    {"i3blocks", host::BarFormat::kI3blocks}, {"i3blocks-json", host::BarFormat::kI3blocksJson},
    {"polybar", host::BarFormat::kPolybar},   {"conky", host::BarFormat::kConky}};

// A cap of 0 or less would cut every text away.
const CLI::Validator kPositive(
    [](std::string& value) {
      // strtoll leaves end at the start of the text when it finds no digits, and otherwise at the
      // first character it did not read; the test below needs both cases.
      char* end = nullptr;
      const long long number = std::strtoll(value.c_str(), &end, 10);
      // CLI11 takes an empty string as "valid" and any other as the error to print. "12" passes;
      // "12x" stops at the x, "" has no digits, and "0" and "-5" fail the last test.
      return end != value.c_str() && *end == '\0' && number > 0
                 ? std::string()
                 : "must be a whole number above 0, not " + value;
    },
    "POSITIVE");

// The first word that is no option nor an option's value: the command, when one is given.
std::string CommandWord(int argc, char** argv) {
  // Starts at 1 because argv[0] is the program itself.
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    // These are the top-level options whose value is a word of its own, so the value is skipped
    // too: in "-f /tmp/a show" the scan jumps over /tmp/a and returns "show". "--folder=/tmp/a" is
    // a single word starting with "-" and needs no skip. A new top-level option that takes a value
    // must be added here, or its value is taken for the command.
    if (word == "-f" || word == "--folder" || word == "--plugins" || word == "--state-answer") {
      ++i;
    } else if (word.empty() || word[0] != '-') {
      // An empty argument also ends the scan and returns "", which KnownCommand treats like no
      // command at all, leaving the verdict to the parser.
      return word;
    }
  }
  return "";
}

// What the meters' settings mean, for add --help (the manual page says the same).
constexpr char kMeterSettingsHelp[] =
    "Settings (KEY=VALUE) of the TV guide's meters (-p tvguide):\n"
    "  GetSendung      Sender=N      the channel (meterhost channels lists the numbers)\n"
    "                  TP=1003       shows from now on (\"Ab Jetzt\"); TP=1004 from today's\n"
    "                                primetime on (\"Ab Primetime\")\n"
    "                  v=N b=N       the first and the last show to list, from 1\n"
    "                  Template=NAME how each show is written (meterhost template list)\n"
    "  ShowInProgress  Sender=N      the channel of the running show\n"
    "                  LZRZ=1014     elapsed minutes; 1015 remaining minutes, 1016 elapsed\n"
    "                                percent, 1017 remaining percent\n"
    "  Download        none: it runs the grabber of meterhost init and tells its state\n"
    "Template fields (meterhost template add NAME TEXT): [Showstart] [Showende] [Titel]\n"
    "  [Subtitel] [Description] [Categorie] [Jahr] [Land] [Credits] [EpisodenNr] [Showview]\n"
    "  [Audio] [Showl\xC3\xA4nge] (minutes); %l is a line break. Each show that names a\n"
    "  favourite (meterhost favourite add WORD) is marked.\n"
    "Settings of the news meter (-p news):\n"
    "  GetNews         SiteName=NAME the site (meterhost site list)\n"
    "                  Style=0       one item, title and link; 1011 a ticker (\" * \" between\n"
    "                                titles), 1012 a list (one title a line)\n"
    "                  StartZeile=N EndZeile=N  the first and the last item, from 1\n"
    "                  SiteType=1004 with KeyNode=ELEMENT and Template=TEXT: a layout of your\n"
    "                                own, <title>, <link>... standing for the item's elements\n"
    "                  Refreshrate=MINUTES  how often the site is fetched\n"
    "                  RS=TEXT       removed from the text; FLTHtml=1 removes markup,\n"
    "                                FLTWrap=1 line feeds, FLTHTMLCode=1 decodes &amp; and the\n"
    "                                like\n"
    "A key the function does not read, a code outside these or a site, template or channel\n"
    "that does not exist is stored as given, with a warning.";

// The command line: the top-level options, and what the command given runs once it is parsed.
struct CommandLine {
  // The parser keeps references to fields of this struct and of the commands' Options values, and
  // the callbacks hold a reference to the struct, so it has to stay in place from registration
  // until run has returned.
  CLI::App app{"meterhost: runs the TV guide and news meter plug-ins on a Linux desktop"};
  // Holds the default folders before parsing; an option that is given overwrites its field, one
  // left out leaves the default standing.
  host::HostContext context;
  // Kept apart from context.state_answer: main copies it over after parsing and may then replace
  // it for a one-shot command.
  int state_answer = 1;
  // Kept so that main can ask whether --state-answer was given at all; the value alone cannot tell
  // a typed 1 from the default.
  CLI::Option* state_option = nullptr;
  // Set by the command's callback; a one-shot command's plug-ins run the grabber in the
  // foreground unless --state-answer says otherwise.
  std::function<int()> run;
  // Set by the callbacks of info and show, so it is true only when one of those two was the
  // command parsed.
  bool one_shot = false;
};

// Registers a command whose options live in an Options value of its own; body runs it.
template <typename Options>
CLI::App* AddCommand(CLI::App& parent, CommandLine& line, const char* name, const char* help,
                     std::shared_ptr<Options>& options,
                     std::function<int(host::HostContext&, Options&)> body) {
  // options is an output: the caller passes an empty pointer and gets it filled, so that it can
  // bind command-line options to the fields. Before this call those fields do not exist.
  options = std::make_shared<Options>();
  // parent is the app itself for a plain command, or a group such as "site" for a nested one.
  CLI::App* command = parent.add_subcommand(name, help);
  // The callback fires during the parse and only stores the work. Running body here would be too
  // early, as main settles context.state_answer after the parse. The captured shared pointer also
  // keeps the Options value alive once the registering function has returned, while the parser
  // still writes into it.
  command->callback([&line, options, body] {
    line.run = [&line, options, body] { return body(line.context, *options); };
  });
  // Returned so that the caller can add arguments and a footer, or set a callback of its own in
  // place of the one above.
  return command;
}

// Stands in for commands without arguments, since AddCommand needs an Options type.
struct NoOptions {};
// Shared by the commands that take one word: a meter, site, template or plug-in name, or a
// favourite.
struct NameOption {
  std::string name;
};
struct PluginOptions {
  std::string plugin, function;
};

// A bar format by name; for files only the two it writes.
std::optional<host::BarFormat> FormatNamed(const std::string& name, bool files) {
  // Runs when the command runs, not while parsing, so a bad format is reported here on stderr. The
  // callers turn the empty result into exit code 2, the same as a usage error.
  const auto found = kFormats.find(name);
  if (found == kFormats.end()) {
    std::fprintf(stderr, "meterhost: unknown format \"%s\"\n", name.c_str());
    return std::nullopt;
  }
  // With files set, "waybar" is a known name but is still refused; with files false, every name in
  // kFormats passes.
  if (files && found->second != host::BarFormat::kPlain &&
      found->second != host::BarFormat::kConky) {
    std::fprintf(stderr, "meterhost: the files mode writes plain or conky, not \"%s\"\n",
                 name.c_str());
    return std::nullopt;
  }
  return found->second;
}

void AddInfoCommand(CommandLine& line) {
  std::shared_ptr<PluginOptions> options;
  CLI::App* info = AddCommand<PluginOptions>(
      line.app, line, "info", "print a plug-in's info and one meter's text", options,
      [](host::HostContext& context, PluginOptions& o) {
        return host::InfoCommand(context, o.plugin, o.function);
      });
  info->add_option("plugin", options->plugin, "tvguide, news, or a library path")->required();
  info->add_option("function", options->function, "a meter function to call once");
  // Replaces the callback AddCommand registered, because this one must also set one_shot. The body
  // passed above is therefore not what runs; a change to the call belongs in both places.
  info->callback([&line, options] {
    line.one_shot = true;
    line.run = [&line, options] {
      return host::InfoCommand(line.context, options->plugin, options->function);
    };
  });
}

void AddInitCommand(CommandLine& line) {
  std::shared_ptr<host::InitOptions> options;
  CLI::App* init = AddCommand<host::InitOptions>(
      line.app, line, "init",
      "create the host folder, the guide database and its settings, or complete them", options,
      [](host::HostContext& context, host::InitOptions& o) {
        return host::InitCommand(context, o);
      });
  // Binds the same string as the top-level --folder, so "init DIR" and "--folder DIR init" name
  // the host folder alike. Without either, the default set in AddTopOptions stays.
  init->add_option("folder", line.context.folder, "host folder");
  init->add_option("--grabber", options->grabber,
                   "the XMLTV grabber: a program path, or a name found in PATH");
  init->add_option("--grabber-args", options->grabber_parameters,
                   "the grabber's parameters; <$guide.xml> stands for the guide file "
                   "(default: --output <$guide.xml>)");
  init->add_option("--guide-folder", options->guide_folder,
                   "where the grabber writes guide.xml, with xmltv.dtd (default: FOLDER/xmltv)");
}

void AddSiteCommands(CommandLine& line) {
  CLI::App* site = line.app.add_subcommand("site", "the news sites the news meters can show");
  // The group does nothing by itself: exactly one nested command must follow, and a bare "site" is
  // a parse error that main turns into 2.
  site->require_subcommand(1);
  // Local to this function, yet it outlives it: the command's callback shares ownership of the
  // value.
  struct SiteOptions {
    std::string name, url;
  };
  std::shared_ptr<SiteOptions> added;
  CLI::App* add = AddCommand<SiteOptions>(*site, line, "add", "add a site, or change its address",
                                          added, [](host::HostContext& context, SiteOptions& o) {
                                            return host::SiteAddCommand(context, o.name, o.url);
                                          });
  add->add_option("name", added->name, "the site's name (SiteName= of a news meter)")->required();
  add->add_option("url", added->url, "the address of its RSS or RDF feed")->required();
  struct ListOptions {
    bool names_only = false;
  };
  std::shared_ptr<ListOptions> listed;
  CLI::App* list = AddCommand<ListOptions>(*site, line, "list", "list the sites", listed,
                                           [](host::HostContext& context, ListOptions& o) {
                                             return host::SiteListCommand(context, o.names_only);
                                           });
  list->add_flag("--names", listed->names_only, "only the names, one a line");
  std::shared_ptr<NameOption> removed;
  // The chained call reads removed->name, which is valid only once AddCommand has filled the
  // pointer. C++17 evaluates the object expression before the arguments, so this order is
  // guaranteed; the same pattern recurs in the commands below.
  AddCommand<NameOption>(*site, line, "remove", "remove a site", removed,
                         [](host::HostContext& context, NameOption& o) {
                           return host::SiteRemoveCommand(context, o.name);
                         })
      ->add_option("name", removed->name)
      ->required();
}

void AddMeterCommands(CommandLine& line) {
  // interval_ms and label sit beside the request rather than in it, so that a default is never
  // mistaken for a value the user typed. The two option pointers are set further down, before any
  // parse, and belong to the parser.
  struct AddOptions {
    host::AddRequest request;
    int64_t interval_ms = 60000;
    std::string label;
    CLI::Option* interval = nullptr;
    CLI::Option* label_given = nullptr;
  };
  std::shared_ptr<AddOptions> added;
  CLI::App* add = AddCommand<AddOptions>(line.app, line, "add", "create or change a meter", added,
                                         [](host::HostContext& context, AddOptions& o) {
                                           // Only a typed interval reaches the request. "add clock
                                           // -p news -F GetNews" leaves it untouched, which lets a
                                           // meter that exists keep its own interval; adding "-i
                                           // 5000" passes 5000.
                                           if (o.interval->count() > 0)
                                             o.request.interval_ms = o.interval_ms;
                                           // The option's count is tested, not the text, so an
                                           // empty label given on purpose still counts as given.
                                           if (o.label_given->count() > 0)
                                             o.request.label = o.label;
                                           return host::AddCommand(context, o.request);
                                         });
  add->add_option("name", added->request.name, "meter name (a section of the settings file)")
      ->required();
  add->add_option("-p,--plugin", added->request.plugin, "tvguide, news, or a library path")
      ->required();
  add->add_option("-F,--function", added->request.function, "meter function")->required();
  // check returns the option itself, so the pointer kept is the one whose count the body reads. An
  // interval of 0 or less fails in the parser, before the body can run.
  added->interval = add->add_option("-i,--interval", added->interval_ms,
                                    "update interval in milliseconds (a new meter: 60000; a "
                                    "meter that exists keeps its own)")
                        ->check(kPositive);
  added->label_given = add->add_option("-l,--label", added->label, "label shown with the meter");
  add->add_option("settings", added->request.plugin_keys,
                  "plug-in settings as KEY=VALUE (Sender=3 TP=1003 ...)");
  // Printed below the options in "add --help"; a change to what the settings mean has to be made
  // in that text too.
  add->footer(kMeterSettingsHelp);

  struct ListOptions {
    bool names_only = false;
  };
  std::shared_ptr<ListOptions> listed;
  AddCommand<ListOptions>(line.app, line, "list",
                          "list the meters, with a warning for each setting that would show "
                          "nothing",
                          listed,
                          [](host::HostContext& context, ListOptions& o) {
                            return host::ListCommand(context, o.names_only);
                          })
      ->add_flag("--names", listed->names_only, "only the names, one a line");
  std::shared_ptr<NameOption> removed;
  AddCommand<NameOption>(line.app, line, "remove", "remove a meter", removed,
                         [](host::HostContext& context, NameOption& o) {
                           return host::RemoveCommand(context, o.name);
                         })
      ->add_option("name", removed->name)
      ->required();
}

void AddGuideCommands(CommandLine& line) {
  // Reused for several commands: each AddCommand call puts a fresh value in it, and the earlier
  // one lives on in its own command's callback.
  std::shared_ptr<NoOptions> none;
  AddCommand<NoOptions>(
      line.app, line, "channels", "list the guide's channels with their numbers", none,
      [](host::HostContext& context, NoOptions&) { return host::ChannelsCommand(context); });

  CLI::App* templates = line.app.add_subcommand("template", "the guide's display templates");
  // As with "site", one nested command is required.
  templates->require_subcommand(1);
  AddCommand<NoOptions>(
      *templates, line, "list", "list the templates and their texts", none,
      [](host::HostContext& context, NoOptions&) { return host::TemplateListCommand(context); });
  struct TemplateOptions {
    std::string name, text;
  };
  std::shared_ptr<TemplateOptions> added;
  CLI::App* add =
      AddCommand<TemplateOptions>(*templates, line, "add", "add a template, or change its text",
                                  added, [](host::HostContext& context, TemplateOptions& o) {
                                    return host::TemplateAddCommand(context, o.name, o.text);
                                  });
  add->add_option("name", added->name, "the template's name (Template= of a show meter)")
      ->required();
  add->add_option("text", added->text, "the text, with fields such as [Titel]")->required();
  add->footer(
      "Fields: [Showstart] [Showende] [Titel] [Subtitel] [Description] [Categorie] [Jahr] "
      "[Land] [Credits] [EpisodenNr] [Showview] [Audio] [Showl\xC3\xA4nge]; %l is a line break.");
  std::shared_ptr<NameOption> removed;
  AddCommand<NameOption>(*templates, line, "remove", "remove a template", removed,
                         [](host::HostContext& context, NameOption& o) {
                           return host::TemplateRemoveCommand(context, o.name);
                         })
      ->add_option("name", removed->name)
      ->required();

  CLI::App* favourites = line.app.add_subcommand(
      "favourite", "the guide's favourites: words that mark the shows whose titles hold them");
  favourites->require_subcommand(1);
  // "list", "add" and "remove" also exist under other parents; the names only have to be unique
  // within one group.
  AddCommand<NoOptions>(
      *favourites, line, "list", "list the favourites", none,
      [](host::HostContext& context, NoOptions&) { return host::FavouriteListCommand(context); });
  std::shared_ptr<NameOption> word_added;
  AddCommand<NameOption>(*favourites, line, "add", "add a favourite", word_added,
                         [](host::HostContext& context, NameOption& o) {
                           return host::FavouriteAddCommand(context, o.name);
                         })
      ->add_option("word", word_added->name)
      ->required();
  std::shared_ptr<NameOption> word_removed;
  AddCommand<NameOption>(*favourites, line, "remove", "remove a favourite", word_removed,
                         [](host::HostContext& context, NameOption& o) {
                           return host::FavouriteRemoveCommand(context, o.name);
                         })
      ->add_option("word", word_removed->name)
      ->required();
}

void AddDialogCommands(CommandLine& line) {
  std::shared_ptr<NameOption> meter;
  AddCommand<NameOption>(line.app, line, "configure", "open a meter's dialog and save its settings",
                         meter,
                         [](host::HostContext& context, NameOption& o) {
                           return host::ConfigureCommand(context, o.name);
                         })
      ->add_option("name", meter->name)
      ->required();
  // The name field holds a plug-in here, not a meter.
  std::shared_ptr<NameOption> plugin;
  AddCommand<NameOption>(line.app, line, "plugin-configure",
                         "open a plug-in's configuration dialog", plugin,
                         [](host::HostContext& context, NameOption& o) {
                           return host::PluginConfigureCommand(context, o.name);
                         })
      ->add_option("plugin", plugin->name, "tvguide or news")
      ->required();
  std::shared_ptr<NoOptions> none;
  AddCommand<NoOptions>(
      line.app, line, "search", "open the TV guide's programme search", none,
      [](host::HostContext& context, NoOptions&) { return host::SearchCommand(context); });
}

void AddShowCommands(CommandLine& line) {
  // names stays empty when no meter is given, which is how "show" alone comes to mean every meter.
  struct ShowOptions {
    std::vector<std::string> names;
  };
  std::shared_ptr<ShowOptions> shown;
  CLI::App* show = AddCommand<ShowOptions>(line.app, line, "show", "print every meter's text once",
                                           shown, [](host::HostContext& context, ShowOptions& o) {
                                             return host::ShowCommand(context, o.names);
                                           });
  show->add_option("names", shown->names, "only these meters");
  // Takes the place of AddCommand's callback for the same reason as in info: to mark the command
  // one-shot. Both calls to ShowCommand have to be kept alike.
  show->callback([&line, shown] {
    line.one_shot = true;
    line.run = [&line, shown] { return host::ShowCommand(line.context, shown->names); };
  });
  std::shared_ptr<NoOptions> none;
  // Not one-shot, so the state answer stays 1 unless --state-answer is given.
  AddCommand<NoOptions>(
      line.app, line, "live", "a live terminal view of every meter", none,
      [](host::HostContext& context, NoOptions&) { return host::LiveCommand(context); });

  // max_chars starts at 0, which the text functions read as "no cap". A typed 0 is refused by
  // kPositive, so leaving the option out is the way to have no cap.
  struct StreamOptions {
    std::string name, format = "plain";
    int64_t max_chars = 0;
    bool end_with_input = false;
  };
  std::shared_ptr<StreamOptions> streamed;
  CLI::App* stream = AddCommand<StreamOptions>(
      line.app, line, "stream",
      "one meter's text as a line each time it changes (waybar, polybar, i3blocks)", streamed,
      [](host::HostContext& context, StreamOptions& o) {
        const std::optional<host::BarFormat> format = FormatNamed(o.format, false);
        // Ends before any streaming begins; the reason has already been printed by FormatNamed.
        if (!format) return 2;
        // The cast cannot wrap a negative number: max_chars is either the initial 0 or a value
        // that passed kPositive.
        return host::StreamCommand(context, o.name, *format, static_cast<size_t>(o.max_chars),
                                   o.end_with_input);
      });
  stream->add_option("name", streamed->name)->required();
  // default_val repeats the field's own default so that the help shows it; change the two
  // together.
  stream
      ->add_option("--format", streamed->format, "plain, waybar, i3blocks, i3blocks-json, polybar")
      ->default_val("plain");
  stream->add_option("--max-chars", streamed->max_chars, "cap in characters")->check(kPositive);
  stream->add_flag("--end-with-input", streamed->end_with_input,
                   "read standard input and end at its end (not for bars that send clicks there)");

  struct FilesOptions {
    std::string folder, format = "plain";
    int64_t max_chars = 0;
  };
  std::shared_ptr<FilesOptions> written;
  CLI::App* files = AddCommand<FilesOptions>(
      line.app, line, "files", "every meter's text in its own file (conky)", written,
      [](host::HostContext& context, FilesOptions& o) {
        // true narrows the choice to plain and conky: "--format waybar" is reported and ends with
        // 2, and no file command is started.
        const std::optional<host::BarFormat> format = FormatNamed(o.format, true);
        if (!format) return 2;
        return host::FilesCommand(context, o.folder, *format, static_cast<size_t>(o.max_chars));
      });
  files->add_option("folder", written->folder)->required();
  files->add_option("--format", written->format, "plain or conky")->default_val("plain");
  files->add_option("--max-chars", written->max_chars, "cap in characters")->check(kPositive);
}

void AddDemoCommand(CommandLine& line) {
  std::shared_ptr<host::DemoOptions> options;
  CLI::App* demo = AddCommand<host::DemoOptions>(
      line.app, line, "demo", "set up the demo host folder and run the live view", options,
      [](host::HostContext& context, host::DemoOptions& o) {
        return host::DemoCommand(context, o);
      });
  // Must follow AddCommand, which creates the value; the body runs only after the parse, so it
  // sees 90 or the number typed. The default_val below gives the same figure to the help.
  options->timeout_s = 90;
  demo->add_option("--demo-folder", options->folder,
                   "demo folder (default $XDG_DATA_HOME/meterhost-demo)");
  demo->add_flag("--snapshot", options->snapshot,
                 "print every meter once the guide is imported, then exit");
  demo->add_option("--timeout", options->timeout_s,
                   "seconds to wait for the import with --snapshot")
      ->default_val(90);
}

void AddTopOptions(CommandLine& line) {
  CLI::App& app = line.app;
  app.footer(
      "meterhost add --help and man meterhost say what the meters' settings and codes mean.");
  // Without a command the parser raises an error, and main returns 2. Help and version are still
  // answered on their own.
  app.require_subcommand(1);
  // METERS_VERSION has to be a string literal, as the compiler joins it to the text before it.
  app.set_version_flag("--version", "meterhost " METERS_VERSION);
  // Both defaults are set before the parse, which would otherwise have its results overwritten.
  line.context.folder = host::DefaultHostFolder();
  line.context.plugin_folder = host::DefaultPluginFolder();
  app.add_option("-f,--folder", line.context.folder,
                 "host folder (default: $METERHOST_FOLDER, else $XDG_DATA_HOME/meterhost)");
  app.add_option("--plugins", line.context.plugin_folder,
                 "folder of the plug-in libraries (default: plugins/ beside meterhost in a "
                 "build, ../lib/meterhost installed)");
  // Bound to line.state_answer, not to the context, and remembered for the count test in main.
  line.state_option =
      app.add_option("--state-answer", line.state_answer,
                     "the host's answer to message 39999 (default: 0 for show and info, which "
                     "wait for the grabber, else 1)");
}

// A typo names the command meant, where the parser would only ask for one; true when the
// command word is one of them.
bool KnownCommand(const CLI::App& app, int argc, char** argv) {
  // Reads argv directly because the parse has not happened yet. Only the top-level word is
  // checked; a typo after "site" or "template" is left to the parser.
  const std::string word = CommandWord(argc, argv);
  // True here means "nothing to object to": plain "--help" or "--version" must reach the parser.
  if (word.empty()) return true;
  std::vector<std::string> commands;
  // The filter that accepts everything is needed: called without one, get_subcommands returns only
  // the commands already parsed, which at this point are none.
  for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
    commands.push_back(command->get_name());
  }
  if (std::find(commands.begin(), commands.end(), word) != commands.end()) return true;
  // An empty result means no suggestion, and the message then leaves the "did you mean" part out.
  const std::string closest = host::ClosestWord(word, commands);
  // The strings built inside the arguments are temporaries that live until fprintf returns, so
  // their c_str pointers hold for the whole call; storing such a pointer in a variable first would
  // leave it dangling.
  std::fprintf(stderr, "meterhost: there is no command \"%s\"%s; the commands are %s\n",
               host::ShownText(word).c_str(),
               closest.empty() ? "" : (" (did you mean \"" + closest + "\"?)").c_str(),
               host::ChoiceList(commands).c_str());
  return false;
}

}  // namespace

// Works in a fixed order: register everything, check the command word, parse, settle the state
// answer, then run. Registration must come first because KnownCommand compares against the
// registered names. Exit code 2 stands for wrong usage; otherwise the code is what the command
// returns.
int main(int argc, char** argv) {
  CommandLine line;
  AddTopOptions(line);
  AddInfoCommand(line);
  AddInitCommand(line);
  AddSiteCommands(line);
  AddMeterCommands(line);
  AddGuideCommands(line);
  AddDialogCommands(line);
  AddShowCommands(line);
  AddDemoCommand(line);

  if (!KnownCommand(line.app, argc, argv)) return 2;
  try {
    // Fills the bound fields and fires the callback of the command given, which sets line.run and
    // perhaps one_shot. No command has done its work yet when this returns.
    line.app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version end well; every other usage error is 2, as shells expect.
    const int code = line.app.exit(e);
    // exit has already printed the help, version or error text; this only folds the parser's
    // various error codes into 2.
    return code == 0 ? 0 : 2;
  }
  // Done after the parse, when the option's value is known. For "show" the next step then changes
  // the default 1 to 0, while "--state-answer 1 show" keeps the typed 1.
  line.context.state_answer = line.state_answer;
  // A one-shot command must not leave a grabber running alone: answered 0, the plug-in runs it
  // in the foreground and imports before the command ends.
  if (line.one_shot && line.state_option->count() == 0) line.context.state_answer = 0;
  // run is empty if no command's callback has set it, and calling an empty std::function would
  // throw; that case ends as a usage error instead.
  return line.run ? line.run() : 2;
}
