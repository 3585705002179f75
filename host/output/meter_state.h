// What a meter's text says about its state, for bars that style by state: the download meter's
// status texts as classes, the progress meter's percent as a figure. The plug-ins' texts are
// matched here and nowhere else.
#ifndef HOST_OUTPUT_METER_STATE_H_
#define HOST_OUTPUT_METER_STATE_H_

#include <string_view>

#include "host/output/bar_output.h"

namespace host {

// percent_display: the meter shows a share in percent (a progress meter's "% Laufzeit" or
// "% Restzeit").
BarMarks MarksForMeter(std::string_view function, bool percent_display, std::string_view cp1252);

// Whether a progress meter's display kind (its LZRZ key) is a share in percent.
bool IsPercentDisplay(int display_kind);

}  // namespace host

#endif  // HOST_OUTPUT_METER_STATE_H_
