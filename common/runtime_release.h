// What the C++ runtime keeps for the life of a library that holds its own copy of it.
#ifndef COMMON_RUNTIME_RELEASE_H_
#define COMMON_RUNTIME_RELEASE_H_

namespace common {

// At the unload of a library linked with its own copy of the C++ runtime (Windows), as its last
// step: frees the runtime's reserve for exceptions thrown when memory runs out, which it would
// otherwise leave behind at every unload. Elsewhere nothing.
void ReleaseRuntime();

}  // namespace common

#endif  // COMMON_RUNTIME_RELEASE_H_
