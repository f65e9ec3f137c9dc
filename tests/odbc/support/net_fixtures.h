// Small TCP fixtures for the timeout tests: a server that accepts and never
// answers, and a forwarder to a real server that can be frozen.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace stvn_test {

// Listens on 127.0.0.1 (a port of the system's choice), accepts every
// connection and never sends a byte.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener &) = delete;
  SilentListener &operator=(const SilentListener &) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::vector<int> accepted_;
  std::thread thread_;
};

// Forwards one client connection at a time between 127.0.0.1:port() and
// `host`:`target_port`; after freeze() it stops forwarding in both
// directions (the sockets stay open), as a server or network that stopped
// answering.
class FrozenForwarder {
 public:
  FrozenForwarder(const std::string &host, int target_port);
  ~FrozenForwarder();
  FrozenForwarder(const FrozenForwarder &) = delete;
  FrozenForwarder &operator=(const FrozenForwarder &) = delete;
  int port() const { return port_; }
  void freeze() { frozen_ = true; }
  void thaw() { frozen_ = false; }

 private:
  void run();
  std::string host_;
  int target_port_, fd_ = -1, port_ = 0;
  std::atomic<bool> stop_{false}, frozen_{false};
  std::thread thread_;
};

}  // namespace stvn_test
