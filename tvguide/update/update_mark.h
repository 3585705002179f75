// The not-imported mark beside guide.xml, the one record of the download cycle that every process
// on the folder shares: written before a grabber starts or an import begins, removed by an import
// that succeeded. After a failed run it also holds the failure, the guide the run left and when
// the next try is due, so that no process tries again before then.
#ifndef TVGUIDE_UPDATE_UPDATE_MARK_H_
#define TVGUIDE_UPDATE_UPDATE_MARK_H_

#include <string>

#include "common/date_time.h"
#include "platform/file_system.h"

namespace tvguide {

struct UpdateMark {
  bool present = false;  // a mark file is there
  bool broken = false;   // something that is no file has its name and cannot be removed
  int failures = 0;      // failed tries in a row; 0 in a mark without a failure
  common::OleDate next_try = 0;
  std::string failed_guide;  // GuideIdentity of guide.xml after the failed try
  std::string text;          // what the failure was, as the Download meter shows it
};

// A mark that is an empty file, or holds what this reads, or none.
UpdateMark ReadUpdateMark(platform::FileSystem& files, const std::string& path);
bool WriteUpdateMark(platform::FileSystem& files, const std::string& path, const UpdateMark& mark);

// guide.xml's write time to the millisecond, or "" when it is missing: what tells one written
// guide from another (a grabber rewrites the file whole).
std::string GuideIdentity(platform::FileSystem& files, const std::string& path);

// The pause after the failures-th failure in a row: the interval of the meter's checks, doubled
// with each further failure, at most the update interval (a day when that is shorter).
common::OleDate RetryPause(int failures, common::OleDate check_interval, int32_t update_days);

}  // namespace tvguide

#endif  // TVGUIDE_UPDATE_UPDATE_MARK_H_
