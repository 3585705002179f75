// Markup removal and feed formatting on texts full of tags: the one-pass removal next to the
// round-by-round rule it replaced, an 8 MiB feed, and an absurd line range on an empty document.
#include <benchmark/benchmark.h>

#include <string>

#include "common/xml/xml_document.h"
#include "news/feed_format.h"
#include "news/markup.h"
#include "news/news_slot.h"
#include "tests/news/strip_tags_reference.h"

namespace {

// A description of `tags` distinct tags with a word between each two.
std::string TaggedText(int64_t tags) {
  std::string text;
  for (int64_t i = 0; i < tags; ++i) text += "<b" + std::to_string(i) + ">w";
  return text;
}

void BM_StripTags(benchmark::State& state) {
  const std::string text = TaggedText(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(news::StripTags(text));
  state.counters["tags"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_StripTags)->Arg(20000)->Arg(80000)->Arg(320000)->Unit(benchmark::kMillisecond);

void BM_StripTagsRoundByRound(benchmark::State& state) {
  const std::string text = TaggedText(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(news::ReferenceStripTags(text));
}
BENCHMARK(BM_StripTagsRoundByRound)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);

// Remains full of "<" that stay pending while later pieces are deleted in rounds far apart: each
// piece used to walk all of them again.
std::string PendingRemainsText(int64_t pieces) {
  std::string text;
  for (int64_t i = 0; i < 2 * pieces; ++i) text += "<t" + std::to_string(i) + ">";
  for (int64_t i = 0; i < pieces; ++i) text += "<x";
  text += "<t0>";
  for (int64_t i = 1; i < pieces; ++i) text += "<t" + std::to_string(2 * i) + ">";
  return text;
}

void BM_StripTagsPendingRemains(benchmark::State& state) {
  const std::string text = PendingRemainsText(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(news::StripTags(text));
}
BENCHMARK(BM_StripTagsPendingRemains)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);

// An 8 MiB feed of one item whose description holds escaped tags, formatted with the markup
// filter on.
void BM_FormatFeedFullOfTags(benchmark::State& state) {
  std::string feed = "<rss><channel><item><title>t</title><description>";
  for (int64_t i = 0; feed.size() < (8u << 20) - 64; ++i) {
    feed += "&lt;p" + std::to_string(i) + "&gt;x";
  }
  feed += "</description></item></channel></rss>";
  common::XmlDocument document;
  document.LoadXml(feed);
  news::NewsSlot slot{};
  news::CopyToField(slot.StartZeile, "1");
  news::CopyToField(slot.EndZeile, "1");
  slot.FLTHTML = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(news::FormatFeedItems(&document, slot, "<description>", "item"));
  }
}
BENCHMARK(BM_FormatFeedFullOfTags)->Unit(benchmark::kMillisecond);

// A path key with the widest line range a settings file can give, on a feed without items.
void BM_PathKeyWidestRangeEmptyDocument(benchmark::State& state) {
  static constexpr const char* kTemplates[] = {"<title>.", "<title Line#:2;>x", "a<b>c<"};
  common::XmlDocument empty;
  empty.LoadXml("<rss/>");
  news::NewsSlot slot{};
  news::CopyToField(slot.StartZeile, "-32768");
  news::CopyToField(slot.EndZeile, "32767");
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        news::FormatFeedItems(&empty, slot, kTemplates[state.range(0)], "channel/item;guid;"));
  }
}
BENCHMARK(BM_PathKeyWidestRangeEmptyDocument)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
