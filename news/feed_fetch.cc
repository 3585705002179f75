#include "news/feed_fetch.h"

#include <memory>
#include <string>
#include <utility>

#include "common/code_page.h"
#include "common/xml/xml_document.h"
#include "news/feed_faults.h"
#include "news/feed_validators.h"
#include "news/site_list.h"

namespace news {
namespace {

static_assert(kUnreachableCode == common::kXmlUnreachableError);

constexpr int64_t kMinuteMs = 60000;

bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string_view::npos;
}

std::string CacheFileText(const Plugin& plugin, const NewsSite& site) {
  return plugin.HostFolder + "plugins/Rendel/" + std::string(TrimBlanks(site.name)) + ".xml";
}

// What a request sent and what its answer said: a 304 to a conditional request means the site's
// document is still the server's.
struct Exchange {
  explicit Exchange(FeedValidators conditions) : sent(std::move(conditions)) {}

  FeedValidators sent;      // empty: an unconditional request
  FeedValidators received;  // of the answer taken
  bool not_modified = false;

  // Takes the answer's validators; true when it is a 2xx answer.
  bool Take(const platform::HttpResponse& response, const std::string& address) {
    if (response.error != platform::HttpError::kNone) return false;
    not_modified = response.status == 304 && !sent.empty();
    const bool ok = response.status >= 200 && response.status < 300;
    if (ok || not_modified) received = ValidatorsOf(response, address);
    // A 304 updates the validators it carries; those it leaves out still hold.
    if (not_modified && received.etag.empty()) received.etag = sent.etag;
    if (not_modified && received.last_modified.empty()) received.last_modified = sent.last_modified;
    return ok;
  }
};

std::optional<std::string> ValidatorsFilePath(const Plugin& plugin, int32_t site_index) {
  const std::optional<std::string> cache = CacheFilePath(plugin, site_index);
  if (!cache) return std::nullopt;
  return *cache + ".validators";
}

void StoreValidators(Plugin& plugin, int32_t site_index, const FeedValidators& validators) {
  NewsSite* site = plugin.FindSiteRecord(site_index);
  if (site == nullptr) return;
  site->validators = validators;
  if (plugin.IsDLF != 1) return;
  if (const auto path = ValidatorsFilePath(plugin, site_index)) {
    plugin.platform.files.WriteFileAtomic(*path, ValidatorsFileText(validators));
  }
}

// The validators worth sending: those of the site's address, and only when there is a document
// to keep on a 304 (in disk-cache mode the cache file, whose validators lie beside it).
FeedValidators ConditionsFor(Plugin& plugin, int32_t site_index, const std::string& address) {
  const NewsSite* site = plugin.FindSiteRecord(site_index);
  if (site == nullptr) return {};
  FeedValidators validators = site->validators;
  if (plugin.IsDLF == 1 && site->FeedDocument == nullptr) {
    const auto path = ValidatorsFilePath(plugin, site_index);
    const auto cache = CacheFilePath(plugin, site_index);
    if (!path || !plugin.platform.files.IsRegularFile(*cache)) return {};
    validators = ParseValidatorsFile(plugin.platform.files.ReadFile(*path, 16384).value_or(""));
  } else if (site->FeedDocument == nullptr) {
    return {};
  }
  if (validators.address != address) return {};
  return validators;
}

// A 304: the site keeps its document (after a restart in disk-cache mode, the cache file) and
// counts as downloaded. False when there is no document to keep after all.
bool KeepDocument(Plugin& plugin, int32_t site_index, const Exchange& exchange) {
  NewsSite* site = plugin.FindSiteRecord(site_index);
  if (site == nullptr) return false;
  if (site->FeedDocument == nullptr) {
    const std::optional<std::string> path = CacheFilePath(plugin, site_index);
    auto document = std::make_shared<common::XmlDocument>();
    if (plugin.IsDLF != 1 || !path ||
        !document->Load(*path, platform::FileReaderOf(plugin.platform.files)))
      return false;
    site->FeedDocument = std::move(document);
  }
  if (exchange.received.etag != exchange.sent.etag ||
      exchange.received.last_modified != exchange.sent.last_modified) {
    StoreValidators(plugin, site_index, exchange.received);
  } else {
    site->validators = exchange.received;
  }
  if (plugin.IsDLF == 1) MarkDownloaded(plugin, site_index);
  return true;
}

// "LOAD" of an http or https address: any answer but a 2xx response is a failed download, so
// that the request path gets its turn; no answer at all is "cannot be reached".
common::UrlFetcher FetcherFor(Plugin& plugin, Exchange& exchange) {
  return [&plugin, &exchange](const std::string& address) {
    platform::HttpRequest request;
    request.url = address;
    AddConditions(exchange.sent, request);
    const platform::HttpResponse response = plugin.platform.http.Get(request);
    common::UrlFetchResult result;
    result.unreachable = response.error == platform::HttpError::kUnreachable;
    result.ok = exchange.Take(response, address);
    if (result.ok) result.bytes = response.body;
    return result;
  };
}

// The site takes the new document; in disk-cache mode it is also written to the cache file and
// the next download put off for five minutes. The validators beside the cache file go first, so
// that they never describe a cache file they were not answered with.
void Adopt(Plugin& plugin, int32_t site_index, std::shared_ptr<common::XmlDocument> document,
           const FeedValidators& validators) {
  NewsSite* site = plugin.FindSiteRecord(site_index);
  site->FeedDocument = std::move(document);
  site->validators = validators;
  if (plugin.IsDLF != 1) return;
  // A name that is no plain file name gets no cache file, as a save to an invalid path would.
  if (const auto path = CacheFilePath(plugin, site_index)) {
    const auto beside = ValidatorsFilePath(plugin, site_index);
    plugin.platform.files.WriteFileAtomic(*beside, "");
    // Replaced as a whole: a write that cannot happen (a full disk) leaves the last cache file.
    const std::string text = site->FeedDocument->SavedText();
    if (!text.empty() && plugin.platform.files.WriteFileAtomic(*path, text) &&
        !validators.empty()) {
      plugin.platform.files.WriteFileAtomic(*beside, ValidatorsFileText(validators));
    }
  }
  MarkDownloaded(plugin, site_index);
}

// A 304 with no document to keep: the validators are dropped and the feed fetched again in full.
void ForgetValidators(Plugin& plugin, int32_t site_index) {
  StoreValidators(plugin, site_index, {});
}

}  // namespace

