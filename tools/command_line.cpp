/*
 * Splits a tool's words into a command and its options, and makes text fit for terminals, JSON and
 * messages. run_tool finds the command word, passes the rest to the tool's callback and turns what
 * is thrown on the way into output and an exit status. parse reports its errors as UsageError, so
 * a callback that uses it needs no handling of its own. It works through getopt's global
 * variables, so two calls must not overlap, in threads or from within take.
 */
#include "tools/command_line.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/cp437.h"
#include "version.h"

namespace tool_options {

std::vector<std::string> parse(const std::vector<std::string>& words, const char* short_options,
                               const option* long_options,
                               const std::function<void(int, const char*)>& take) {
  // getopt_long permutes its argv and wants a program name first.
  std::vector<std::string> copies;
  copies.reserve(words.size() + 1);
  copies.push_back("tool");
  copies.insert(copies.end(), words.begin(), words.end());
  // These pointers lead into copies, which must not change from here on; getopt reorders the
  // pointers, not the strings.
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
      // For an unknown short option optopt holds its letter, for an unknown long one 0. The long
      // name is cut at '=', so "--colour=red" is reported as '--colour'.
      if (optopt != 0) throw UsageError(std::string("invalid option -- '") + static_cast<char>(optopt) + "'");
      throw UsageError("unrecognized option '" + word.substr(0, word.find('=')) + "'");
    }
    if (code == ':') {
      // A long option without its argument also leaves its val in optopt, so the word itself has
      // to tell the two forms apart.
      if (optopt != 0 && word.rfind("--", 0) != 0) {
        throw UsageError(std::string("option requires an argument -- '") + static_cast<char>(optopt) + "'");
      }
      throw UsageError("option '" + word + "' requires an argument");
    }
    // optarg points into copies, so take must copy an argument that is to outlive this call.
    take(code, optarg);
  }
  std::vector<std::string> operands;
  for (int i = optind; i < argc; ++i) operands.emplace_back(argv[i]);
  return operands;
}

std::string version_text(const char* name) { return std::string(name) + " (Orvale) " ORVALE_VERSION "\n"; }

std::string help_footer(const char* name) {
  return std::string("\nFull documentation: man ") + name + "\n" ORVALE_BUG_REPORT_LINE;
}

// A quote inside the path closes the string, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'.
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

namespace {

void append_escaped(std::string& text, std::string_view bytes) {
  for (char c : bytes) {
    char escaped[8];
    // Without the cast a byte such as 0xE9 would be negative where char is signed, and print as
    // \xFFFFFFE9.
    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
    text += escaped;
  }
}

}  // namespace

std::string printable_text(std::string_view utf8) {
  std::string text;
  for (size_t at = 0; at < utf8.size();) {
    const size_t from = at;
    // The loop relies on this call moving at past what it read, on failure too. That stretch is
    // escaped whole: U+0085 comes out as \xC2\x85.
    const std::optional<char32_t> ch = platform::next_utf8_char(utf8, at);
    const std::string_view bytes = utf8.substr(from, at - from);
    if (!ch || *ch < 0x20 || *ch == 0x7F || (*ch >= 0x80 && *ch < 0xA0)) {
      append_escaped(text, bytes);
    } else {
      text += bytes;
    }
  }
  return text;
}

std::string printable_cp437(std::string_view cp437) {
  std::string text;
  for (char c : cp437) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      append_escaped(text, std::string_view(&c, 1));
    } else if (byte >= 0x80) {
      platform::append_utf8(text, platform::cp437_to_unicode(byte));
    } else {
      text += c;
    }
  }
  return text;
}

std::string json_string(std::string_view utf8) {
  std::string text = "\"";
  for (char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      text += escaped;
    } else {
      text += c;
    }
  }
  return text + "\"";
}

namespace {

// Where the command word stands in args, args.size() when there is none.
size_t command_position(const std::vector<std::string>& args) {
  // The body returns or throws on its first pass, so only the first word is judged here, and a
  // --help after the command word is left to the command. A lone "-" counts as a command word.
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

}  // namespace

int run_tool(
    const char* name, const char* usage, const std::vector<std::string>& args, std::ostream& out,
    std::ostream& err,
    const std::function<int(const std::string& command, const std::vector<std::string>& rest)>& run_command) {
  try {
    const size_t command_at = command_position(args);
    if (command_at >= args.size()) {
      err << usage;
      return 2;
    }
    const std::vector<std::string> rest(args.begin() + static_cast<ptrdiff_t>(command_at) + 1, args.end());
    return run_command(args[command_at], rest);
  } catch (const HelpAsked&) {
    out << usage << help_footer(name);
    return 0;
  } catch (const VersionAsked&) {
    out << version_text(name);
    return 0;
  } catch (const UsageError& usage_error) {
    err << name << ": " << usage_error.what() << "\n"
        << "Try '" << name << " --help' for more information.\n";
    return 2;
  } catch (const std::exception& failure) {
    // UsageError is a std::exception too, so its clause must stand before this one, or wrong usage
    // would lose its hint and exit with 1.
    err << name << ": " << failure.what() << "\n";
    return 1;
  }
}

}  // namespace tool_options
