// A full disk for the guide database: a SQLite file layer over the default one whose writes fail
// as on a full disk while Fill(true) holds. Made the default on first use and kept for the rest of
// the process, as kept connections opened through it outlive a test; connections opened before
// (kept ones too) do not go through it.
#ifndef TESTS_TVGUIDE_FULL_DISK_VFS_H_
#define TESTS_TVGUIDE_FULL_DISK_VFS_H_

#include <sqlite3.h>

#include <atomic>

namespace tvguide {

class FullDiskVfs {
 public:
  static FullDiskVfs& Instance() {
    static FullDiskVfs* const vfs = new FullDiskVfs();
    return *vfs;
  }
  void Fill(bool full) { full_ = full; }

 private:
  FullDiskVfs() {
    real_ = sqlite3_vfs_find(nullptr);
    vfs_ = *real_;
    vfs_.zName = "full-disk";
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.pAppData = this;
    vfs_.xOpen = &Open;
    sqlite3_vfs_register(&vfs_, 1);
  }

  struct File {
    sqlite3_file base;
    sqlite3_file* real;
    FullDiskVfs* owner;
  };
  static sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

  static int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags,
                  int* out_flags) {
    FullDiskVfs* self = static_cast<FullDiskVfs*>(vfs->pAppData);
    File* shim = reinterpret_cast<File*>(file);
    shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
    shim->owner = self;
    shim->base.pMethods = nullptr;
    const int rc = self->real_->xOpen(self->real_, name, shim->real, flags, out_flags);
    if (rc == SQLITE_OK && shim->real->pMethods != nullptr) {
      self->methods_ = *shim->real->pMethods;
      self->methods_.xClose = [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); };
      self->methods_.xRead = [](sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
        return Real(f)->pMethods->xRead(Real(f), data, amount, offset);
      };
      self->methods_.xWrite = [](sqlite3_file* f, const void* data, int amount,
                                 sqlite3_int64 offset) {
        if (reinterpret_cast<File*>(f)->owner->full_) return SQLITE_FULL;
        return Real(f)->pMethods->xWrite(Real(f), data, amount, offset);
      };
      self->methods_.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
        return Real(f)->pMethods->xTruncate(Real(f), size);
      };
      self->methods_.xSync = [](sqlite3_file* f, int flags) {
        return Real(f)->pMethods->xSync(Real(f), flags);
      };
      self->methods_.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
        return Real(f)->pMethods->xFileSize(Real(f), size);
      };
      self->methods_.xLock = [](sqlite3_file* f, int lock) {
        return Real(f)->pMethods->xLock(Real(f), lock);
      };
      self->methods_.xUnlock = [](sqlite3_file* f, int lock) {
        return Real(f)->pMethods->xUnlock(Real(f), lock);
      };
      self->methods_.xCheckReservedLock = [](sqlite3_file* f, int* out) {
        return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
      };
      self->methods_.xFileControl = [](sqlite3_file* f, int op, void* arg) {
        return Real(f)->pMethods->xFileControl(Real(f), op, arg);
      };
      self->methods_.xSectorSize = [](sqlite3_file* f) {
        return Real(f)->pMethods->xSectorSize(Real(f));
      };
      self->methods_.xDeviceCharacteristics = [](sqlite3_file* f) {
        return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
      };
      // Shared memory and mapping only for a journal in WAL mode, which the guide does not use.
      self->methods_.iVersion = 1;
      shim->base.pMethods = &self->methods_;
    }
    return rc;
  }

  sqlite3_vfs* real_ = nullptr;
  sqlite3_vfs vfs_{};
  sqlite3_io_methods methods_{};
  std::atomic<bool> full_{false};
};

}  // namespace tvguide

#endif  // TESTS_TVGUIDE_FULL_DISK_VFS_H_
