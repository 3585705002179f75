// An X server of a test's own, and one test of the running executable in a child process on it.
// Tests that click with the real pointer or read the real screen use them: on the display that
// the whole run shares, a window of another test may appear over theirs at any moment.
#ifndef TESTS_SUPPORT_OWN_DISPLAY_H_
#define TESTS_SUPPORT_OWN_DISPLAY_H_

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// Xvfb on the first free display number (it picks the number itself, so parallel starts do not
// race for one), 1280 x 1024 x 24 as the shared display. Ended when this object goes.
class OwnDisplay {
 public:
  OwnDisplay();
  ~OwnDisplay();
  OwnDisplay(const OwnDisplay&) = delete;
  OwnDisplay& operator=(const OwnDisplay&) = delete;

  // ":N"; "" when the server could not start.
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

struct ChildTest {
  int exit_code = -1;  // -1 when it did not end normally
  std::string output;  // standard output and error
};

// Runs this executable with --gtest_filter=filter (disabled tests included) and the environment
// changed as given (an empty value removes the variable), and waits for its end.
ChildTest RunChildTest(const std::string& filter,
                       const std::vector<std::pair<std::string, std::string>>& env_changes);

// Runs the tests of this executable that match filter (disabled ones included) in a child on an
// X server of its own, and expects them to pass there.
void ExpectPassOnOwnDisplay(const std::string& filter);

// Whether this process is such a child.
bool OnOwnDisplay();

}  // namespace testing_support

#endif  // TESTS_SUPPORT_OWN_DISPLAY_H_
