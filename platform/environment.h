// Setting a variable of this process's environment, which the plug-ins and children read.
#ifndef PLATFORM_ENVIRONMENT_H_
#define PLATFORM_ENVIRONMENT_H_

#include <string>

namespace platform {

// Sets or replaces the variable. Not safe while another thread reads the environment: call
// before any is started.
void SetEnvironment(const std::string& name, const std::string& value);

}  // namespace platform

#endif  // PLATFORM_ENVIRONMENT_H_
