/*
 * Runs a Python HTTPS server as a child process for the lifetime of one object. The constructor
 * makes a temporary directory and certificates, starts the server with port 0 and waits until the
 * port file holds the real number. After that the two sides talk through files in that directory:
 * set_routes replaces the routes the server answers from, and requests reads the log it writes.
 * The destructor stops the child before it deletes the directory.
 */
#include "platform_double.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace signin_test {

namespace {

pid_t spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers borrow the strings in `argv`, which must outlive the call, and the list has to
  // end with a null pointer.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  return pid;
}

}  // namespace

int run_program(const std::vector<std::string>& argv) {
  pid_t pid = spawn(argv);
  if (pid < 0) return -1;
  int status = 0;
  // A child killed by a signal has no exit status, so it also gives -1.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

PlatformDouble::PlatformDouble() {
  std::string pattern = (std::filesystem::temp_directory_path() / "signin-double.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp";
    return;
  }
  dir_ = pattern;
  const std::string harness = VANDIK_HARNESS_DIR;
  if (run_program({"bash", harness + "/make_certs.sh", (dir_ / "certs").string(), "localhost"}) != 0) {
    ADD_FAILURE() << "make_certs.sh failed";
    return;
  }
  std::ofstream(dir_ / "routes.json") << R"({"routes": []})";
  std::ofstream(dir_ / "double.log");
  pid_ = spawn({VANDIK_PYTHON3, harness + "/platform_double.py", "--cert", (dir_ / "certs" / "leaf.pem").string(),
                "--key", (dir_ / "certs" / "leaf.key").string(), "--https-port", "0", "--port-file",
                (dir_ / "port").string(), "--log", (dir_ / "double.log").string(), "--routes",
                (dir_ / "routes.json").string()});
  if (pid_ < 0) {
    ADD_FAILURE() << "cannot start the platform double";
    return;
  }
  // Waits up to 200 * 25 ms = 5 s. While the file is missing or still empty the read fails and
  // port_ stays 0.
  for (int i = 0; i < 200 && port_ == 0; ++i) {
    std::ifstream f(dir_ / "port");
    int port = 0;
    if (f >> port) port_ = port;
    else std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  if (port_ == 0) ADD_FAILURE() << "the platform double did not start listening";
}

PlatformDouble::~PlatformDouble() {
  // kill() with -1 would signal every process the user may signal, so a child that never started
  // must be skipped.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
}

void PlatformDouble::set_routes(const std::vector<nlohmann::json>& routes) {
  const auto tmp = dir_ / "routes.json.tmp";
  nlohmann::json file = nlohmann::json::object();
  file["routes"] = routes;
  // The unnamed stream closes at the end of this statement, so the rename puts a complete file in
  // place in one step.
  std::ofstream(tmp) << file.dump();
  std::filesystem::rename(tmp, dir_ / "routes.json");
}

std::vector<SeenRequest> PlatformDouble::requests() const {
  std::vector<SeenRequest> seen;
  std::ifstream f(dir_ / "double.log");
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty()) continue;
    auto entry = nlohmann::json::parse(line, nullptr, false);
    // A line that does not parse, such as one only partly written, is skipped.
    if (entry.is_discarded()) continue;
    SeenRequest r{entry.value("method", ""), entry.value("path", ""), {}, entry.value("body", "")};
    for (const auto& h : entry["headers"]) r.headers.emplace_back(h[0].get<std::string>(), h[1].get<std::string>());
    seen.push_back(std::move(r));
  }
  return seen;
}

std::string PlatformDouble::other_ca_file(const std::string& name) const {
  const auto other = dir_ / name;
  EXPECT_EQ(run_program({"bash", std::string(VANDIK_HARNESS_DIR) + "/make_certs.sh", other.string(), "localhost"}), 0);
  return (other / "ca.pem").string();
}

nlohmann::json route(const std::string& path, int status, const std::string& body, const std::string& mode) {
  return nlohmann::json{{"method", "POST"},  {"path", path}, {"status", status},
                        {"headers", {{"Content-Type", "application/json"}}}, {"body", body}, {"mode", mode}};
}

}  // namespace signin_test
