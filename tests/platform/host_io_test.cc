// The OS pieces the host program's loop, workers and demo server stand on.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/descriptors.h"
#include "platform/library.h"
#include "platform/loopback_server.h"
#include "platform/wake_pipe.h"

namespace platform {
namespace {

// A pipe whose ends the test closes when it wants.
struct Pipe {
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    for (int fd : fds) {
      if (fd >= 0) close(fd);
    }
  }
  // Storing -1 keeps the destructor from closing the same number twice; by then it could belong to
  // a descriptor opened later.
  void Close(int end) {
    close(fds[end]);
    fds[end] = -1;
  }
  // As pipe() fills them: index 0 is the read end, index 1 the write end.
  int fds[2] = {-1, -1};
};

TEST(WakePipeTest, HandsOutItsBytesInOrderAndWaitsOnlyWhileNoneIsLeft) {
  WakePipe pipe;
  ASSERT_TRUE(pipe.ok());
  EXPECT_FALSE(pipe.Wait(0));
  EXPECT_FALSE(pipe.TakeByte());
  pipe.Wake(3);
  pipe.Wake(7);
  EXPECT_TRUE(pipe.Wait(0));
  EXPECT_EQ(pipe.TakeByte(), 3);
  EXPECT_EQ(pipe.TakeByte(), 7);
  EXPECT_FALSE(pipe.TakeByte());
  EXPECT_FALSE(pipe.Wait(0));
  // Two wakes leave two bytes behind, and one Drain has to take both, or the next Wait would
  // return true at once.
  pipe.Wake();
  pipe.Wake();
  pipe.Drain();
  EXPECT_FALSE(pipe.Wait(0));
}

TEST(DescriptorsTest, WaitForTellsDataFromAReaderThatWentAway) {
  Pipe data;
  Pipe abandoned;
  abandoned.Close(0);
  ASSERT_EQ(write(data.fds[1], "x", 1), 1);
  // One entry with data, one write end whose reader is closed and which is not watched for
  // reading, and one with no descriptor. The first two count as woken, so WaitFor returns 2; the
  // -1 entry is passed over.
  Watch watches[3] = {{data.fds[0]}, {abandoned.fds[1], false}, {-1}};
  EXPECT_EQ(WaitFor(watches, 0), 2);
  EXPECT_TRUE(watches[0].readable);
  EXPECT_TRUE(watches[0].woken);
  // What the run loop sees of a bar that ended: woken with nothing to read.
  EXPECT_FALSE(watches[1].readable);
  EXPECT_TRUE(watches[1].woken);
  EXPECT_FALSE(watches[2].woken);

  Pipe quiet;
  Watch idle[1] = {{quiet.fds[0]}};
  EXPECT_EQ(WaitFor(idle, 0), 0);
  EXPECT_FALSE(idle[0].woken);
}

TEST(DescriptorsTest, ReadTellsAnEndFromNothingYetAndWriteReportsTheGoneReader) {
  WakePipe empty;  // non-blocking: nothing there is "try again", no end
  char buffer[4];
  const ReadResult nothing = ReadSome(empty.read_fd(), buffer, sizeof buffer);
  EXPECT_EQ(nothing.bytes, 0u);
  EXPECT_FALSE(nothing.ended);

  Pipe ended;
  ASSERT_EQ(WriteAll(ended.fds[1], "ab"), 0);
  // Closing the write end leaves "ab" in the pipe. The first read therefore returns 2 bytes
  // without an end, and only the read after it reports the end.
  ended.Close(1);
  const ReadResult some = ReadSome(ended.fds[0], buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, some.bytes), "ab");
  EXPECT_FALSE(some.ended);
  EXPECT_TRUE(ReadSome(ended.fds[0], buffer, sizeof buffer).ended);

  Pipe gone;
  gone.Close(0);
  // By default SIGPIPE would kill the test process at the write below; ignored, the write fails
  // with EPIPE instead. The former handler is put back right after.
  const auto previous = signal(SIGPIPE, SIG_IGN);
  EXPECT_EQ(WriteAll(gone.fds[1], "line\n"), EPIPE);
  signal(SIGPIPE, previous);
  // Losing the reader does not close the write end: the descriptor itself is still valid.
  EXPECT_TRUE(IsOpen(gone.fds[1]));
  EXPECT_FALSE(IsOpen(-1));
}

TEST(LibraryTest, BindsWhatTheLibraryExportsAndSaysWhyALoadFailed) {
  std::string error;
  EXPECT_FALSE(Library::Open("/nonexistent/module.so", &error));
  EXPECT_NE(error.find("/nonexistent/module.so"), std::string::npos) << error;

  std::optional<Library> module = Library::Open("libm.so.6", &error);
  ASSERT_TRUE(module) << error;
  EXPECT_NE(module->Symbol("cos"), nullptr);
  EXPECT_EQ(module->Symbol("no_such_export"), nullptr);
  // The move takes the library along: the new object resolves symbols, while the emptied one
  // answers null.
  Library moved = std::move(*module);
  EXPECT_NE(moved.Symbol("cos"), nullptr);
  EXPECT_EQ(module->Symbol("cos"), nullptr);
}

TEST(LoopbackListenerTest, AcceptsAConnectionOnLoopbackAndCarriesBothWays) {
  LoopbackListener listener;
  ASSERT_NE(listener.port(), 0);
  const int client = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(client, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(listener.port()));
  // Connecting before Accept works on a single thread because the kernel completes the handshake
  // for a listening socket and queues the connection.
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  {
    // The connection lives only in this block. Its end closes the server side, which lets the
    // client's read loop below finish instead of blocking.
    std::optional<Connection> connection = listener.Accept();
    ASSERT_TRUE(connection);
    char buffer[16];
    // Nothing sent yet: the wait ends the read.
    EXPECT_TRUE(connection->Read(buffer, sizeof buffer, 0).ended);
    ASSERT_EQ(write(client, "GET", 3), 3);
    const ReadResult got = connection->Read(buffer, sizeof buffer, 2000);
    EXPECT_EQ(std::string(buffer, got.bytes), "GET");
    EXPECT_TRUE(connection->Send("answer"));
  }
  char answer[16];
  ssize_t total = 0;
  // TCP may deliver the answer in pieces, so the loop appends at the running total until read
  // returns 0 at the close.
  for (ssize_t got; (got = read(client, answer + total, sizeof answer - total)) > 0;) total += got;
  EXPECT_EQ(std::string(answer, static_cast<size_t>(total)), "answer");  // then closed
  close(client);
}

}  // namespace
}  // namespace platform