std::optional<std::string> CacheFilePath(const Plugin& plugin, int32_t site_index) {
  if (site_index < 1 || static_cast<size_t>(site_index) >= plugin.NewsSiteTable.size()) {
    return std::nullopt;
  }
  const NewsSite& site = plugin.NewsSiteTable[static_cast<size_t>(site_index)];
  if (!IsPlainFileName(TrimBlanks(site.name))) return std::nullopt;
  return CacheFileText(plugin, site);
}

bool FetchFeed(Plugin& plugin, int32_t site_index) {
  NewsSite* site = plugin.FindSiteRecord(site_index);
  if (site == nullptr) return false;
  const std::string address = site->address;
  Exchange exchange{ConditionsFor(plugin, site_index, address)};
  auto document = std::make_shared<common::XmlDocument>();
  document->Load(address, platform::FileReaderOf(plugin.platform.files),
                 FetcherFor(plugin, exchange));
  if (exchange.not_modified) {
    if (KeepDocument(plugin, site_index, exchange)) return true;
    ForgetValidators(plugin, site_index);
    return FetchFeed(plugin, site_index);  // unconditional now, so once at most
  }
  const int32_t code = document->ParseErrorCode();
  if (code == kUnreachableCode) {
    if (plugin.IsDLF == 1) MarkDownloaded(plugin, site_index);
    return false;
  }
  if (code != 0) return FetchFeedOverHttp(plugin, address, site_index);
  Adopt(plugin, site_index, std::move(document), exchange.received);
  return true;
}

bool FetchFeedOverHttp(Plugin& plugin, const std::string& url, int32_t site_index) {
  if (plugin.FindSiteRecord(site_index) == nullptr) return false;
  platform::HttpRequest request;
  request.url = url;
  request.headers = {{"Get", "VedUdave"}};
  Exchange exchange{ConditionsFor(plugin, site_index, url)};
  AddConditions(exchange.sent, request);
  const platform::HttpResponse response = plugin.platform.http.Get(request);
  const bool ok = exchange.Take(response, url);
  if (exchange.not_modified) {
    if (KeepDocument(plugin, site_index, exchange)) return true;
    ForgetValidators(plugin, site_index);
    return FetchFeedOverHttp(plugin, url, site_index);  // unconditional now, so once at most
  }
  // An error page is no feed, however well-formed: the site keeps its document and cache file.
  if (!ok) return false;
  const std::string text = common::Utf8ToCp1252(ResponseText(response.body, response.content_type));
  auto document = std::make_shared<common::XmlDocument>();
  // The last way to a feed: one that is not well-formed is read as far as it can be.
  document->SetRecovery(true);
  if (!document->LoadXml(text) || !TakesFeed(*document)) return false;
  const std::string fault = document->RecoveredFault();
  Adopt(plugin, site_index, std::move(document), exchange.received);
  if (!fault.empty()) TellFeedFault(plugin, site_index, fault);
  return true;
}

void LoadCachedFeed(Plugin& plugin, int32_t site_index) {
  NewsSite* site = plugin.FindSiteRecord(site_index);
  if (site == nullptr) return;
  const std::optional<std::string> path = CacheFilePath(plugin, site_index);
  auto document = std::make_shared<common::XmlDocument>();
  int32_t code = kUnreachableCode;
  std::string reason = "The site name is not a plain file name.";
  if (path) {
    document->Load(*path, platform::FileReaderOf(plugin.platform.files));
    code = document->ParseErrorCode();
    reason = document->ParseErrorReason();
  }
  if (code != 0) {
    const std::string text = "f2--> Nr: " + std::to_string(code) + "\r" + reason + "\r|" +
                             path.value_or(CacheFileText(plugin, *site));
    plugin.platform.message_boxes.Show(text, "", platform::MessageButtons::kOk,
                                       platform::MessageIcon::kNone);
    return;
  }
  site->FeedDocument = std::move(document);
  site->NextFetchTime = static_cast<int64_t>(plugin.platform.ticks.NowMs()) +
                        int64_t{site->Refreshrate} * kMinuteMs - 10;
}

}  // namespace news
