// Running the qzt tool as a program of its own, as a user or a script would:
// its switches and verb on the command line, its standard input from a file,
// its exit status and both outputs back. On Windows the command shell of the
// test process starts it (under wine, wine's own).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

struct QztRun {
  int status = -1;  // the exit status, or -1 when it did not exit or could not start
  std::string out, err;
  // Standard output parsed as one JSON answer per line.
  std::vector<nlohmann::json> Answers() const;
};

// Starts QZT_TOOL_COMMAND with these arguments and `input` on its standard
// input, and waits for it.
QztRun RunQzt(const std::string& arguments, const std::string& input = "");

// Batch lines as qzt reads them: one JSON text per line.
std::string JsonLines(const std::vector<nlohmann::json>& lines);
