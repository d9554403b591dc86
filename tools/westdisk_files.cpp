#include "tools/westdisk_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "platform/cp437.h"
#include "platform/host.h"

namespace westdisk {

std::string utf8_name(std::string_view stored) {
  std::string text;
  for (char c : stored) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      text += escaped;
    } else if (byte >= 0x80) {
      platform::append_utf8(text, platform::cp437_to_unicode(byte));
    } else {
      text += c;
    }
  }
  return text;
}

std::optional<std::string> stored_name_of(std::string_view utf8) {
  const std::optional<std::u32string> chars = platform::decode_utf8(utf8);
  if (!chars) return std::nullopt;
  std::string stored;
  for (char32_t ch : *chars) {
    if (ch < 0x80) {
      stored += static_cast<char>(ch);
      continue;
    }
    const std::optional<uint8_t> code = platform::unicode_to_cp437(ch);
    // Codes below 0x80 stand for glyphs here (a smiley for 1), not for the
    // character that was typed.
    if (!code || *code < 0x80) return std::nullopt;
    stored += static_cast<char>(*code);
  }
  return stored;
}

bool is_dos_name(std::string_view stored) {
  constexpr std::string_view kNotInNames = "\"*+,/:;<=>?[\\]| ";
  const size_t dot = stored.find('.');
  const std::string_view base = stored.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : stored.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
  if (dot != std::string_view::npos && extension.empty()) return false;
  for (std::string_view part : {base, extension}) {
    for (char c : part) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F || c == '.' || kNotInNames.find(c) != std::string_view::npos) return false;
    }
  }
  return true;
}

// ---- OutputFile ----

OutputFile::OutputFile(const std::filesystem::path& folder) {
  std::string name;
  fd_ = platform::host::create_unique_file(folder.string(), ".westdisk-", name);
  if (fd_ < 0) {
    throw std::system_error(errno, std::generic_category(), "cannot create a file in '" + folder.string() + "'");
  }
  path_ = name;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) close(fd_);
  if (!committed_) unlink(path_.string().c_str());
}

bool OutputFile::flush() {
  size_t done = 0;
  while (done < buffer_.size() && write_error_ == 0) {
    const ssize_t wrote = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      write_error_ = errno;
    } else {
      done += static_cast<size_t>(wrote);
    }
  }
  buffer_.clear();
  if (write_error_ != 0) errno = write_error_;
  return write_error_ == 0;
}

bool OutputFile::write(const uint8_t* bytes, size_t count) {
  if (write_error_ != 0) return false;
  buffer_.append(reinterpret_cast<const char*>(bytes), count);
  constexpr size_t kFlushBytes = size_t{1} << 16;
  return buffer_.size() < kFlushBytes || flush();
}

void OutputFile::commit(const std::filesystem::path& target) {
  if (!flush()) throw std::system_error(write_error_, std::generic_category(), "cannot write '" + target.string() + "'");
  const int closed = close(fd_);
  fd_ = -1;
  if (closed != 0) throw std::system_error(errno, std::generic_category(), "cannot write '" + target.string() + "'");
  if (platform::host::replace_file(path_.string(), target.string()) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot create '" + target.string() + "'");
  }
  committed_ = true;
}

}  // namespace westdisk
