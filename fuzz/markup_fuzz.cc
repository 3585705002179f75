// The feed text filters on any text: the one-pass markup removal equals the round-by-round rule,
// and no filter makes a text longer than its rule allows. The first line is the text RemoveText
// deletes; all of the input is the filtered text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "news/markup.h"
#include "tests/news/strip_tags_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string_view rest = text;
  const std::string_view search = fuzzing::TakeLine(rest);

  const std::string stripped = news::StripTags(text);
  FUZZ_CHECK(stripped == news::ReferenceStripTags(text));
  FUZZ_CHECK(stripped.size() <= text.size());
  FUZZ_CHECK(stripped.find('<') == std::string::npos);

  const std::string joined = news::RemoveLineFeeds(text);
  FUZZ_CHECK(joined.size() ==
             text.size() - static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));

  // A reference of six characters gives one byte.
  FUZZ_CHECK(news::DecodeNumericEntities(text).size() <= text.size());
  const std::string named = news::DecodeNamedEntities(text);
  FUZZ_CHECK(named.size() <= std::min(text.size(), news::kNamedEntityTextMax));

  const std::string removed = news::RemoveText(text, search);
  FUZZ_CHECK(removed.size() <= text.size());
  FUZZ_CHECK(search.empty() ? removed == text
                            : (text.size() - removed.size()) % search.size() == 0);
  return 0;
}
