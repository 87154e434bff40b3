// qzt as a separate program: the input and both outputs go through files in a
// fresh temporary directory, the command through the system's shell.
#include "tests/qzt_process.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace {

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A directory no other run uses, made under the system's temporary one.
std::filesystem::path FreshDirectory() {
  static std::mt19937_64 random(std::random_device{}());
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (;;) {
    const std::filesystem::path dir = base / ("qzt-run-" + std::to_string(random()));
    std::error_code error;
    if (std::filesystem::create_directory(dir, error)) return dir;
    if (error) return {};
  }
}

// The exit status from what std::system returned: a wait status on POSIX
// systems, the program's own exit code on Windows.
int ExitStatus(int raw) {
#if defined(_WIN32)
  return raw;
#else
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
}

}  // namespace

std::vector<nlohmann::json> QztRun::Answers() const {
  std::vector<nlohmann::json> answers;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) answers.push_back(nlohmann::json::parse(line));
  return answers;
}

QztRun RunQzt(const std::string& arguments, const std::string& input) {
  const std::filesystem::path dir = FreshDirectory();
  if (dir.empty()) return {};
  const std::filesystem::path in = dir / "in", out = dir / "out", err = dir / "err";
  std::ofstream(in, std::ios::binary) << input;
  const std::string command = std::string(QZT_TOOL_COMMAND) + " " + arguments + " < " + in.string() + " > " +
                              out.string() + " 2> " + err.string();
  QztRun r;
  r.status = ExitStatus(std::system(command.c_str()));
  r.out = Slurp(out);
  r.err = Slurp(err);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return r;
}

std::string JsonLines(const std::vector<nlohmann::json>& lines) {
  std::string text;
  for (const nlohmann::json& line : lines) text += line.dump() + "\n";
  return text;
}
