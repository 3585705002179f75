/* The thread runtime's thread.c (winpthreads; scripts/build-windows-libs.sh builds this in its place)
 * with one addition: a release of what it keeps for the whole process. Linked statically into a
 * DLL, the runtime never gives that back, since it expects to live as long as the process: every
 * unload would leave its thread-storage index (about a thousand exist; when none is left, the
 * runtime aborts), the lock of its key table with two semaphores, the key table and the records
 * of ended threads. */
#include "thread.c"

void meters_release_thread_runtime(void);

/* At the unload of the DLL, as its last step, after the unloading thread's own data was released
 * (its records are then back in the pool): afterwards the runtime is as before its first use. */
void meters_release_thread_runtime(void) {
  pthread_mutex_lock(&mtx_pthr_locked);
  while (pthr_root != NULL) {
    _pthread_v *next = pthr_root->next;
    free(pthr_root);
    pthr_root = next;
  }
  pthr_last = NULL;
  /* Ids still handed out belong to threads that live on; their records go with the DLL. */
  free(idList);
  idList = NULL;
  idListCnt = idListMax = 0;
  pthread_mutex_unlock(&mtx_pthr_locked);
  pthread_mutex_destroy(&mtx_pthr_locked);
  mtx_pthr_locked = PTHREAD_RECURSIVE_MUTEX_INITIALIZER;

  if (pthread_rwlock_destroy(&_pthread_key_lock) == 0) {
    _pthread_key_lock = PTHREAD_RWLOCK_INITIALIZER;
  }
  free(_pthread_key_dest);
  _pthread_key_dest = NULL;
  _pthread_key_max = 0;
  _pthread_key_sch = 0;

  if (_pthread_tls != 0xffffffff) TlsFree(_pthread_tls);
  _pthread_tls = 0xffffffff;
  _pthread_tls_once = 0;
}
