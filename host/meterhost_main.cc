// meterhost: loads the meter plug-ins and shows their meters on a Linux desktop.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "host/commands.h"
#include "host/demo.h"
#include "host/setup_commands.h"
#include "host/user_text.h"

namespace {

const std::map<std::string, host::BarFormat> kFormats = {
    {"plain", host::BarFormat::kPlain},       {"waybar", host::BarFormat::kWaybar},
    {"i3blocks", host::BarFormat::kI3blocks}, {"i3blocks-json", host::BarFormat::kI3blocksJson},
    {"polybar", host::BarFormat::kPolybar},   {"conky", host::BarFormat::kConky}};

// A cap of 0 or less would cut every text away.
const CLI::Validator kPositive(
    [](std::string& value) {
      char* end = nullptr;
      const long long number = std::strtoll(value.c_str(), &end, 10);
      return end != value.c_str() && *end == '\0' && number > 0
                 ? std::string()
                 : "must be a whole number above 0, not " + value;
    },
    "POSITIVE");

// The first word that is no option nor an option's value: the command, when one is given.
std::string CommandWord(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "-f" || word == "--folder" || word == "--plugins" || word == "--state-answer") {
      ++i;
    } else if (word.empty() || word[0] != '-') {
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

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"meterhost: runs the TV guide and news meter plug-ins on a Linux desktop"};
  app.footer(
      "meterhost add --help and man meterhost say what the meters' settings and codes mean.");
  app.require_subcommand(1);
  app.set_version_flag("--version", "meterhost " METERS_VERSION);
  host::HostContext context;
  context.folder = host::DefaultHostFolder();
  context.plugin_folder = host::DefaultPluginFolder();
  int state_answer = 1;
  app.add_option("-f,--folder", context.folder,
                 "host folder (default: $METERHOST_FOLDER, "
                 "else $XDG_DATA_HOME/meterhost)");
  app.add_option("--plugins", context.plugin_folder,
                 "folder of the plug-in libraries (default: plugins/ beside meterhost in a "
                 "build, ../lib/meterhost installed)");
  auto* state_option =
      app.add_option("--state-answer", state_answer,
                     "the host's answer to message 39999 (default: 0 for show and info, which "
                     "wait for the grabber, else 1)");

  std::string plugin, function, name, label, output_folder, format_name = "plain";
  std::vector<std::string> plugin_keys, names;
  int64_t interval_ms = 60000;
  int64_t max_chars = 0;
  bool snapshot = false;
  bool names_only = false;
  bool end_with_input = false;
  int timeout_s = 90;
  std::string demo_folder;

  auto* info = app.add_subcommand("info", "print a plug-in's info and one meter's text");
  info->add_option("plugin", plugin, "tvguide, news, or a library path")->required();
  info->add_option("function", function, "a meter function to call once");

  host::InitOptions init_options;
  std::string site_url;
  auto* init = app.add_subcommand(
      "init", "create the host folder, the guide database and its settings, or complete them");
  init->add_option("folder", context.folder, "host folder");
  init->add_option("--grabber", init_options.grabber,
                   "the XMLTV grabber: a program path, or a name found in PATH");
  init->add_option("--grabber-args", init_options.grabber_parameters,
                   "the grabber's parameters; <$guide.xml> stands for the guide file "
                   "(default: --output <$guide.xml>)");
  init->add_option("--guide-folder", init_options.guide_folder,
                   "where the grabber writes guide.xml, with xmltv.dtd (default: FOLDER/xmltv)");

  auto* site = app.add_subcommand("site", "the news sites the news meters can show");
  site->require_subcommand(1);
  auto* site_add = site->add_subcommand("add", "add a site, or change its address");
  site_add->add_option("name", name, "the site's name (SiteName= of a news meter)")->required();
  site_add->add_option("url", site_url, "the address of its RSS or RDF feed")->required();
  auto* site_list = site->add_subcommand("list", "list the sites");
  site_list->add_flag("--names", names_only, "only the names, one a line");
  auto* site_remove = site->add_subcommand("remove", "remove a site");
  site_remove->add_option("name", name)->required();

