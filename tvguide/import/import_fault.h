// Why an import of a guide file left the tables as they were.
#ifndef TVGUIDE_IMPORT_IMPORT_FAULT_H_
#define TVGUIDE_IMPORT_IMPORT_FAULT_H_

#include "tvguide/database/guide_database.h"

namespace tvguide {

enum class ImportFault {
  kNone,              // imported
  kGuideMissing,      // no guide file
  kGuideUnusable,     // it cannot be read or does not parse (truncated, not XML)
  kDatabaseUnusable,  // the database does not open (CheckGuideDatabase tells why)
  kReadOnly,          // the database cannot be written
  kDiskFull,
  kLocked,           // another program holds the database
  kDatabaseDamaged,  // the database turned out damaged while writing
  kWriteFailed,      // any other failed write
};

// The fault of a failed write of the import.
ImportFault ImportFaultOf(WriteFailure failure);

}  // namespace tvguide

#endif  // TVGUIDE_IMPORT_IMPORT_FAULT_H_
