// The host's descendants: grabbers and their children that must not outlive it.
#ifndef PLATFORM_DESCENDANTS_H_
#define PLATFORM_DESCENDANTS_H_

namespace platform {

// Makes this process adopt its orphaned descendants, so that EndDescendants reaches them too.
void AdoptDescendants();

// Reaps the ended children, asks the others to end and, after a bounded wait, kills those left;
// returns once none is left or the wait (about five seconds) is over.
void EndDescendants();

// Ends the process at once with code: no destructor, no handler at exit, nothing unloaded.
[[noreturn]] void ExitNow(int code);

}  // namespace platform

#endif  // PLATFORM_DESCENDANTS_H_
