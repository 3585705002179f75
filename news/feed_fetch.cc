#include "news/feed_fetch.h"

#include <memory>
#include <string>

#include "common/code_page.h"
#include "common/xml_document.h"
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

// "LOAD" of an http or https address: any answer but a 2xx response is a failed download, so
// that the request path gets its turn; no answer at all is "cannot be reached".
common::UrlFetcher FetcherFor(Plugin& plugin) {
  return [&plugin](const std::string& address) {
    platform::HttpRequest request;
    request.url = address;
    const platform::HttpResponse response = plugin.platform.http.Get(request);
    common::UrlFetchResult result;
    result.unreachable = response.error == platform::HttpError::kUnreachable;
    result.ok = response.error == platform::HttpError::kNone && response.status >= 200 &&
                response.status < 300;
    if (result.ok) result.bytes = response.body;
    return result;
  };
}

// The site takes the new document; in disk-cache mode it is also written to the cache file and
// the next download put off for five minutes.
void Adopt(Plugin& plugin, int32_t site_index, std::shared_ptr<common::XmlDocument> document) {
  NewsSite* site = plugin.FindSiteRecord(site_index);
  site->FeedDocument = std::move(document);
  if (plugin.IsDLF != 1) return;
  // A name that is no plain file name gets no cache file, as a save to an invalid path would.
  if (const auto path = CacheFilePath(plugin, site_index)) site->FeedDocument->Save(*path);
  MarkDownloaded(plugin, site_index);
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
  auto document = std::make_shared<common::XmlDocument>();
  document->Load(address, FetcherFor(plugin));
  const int32_t code = document->ParseErrorCode();
  if (code == kUnreachableCode) {
    if (plugin.IsDLF == 1) MarkDownloaded(plugin, site_index);
    return false;
  }
  if (code != 0) return FetchFeedOverHttp(plugin, address, site_index);
  Adopt(plugin, site_index, std::move(document));
  return true;
}

bool FetchFeedOverHttp(Plugin& plugin, const std::string& url, int32_t site_index) {
  if (plugin.FindSiteRecord(site_index) == nullptr) return false;
  platform::HttpRequest request;
  request.url = url;
  request.headers = {{"Get", "VedUdave"}};
  const platform::HttpResponse response = plugin.platform.http.Get(request);
  // An error page is no feed, however well-formed: the site keeps its document and cache file.
  if (response.error != platform::HttpError::kNone || response.status < 200 ||
      response.status >= 300) {
    return false;
  }
  const std::string text = common::Utf8ToCp1252(ResponseText(response.body, response.content_type));
  auto document = std::make_shared<common::XmlDocument>();
  if (!document->LoadXml(text)) return false;
  Adopt(plugin, site_index, std::move(document));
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
    document->Load(*path);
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