  auto* add = app.add_subcommand("add", "create or change a meter");
  add->add_option("name", name, "meter name (a section of the settings file)")->required();
  add->add_option("-p,--plugin", plugin, "tvguide, news, or a library path")->required();
  add->add_option("-F,--function", function, "meter function")->required();
  auto* interval_option =
      add->add_option("-i,--interval", interval_ms,
                      "update interval in milliseconds (a new meter: 60000; a meter that "
                      "exists keeps its own)")
          ->check(kPositive);
  auto* label_option = add->add_option("-l,--label", label, "label shown with the meter");
  add->add_option("settings", plugin_keys, "plug-in settings as KEY=VALUE (Sender=3 TP=1003 ...)");
  add->footer(kMeterSettingsHelp);

  std::string template_text;
  auto* channels = app.add_subcommand("channels", "list the guide's channels with their numbers");
  auto* templates = app.add_subcommand("template", "the guide's display templates");
  templates->require_subcommand(1);
  auto* template_list = templates->add_subcommand("list", "list the templates and their texts");
  auto* template_add = templates->add_subcommand("add", "add a template, or change its text");
  template_add->add_option("name", name, "the template's name (Template= of a show meter)")
      ->required();
  template_add->add_option("text", template_text, "the text, with fields such as [Titel]")
      ->required();
  template_add->footer(
      "Fields: [Showstart] [Showende] [Titel] [Subtitel] [Description] [Categorie] [Jahr] "
      "[Land] [Credits] [EpisodenNr] [Showview] [Audio] [Showl\xC3\xA4nge]; %l is a line break.");
  auto* template_remove = templates->add_subcommand("remove", "remove a template");
  template_remove->add_option("name", name)->required();
  auto* favourites = app.add_subcommand(
      "favourite", "the guide's favourites: words that mark the shows whose titles hold them");
  favourites->require_subcommand(1);
  auto* favourite_list = favourites->add_subcommand("list", "list the favourites");
  auto* favourite_add = favourites->add_subcommand("add", "add a favourite");
  favourite_add->add_option("word", name)->required();
  auto* favourite_remove = favourites->add_subcommand("remove", "remove a favourite");
  favourite_remove->add_option("word", name)->required();

  auto* list = app.add_subcommand(
      "list", "list the meters, with a warning for each setting that would show nothing");
  list->add_flag("--names", names_only, "only the names, one a line");
  auto* remove = app.add_subcommand("remove", "remove a meter");
  remove->add_option("name", name)->required();
  auto* configure = app.add_subcommand("configure", "open a meter's dialog and save its settings");
  configure->add_option("name", name)->required();
  auto* plugin_configure =
      app.add_subcommand("plugin-configure", "open a plug-in's configuration dialog");
  plugin_configure->add_option("plugin", plugin, "tvguide or news")->required();
  auto* search = app.add_subcommand("search", "open the TV guide's programme search");

  auto* show = app.add_subcommand("show", "print every meter's text once");
  show->add_option("names", names, "only these meters");
  auto* live = app.add_subcommand("live", "a live terminal view of every meter");

  auto* stream = app.add_subcommand("stream",
                                    "one meter's text as a line each time it changes "
                                    "(waybar, polybar, i3blocks)");
  stream->add_option("name", name)->required();
  stream->add_option("--format", format_name, "plain, waybar, i3blocks, i3blocks-json, polybar")
      ->default_val("plain");
  stream->add_option("--max-chars", max_chars, "cap in characters")->check(kPositive);
  stream->add_flag("--end-with-input", end_with_input,
                   "read standard input and end at its end (not for bars that send clicks there)");

  auto* files = app.add_subcommand("files", "every meter's text in its own file (conky)");
  files->add_option("folder", output_folder)->required();
  files->add_option("--format", format_name, "plain or conky")->default_val("plain");
  files->add_option("--max-chars", max_chars, "cap in characters")->check(kPositive);

  auto* demo = app.add_subcommand("demo", "set up the demo host folder and run the live view");
  demo->add_option("--demo-folder", demo_folder,
                   "demo folder (default $XDG_DATA_HOME/"
                   "meterhost-demo)");
  demo->add_flag("--snapshot", snapshot, "print every meter once the guide is imported, then exit");
  demo->add_option("--timeout", timeout_s, "seconds to wait for the import with --snapshot")
      ->default_val(90);

