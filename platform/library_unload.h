// What a plug-in library does as the last step of its unload.
#ifndef PLATFORM_LIBRARY_UNLOAD_H_
#define PLATFORM_LIBRARY_UNLOAD_H_

namespace platform {

// At the unload of a library with its own copy of the thread runtime (Windows), on the thread
// that unloads it: releases what the runtime keeps for that thread (its handles, its thread
// data), as the thread's end would have, and then what it keeps for the process (its storage
// index, its key table and that table's lock). Without it every unload by a host thread that
// stays leaves a thread handle and an event behind, and every unload a storage index and two
// semaphores. The runtime is not used after it. Nothing when the process ends, or elsewhere.
void ReleaseThreadStateAtUnload();

}  // namespace platform

#endif  // PLATFORM_LIBRARY_UNLOAD_H_
