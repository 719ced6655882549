#pragma once
// The platform double of tests/harness, run standalone on 127.0.0.1 with a fresh test CA.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace signin_test {

// One request as the double received it.
struct SeenRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;  // in received order
  std::string body;
};

class PlatformDouble {
 public:
  // Makes certificates in a fresh directory and starts the double; fails the test if it does not listen.
  PlatformDouble();
  ~PlatformDouble();
  PlatformDouble(const PlatformDouble&) = delete;
  PlatformDouble& operator=(const PlatformDouble&) = delete;

  // "https://127.0.0.1:<port>"
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string ca_file() const { return (dir_ / "certs" / "ca.pem").string(); }
  const std::filesystem::path& dir() const { return dir_; }

  // Replaces the routes file; the double re-reads it on every request.
  void set_routes(const std::vector<nlohmann::json>& routes);
  std::vector<SeenRequest> requests() const;

  // A fresh CA (and leaf) that the double does not use, in `name` under the double's directory.
  std::string other_ca_file(const std::string& name) const;

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// One route: method POST, the path, a status, a JSON content type and the body.
nlohmann::json route(const std::string& path, int status, const std::string& body, const std::string& mode = "normal");

// Runs `argv` and waits for it; its exit status (or -1).
int run_program(const std::vector<std::string>& argv);

}  // namespace signin_test
