// The per-meter record of the TV guide plug-in. Its byte image is what pastemeter copies, so it
// stays one contiguous, pointer-free record of 1140 bytes with 4-byte packing.
#ifndef TVGUIDE_PLUGIN_METER_SLOT_H_
#define TVGUIDE_PLUGIN_METER_SLOT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/fixed_field.h"

namespace tvguide {

#pragma pack(push, 4)
struct MeterSlot {
  int32_t Sender;
  int32_t TP;  // 1003 from now on, 1004 from today's primetime on
  int32_t v;   // first listed show, counting from 1
  int32_t b;   // last listed show
  double ShowStart;
  double ShowEnd;
  char Template[64];
  char FavouriteMark[16];
  char OutputText[1024];
  int32_t LZRZ;  // 1014 to 1017: elapsed / remaining minutes / percent
};
#pragma pack(pop)

static_assert(sizeof(MeterSlot) == 1140);
static_assert(offsetof(MeterSlot, Sender) == 0);
static_assert(offsetof(MeterSlot, TP) == 4);
static_assert(offsetof(MeterSlot, v) == 8);
static_assert(offsetof(MeterSlot, b) == 12);
static_assert(offsetof(MeterSlot, ShowStart) == 16);
static_assert(offsetof(MeterSlot, ShowEnd) == 24);
static_assert(offsetof(MeterSlot, Template) == 32);
static_assert(offsetof(MeterSlot, FavouriteMark) == 96);
static_assert(offsetof(MeterSlot, OutputText) == 112);
static_assert(offsetof(MeterSlot, LZRZ) == 1136);

using common::CopyToField;
using common::FieldString;

}  // namespace tvguide

#endif  // TVGUIDE_PLUGIN_METER_SLOT_H_