  // A typo names the command meant, where the parser would only ask for one.
  if (const std::string word = CommandWord(argc, argv); !word.empty()) {
    std::vector<std::string> commands;
    const CLI::App& top = app;
    for (const CLI::App* command : top.get_subcommands([](const CLI::App*) { return true; })) {
      commands.push_back(command->get_name());
    }
    if (std::find(commands.begin(), commands.end(), word) == commands.end()) {
      const std::string closest = host::ClosestWord(word, commands);
      std::fprintf(stderr, "meterhost: there is no command \"%s\"%s; the commands are %s\n",
                   host::ShownText(word).c_str(),
                   closest.empty() ? "" : (" (did you mean \"" + closest + "\"?)").c_str(),
                   host::ChoiceList(commands).c_str());
      return 2;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version end well; every other usage error is 2, as shells expect.
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  context.state_answer = state_answer;
  // A one-shot command must not leave a grabber running alone: answered 0, the plug-in runs it
  // in the foreground and imports before the command ends.
  if ((show->parsed() || info->parsed()) && state_option->count() == 0) context.state_answer = 0;

  host::BarFormat format = host::BarFormat::kPlain;
  if (stream->parsed() || files->parsed()) {
    const auto found = kFormats.find(format_name);
    if (found == kFormats.end()) {
      std::fprintf(stderr, "meterhost: unknown format \"%s\"\n", format_name.c_str());
      return 2;
    }
    format = found->second;
    if (files->parsed() && format != host::BarFormat::kPlain && format != host::BarFormat::kConky) {
      std::fprintf(stderr, "meterhost: the files mode writes plain or conky, not \"%s\"\n",
                   format_name.c_str());
      return 2;
    }
  }

  if (info->parsed()) return host::InfoCommand(context, plugin, function);
  if (init->parsed()) return host::InitCommand(context, init_options);
  if (site_add->parsed()) return host::SiteAddCommand(context, name, site_url);
  if (site_list->parsed()) return host::SiteListCommand(context, names_only);
  if (site_remove->parsed()) return host::SiteRemoveCommand(context, name);
  if (add->parsed()) {
    host::AddRequest request{name, plugin, function, std::nullopt, std::nullopt, plugin_keys};
    if (interval_option->count() > 0) request.interval_ms = interval_ms;
    if (label_option->count() > 0) request.label = label;
    return host::AddCommand(context, request);
  }
  if (list->parsed()) return host::ListCommand(context, names_only);
  if (channels->parsed()) return host::ChannelsCommand(context);
  if (template_list->parsed()) return host::TemplateListCommand(context);
  if (template_add->parsed()) return host::TemplateAddCommand(context, name, template_text);
  if (template_remove->parsed()) return host::TemplateRemoveCommand(context, name);
  if (favourite_list->parsed()) return host::FavouriteListCommand(context);
  if (favourite_add->parsed()) return host::FavouriteAddCommand(context, name);
  if (favourite_remove->parsed()) return host::FavouriteRemoveCommand(context, name);
  if (remove->parsed()) return host::RemoveCommand(context, name);
  if (configure->parsed()) return host::ConfigureCommand(context, name);
  if (plugin_configure->parsed()) return host::PluginConfigureCommand(context, plugin);
  if (search->parsed()) return host::SearchCommand(context);
  if (show->parsed()) return host::ShowCommand(context, names);
  if (live->parsed()) return host::LiveCommand(context);
  if (stream->parsed())
    return host::StreamCommand(context, name, format, static_cast<size_t>(max_chars),
                               end_with_input);
  if (files->parsed())
    return host::FilesCommand(context, output_folder, format, static_cast<size_t>(max_chars));
  if (demo->parsed()) {
    host::DemoOptions options;
    options.folder = demo_folder;
    options.snapshot = snapshot;
    options.timeout_s = timeout_s;
    return host::DemoCommand(context, options);
  }
  return 2;
}
