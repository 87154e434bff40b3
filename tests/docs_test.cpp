// Every example in docs/methods.md runs through the real qzt tool and must
// give the answer the document shows.
#include <fstream>
#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/qzt_process.h"

namespace {

struct Example {
  int line;
  std::string input;
  json expected;
};

// Examples are taken only from fenced blocks whose opening line starts with "```example". Inside a
// block, each non-empty line becomes the pending input, and a line starting "=> " pairs that input
// with the JSON after the prefix. The input's line number is recorded for the trace. A file that
// cannot be opened yields no examples, which the assertion in the test catches.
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
  std::string input;
  for (const auto& e : examples) input += e.input + "\n";
  // All inputs go to one batch run, so answers are matched to examples by position. Each example
  // checks only the keys it shows.
  const QztRun run = RunQzt("batch", input);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<json> answers = run.Answers();
  ASSERT_EQ(answers.size(), examples.size());
  for (size_t i = 0; i < examples.size(); ++i) {
    SCOPED_TRACE("docs/methods.md line " + std::to_string(examples[i].line) + ": " + examples[i].input);
    json answer = answers[i];
    for (const auto& [key, value] : examples[i].expected.items()) EXPECT_EQ(answer[key], value) << key;
    EXPECT_EQ(answer["live"], 0);
    EXPECT_EQ(answer["faults"], json::array());
  }
}

}  // namespace
