/*
 * Turns the database layer's write failures into the import's own faults; kOther leaves the switch
 * and ends as kWriteFailed, as a value without a case would.
 */
#include "tvguide/import/import_fault.h"

namespace tvguide {

ImportFault ImportFaultOf(WriteFailure failure) {
  switch (failure) {
    case WriteFailure::kNone:
      return ImportFault::kNone;
    case WriteFailure::kReadOnly:
      return ImportFault::kReadOnly;
    case WriteFailure::kDiskFull:
      return ImportFault::kDiskFull;
    case WriteFailure::kLocked:
      return ImportFault::kLocked;
    case WriteFailure::kDamaged:
      return ImportFault::kDatabaseDamaged;
    case WriteFailure::kOther:
      break;
  }
  return ImportFault::kWriteFailed;
}

}  // namespace tvguide
