#include "tools/command_line.h"

#include <cstring>
#include <memory>

#include "version.h"

namespace tool_options {

std::vector<std::string> parse(const std::vector<std::string>& words, const char* short_options,
                               const option* long_options, const std::function<void(int, const char*)>& take) {
  // getopt_long permutes its argv and wants a program name first.
  std::vector<std::string> copies;
  copies.reserve(words.size() + 1);
  copies.push_back("tool");
  copies.insert(copies.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& word : copies) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(copies.size());

  // A leading ':' makes getopt tell a missing argument from an unknown
  // option; opterr 0 keeps it from printing; optind 0 starts it afresh.
  const std::string shorts = std::string(":") + short_options;
  opterr = 0;
  optind = 0;
  for (;;) {
    const int previous = optind == 0 ? 1 : optind;
    const int code = getopt_long(argc, argv.data(), shorts.c_str(), long_options, nullptr);
    if (code == -1) break;
    const std::string word = previous < argc ? argv[previous] : "";
    if (code == '?') {
      if (optopt != 0) throw UsageError(std::string("invalid option -- '") + static_cast<char>(optopt) + "'");
      throw UsageError("unrecognized option '" + word.substr(0, word.find('=')) + "'");
    }
    if (code == ':') {
      if (optopt != 0 && word.rfind("--", 0) != 0) {
        throw UsageError(std::string("option requires an argument -- '") + static_cast<char>(optopt) + "'");
      }
      throw UsageError("option '" + word + "' requires an argument");
    }
    take(code, optarg);
  }
  std::vector<std::string> operands;
  for (int i = optind; i < argc; ++i) operands.emplace_back(argv[i]);
  return operands;
}

std::string version_text(const char* name) {
  return std::string(name) + " (Orvale) " ORVALE_VERSION "\n";
}

std::string help_footer(const char* name) {
  return std::string("\nFull documentation: man ") + name + "\nReport bugs to: <" ORVALE_BUG_REPORT ">\n";
}

std::string quote(const std::string& path) {
  std::string text = "'";
  for (char c : path) {
    if (c == '\'') {
      text += "'\\''";
    } else {
      text += c;
    }
  }
  return text + "'";
}

std::string file_error(const std::string& what, const std::string& path, int error_number) {
  return what + " " + quote(path) + ": " + std::strerror(error_number);
}

size_t command_position(const std::vector<std::string>& args) {
  for (size_t at = 0; at < args.size(); ++at) {
    const std::string& word = args[at];
    if (word == "--help" || word == "-h") throw HelpAsked{};
    if (word == "--version") throw VersionAsked{};
    if (word == "--") return at + 1;
    if (word.size() > 1 && word[0] == '-') throw UsageError("unrecognized option " + quote(word));
    return at;
  }
  return args.size();
}

}  // namespace tool_options
