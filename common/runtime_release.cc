#include "common/runtime_release.h"

#include <version>  // names the runtime (__GLIBCXX__)

#if defined(_WIN32) && defined(__GLIBCXX__)
namespace __gnu_cxx {
// The runtime's own release of its exception reserve (libstdc++); not in a public header.
void __freeres();
}  // namespace __gnu_cxx
#endif

namespace common {

void ReleaseRuntime() {
#if defined(_WIN32) && defined(__GLIBCXX__)
  __gnu_cxx::__freeres();
#endif
}

}  // namespace common
