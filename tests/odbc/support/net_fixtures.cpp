/*
 * Provides loopback TCP peers that misbehave on purpose, for testing how a client copes with a
 * stalled network. SilentListener accepts connections and never answers; FrozenForwarder relays
 * bytes to a real server until frozen_ stops it. Each runs one background thread that polls in
 * short steps, and its destructor sets stop_, joins the thread and only then closes the listening
 * socket.
 */
#include "odbc/support/net_fixtures.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace stvn_test {

namespace {

// The port is left at 0 in bind, so the kernel picks a free one and getsockname reads it back. On
// failure returns -1 and leaves `port` unchanged.
int listen_local(int &port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 8) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  port = ntohs(a.sin_port);
  return fd;
}

// Waits up to 100 ms for `fd` to be readable.
bool readable(int fd) {
  // The timeout lets the accept loops recheck stop_ even when nobody connects.
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 100) > 0;
}

int connect_to(const std::string &host, int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  // Takes a dotted IPv4 address only; host names are not resolved.
  inet_pton(AF_INET, host.c_str(), &a.sin_addr);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

}  // namespace

SilentListener::SilentListener() {
  fd_ = listen_local(port_);
  thread_ = std::thread([this] {
    while (!stop_ && fd_ >= 0) {
      if (!readable(fd_)) continue;
      int c = accept(fd_, nullptr, nullptr);
      // Kept open and unread, so the client sees a live connection without a reply.
      if (c >= 0) accepted_.push_back(c);
    }
  });
}

SilentListener::~SilentListener() {
  stop_ = true;
  // After the join no other thread touches accepted_.
  thread_.join();
  for (int c : accepted_) close(c);
  if (fd_ >= 0) close(fd_);
}

FrozenForwarder::FrozenForwarder(const std::string &host, int target_port) : host_(host), target_port_(target_port) {
  fd_ = listen_local(port_);
  thread_ = std::thread([this] { run(); });
}

FrozenForwarder::~FrozenForwarder() {
  stop_ = true;
  thread_.join();
  if (fd_ >= 0) close(fd_);
}

void FrozenForwarder::run() {
  std::vector<int> held;
  while (!stop_ && fd_ >= 0) {
    if (!readable(fd_)) continue;
    int client = accept(fd_, nullptr, nullptr);
    if (client < 0) continue;
    int server = connect_to(host_, target_port_);
    if (server < 0) {
      close(client);
      continue;
    }
    // Both sockets stay open until run ends, even after their relay stops, so neither peer sees a
    // close from here before then.
    held.push_back(client);
    held.push_back(server);
    char buf[16384];
    bool open = true;
    // One pair is relayed at a time; further clients wait in the listen backlog.
    while (open && !stop_) {
      // While frozen neither side is read: bytes wait in the socket buffers and both connections
      // stay up.
      if (frozen_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (poll(p, 2, 100) <= 0) continue;
      for (int i = 0; i < 2 && open; ++i) {
        // Hang-ups and errors go to read as well, whose result of 0 or -1 ends the relay.
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = read(p[i].fd, buf, sizeof buf);
        if (n <= 0) {
          open = false;
          break;
        }
        const int to = i == 0 ? server : client;
        // write may take only part: if 10000 of 16384 bytes go out, the next pass sends the other
        // 6384 from offset 10000.
        for (ssize_t off = 0; off < n;) {
          ssize_t w = write(to, buf + off, static_cast<size_t>(n - off));
          if (w <= 0) {
            open = false;
            break;
          }
          off += w;
        }
      }
    }
  }
  for (int h : held) close(h);
}

}  // namespace stvn_test
