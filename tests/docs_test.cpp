// Every example in docs/methods.md runs through the real qzt tool and must
// give the answer the document shows.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

struct Example {
  int line;
  std::string input;
  json expected;
};

std::vector<Example> ReadExamples(const std::string& path) {
  std::ifstream file(path);
  std::vector<Example> examples;
  std::string text;
  bool inBlock = false;
  int number = 0;
  std::string pending;
  int pendingLine = 0;
  while (std::getline(file, text)) {
    ++number;
    if (!inBlock) {
      inBlock = text.rfind("```example", 0) == 0;
      continue;
    }
    if (text.rfind("```", 0) == 0) {
      inBlock = false;
      continue;
    }
    if (text.rfind("=> ", 0) == 0) {
      examples.push_back({pendingLine, pending, json::parse(text.substr(3))});
      pending.clear();
    } else if (!text.empty()) {
      pending = text;
      pendingLine = number;
    }
  }
  return examples;
}

TEST(Docs, EveryExampleGivesTheDocumentedAnswer) {
  const auto examples = ReadExamples(std::string(QZT_SOURCE_DIR) + "/docs/methods.md");
  ASSERT_FALSE(examples.empty());
  char inputPath[] = "/tmp/qzt-docs-XXXXXX";
  int fd = mkstemp(inputPath);
  ASSERT_GE(fd, 0);
  {
    std::ofstream input(inputPath);
    for (const auto& e : examples) input << e.input << "\n";
  }
  close(fd);
  std::string command = std::string(QZT_TOOL_COMMAND) + " batch < " + inputPath;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> answers;
  char buffer[1 << 16];
  std::string line;
  while (fgets(buffer, sizeof buffer, pipe)) {
    line += buffer;
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      answers.push_back(line);
      line.clear();
    }
  }
  EXPECT_EQ(pclose(pipe), 0);
  std::remove(inputPath);
  ASSERT_EQ(answers.size(), examples.size());
  for (size_t i = 0; i < examples.size(); ++i) {
    SCOPED_TRACE("docs/methods.md line " + std::to_string(examples[i].line) + ": " + examples[i].input);
    json answer = json::parse(answers[i]);
    for (const auto& [key, value] : examples[i].expected.items()) EXPECT_EQ(answer[key], value) << key;
    EXPECT_EQ(answer["live"], 0);
    EXPECT_EQ(answer["faults"], json::array());
  }
}

}  // namespace
