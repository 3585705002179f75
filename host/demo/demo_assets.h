// Files the demo writes into its host folder, built into the program.
#ifndef HOST_DEMO_DEMO_ASSETS_H_
#define HOST_DEMO_DEMO_ASSETS_H_

namespace host {

extern const char kStandInGrabberScript[];  // scripts/stand_in_grabber.py
extern const char kDemoFeed[];              // host/demo/demo_feed.xml

}  // namespace host

#endif  // HOST_DEMO_DEMO_ASSETS_H_
