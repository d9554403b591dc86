/*
 * Carries out DOS file calls on the host's stdio streams, adding text-mode line ends, Ctrl-Z and
 * DOS error numbers. open and create_replacement enter each File they make in
 * dos_state().open_files; close_file and put_in_place take it out and delete it, and
 * close_all_files empties the set at the end. A failed read or write also marks the File, so that
 * closing it reports the failure. A file replaced whole goes through create_replacement, the
 * writes, write_through and put_in_place, in that order.
 */
#include "platform/dos.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/dos_internal.h"
#include "platform/host.h"
#include "platform/host_files.h"
#include "platform/machine.h"
#include "platform/machine_internal.h"
#include "platform/waiting_call.h"

namespace dos {

namespace {

// Stores the byte as it is, with no line-end translation. Once set, failed stays set, so the close
// reports a fault even if later bytes go through.
bool raw_put(File* file, uint8_t byte) {
  if (std::fputc(byte, file->host) == EOF) {
    file->failed = true;
    fail(kWriteFault);
    return false;
  }
  return true;
}

// Reads one byte as stored, EOF at the end.
int raw_get(File* file) {
  int c = std::getc(file->host);
  if (c == EOF) {
    // EOF stands for both the end and a read error, and ferror tells them apart. Either way at_end
    // is set, so get_char reads no further until a seek clears it.
    if (std::ferror(file->host)) {
      file->failed = true;
      fail(kReadFault);
    }
    file->at_end = true;
  }
  return c;
}

}  // namespace

// ---- Files ----

File* open(const char* path, const char* mode) {
  platform::WaitingCall waiting;
  const std::string dos_path = path ? path : "";
  const std::string m = mode ? mode : "";
  const bool text = m.find('b') == std::string::npos;
  const bool plus = m.find('+') != std::string::npos;
  const char kind = m.empty() ? 'r' : m[0];
  if (kind != 'r' && kind != 'w' && kind != 'a') {
    fail(kInvalidFunction);
    return nullptr;
  }
  Resolved where;
  if (!resolve(path, where)) return nullptr;
  if (is_printer_name(where.parts)) return open_printer(dos_path, text);
  // A name the host keeps for a device is not a file.
  if (!where.parts.empty() && platform::host::is_device_name(where.parts.back())) {
    fail(kAccessDenied);
    return nullptr;
  }
  // The checks from here on come before create_or_replace, so a refused open leaves an existing
  // file as it was.
  const bool creating = kind != 'r';
  if (platform::internal::inject_fault(creating ? platform::FileOp::kCreate : platform::FileOp::kOpen,
                                       dos_path)) {
    fail(creating ? kAccessDenied : kFileNotFound);
    return nullptr;
  }
  // A link to a folder at a name that is written is replaced like any
  // other link; only a folder at the name itself is refused.
  const bool folder_at_name =
      where.found && (creating ? platform::host::entry_at(where.host) == platform::host::Entry::kDirectory
                               : is_directory(where.host));
  if (where.is_root || folder_at_name) {
    fail(kAccessDenied);
    return nullptr;
  }
  if (kind == 'r' && !where.found) {
    fail(kFileNotFound);
    return nullptr;
  }
  // The host stream is binary even for a text file: get_char and put_char do the translation, and
  // the host must not do it a second time.
  std::string host_mode(1, kind);
  if (plus) host_mode += '+';
  host_mode += 'b';
  // "r+" takes the second branch with the flags for 'w' and 'a' both false; a missing file has
  // been refused by then.
  const int fd = kind == 'r' && !plus
                     ? host_files::open_for_reading(where.host)
                     : host_files::create_or_replace(where.host, kind == 'w', kind == 'a', plus);
  FILE* host = fd < 0 ? nullptr : ::fdopen(fd, host_mode.c_str());
  // errno is read before the descriptor is closed, as close may change it.
  if (!host) {
    fail(error_from_host(errno));
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  auto* file = new File;
  file->host = host;
  file->text = text;
  file->readable = kind == 'r' || plus;
  file->writable = kind != 'r' || plus;
  file->dos_path = dos_path;
  dos_state().open_files.insert(file);
  return file;
}

namespace {

// Files are closed on the way out as well (program_goes_on false): a
// signal then changes nothing.
int close_file(File* file, bool program_goes_on) {
  platform::WaitingCall waiting(false);
  if (!file) return fail(kInvalidHandle);
  // Taken out before it is deleted: close_all_files loops until the set is empty and would
  // otherwise meet a deleted File.
  dos_state().open_files.erase(file);
  bool ok = !file->failed;
  // host is null when write_through has already closed the stream; then no fault is asked for and
  // nothing is closed twice.
  if (file->host && file->writable &&
      platform::internal::inject_fault(platform::FileOp::kClose, file->dos_path))
    ok = false;
  const bool is_pipe = file->is_pipe;
  if (is_pipe) {
    // A printer command may run on long after its input has ended: Ctrl-C
    // or a terminating signal ends the wait, leaving the command to finish
    // by itself, and then the program.
    if (!platform::host::close_pipe({file->host, file->command}, platform::internal::interrupted)) ok = false;
  } else if (file->host && std::fclose(file->host) != 0) {
    ok = false;
  }
  // A replacement that was not put in place is given up.
  if (!file->replacement.empty()) ::unlink(file->replacement.c_str());
  // The end of an interrupted program comes after this, when the File is out of the set and
  // deleted. is_pipe was copied above because the File can no longer be asked.
  delete file;
  if (is_pipe && program_goes_on) platform::internal::end_if_interrupted();
  if (!ok) return fail(kWriteFault), EOF;
  return 0;
}

}  // namespace

int close(File* file) { return close_file(file, true); }

int get_char(File* file) {
  platform::WaitingCall waiting;
  if (!file || !file->readable) return fail(kInvalidHandle), EOF;
  // After Ctrl-Z this holds even when more bytes are stored behind it.
  if (file->at_end) return EOF;
  if (platform::internal::inject_fault(platform::FileOp::kRead, file->dos_path)) {
    file->failed = true;
    file->at_end = true;
    return fail(kReadFault), EOF;
  }
  int c = raw_get(file);
  if (!file->text || c == EOF) return c;
  if (c == kCtrlZ) {
    file->at_end = true;  // Ctrl-Z ends a text file
    return EOF;
  }
  // CR LF reads as one '\n'. A CR before anything else is kept and the byte after it put back, so
  // 13 'B' gives 13 and then 'B'.
  if (c == '\r') {
    int next = std::getc(file->host);
    if (next == '\n') return '\n';
    if (next != EOF) std::ungetc(next, file->host);
  }
  return c;
}

size_t read(void* dest, size_t size, size_t count, File* file) {
  platform::WaitingCall waiting;
  if (!file || !file->readable) return fail(kInvalidHandle), 0;
  const size_t total = size * count;
  // Returning for a total of 0 also keeps a size of 0 away from the division at the end.
  if (total == 0 || file->at_end) return 0;
  auto* out = static_cast<uint8_t*>(dest);
  size_t done = 0;
  if (!file->text) {
    if (platform::internal::inject_fault(platform::FileOp::kRead, file->dos_path)) {
      file->failed = true;
      return fail(kReadFault), 0;
    }
    done = std::fread(out, 1, total, file->host);
    // A short count means the end or an error; only the error marks the File as failed.
    if (done < total) {
      file->at_end = true;
      if (std::ferror(file->host)) {
        file->failed = true;
        fail(kReadFault);
      }
    }
  } else {
    // Text goes through get_char, so the count is of translated characters and reading stops at
    // Ctrl-Z.
    while (done < total) {
      int c = get_char(file);
      if (c == EOF) break;
      out[done++] = static_cast<uint8_t>(c);
    }
  }
  // Counts whole items: 10 bytes read with a size of 4 give 2, though all 10 are in dest.
  return done / size;
}

int put_char(int c, File* file) {
  platform::WaitingCall waiting;
  if (!file || !file->writable) return fail(kInvalidHandle), EOF;
  if (platform::internal::inject_fault(platform::FileOp::kWrite, file->dos_path)) {
    file->failed = true;
    return fail(kWriteFault), EOF;
  }
  const uint8_t byte = static_cast<uint8_t>(c);
  // A text '\n' is stored as CR LF. The result is the byte without sign, so writing 0xFF gives 255
  // and not EOF.
  if (file->text && byte == '\n' && !raw_put(file, '\r')) return EOF;
  if (!raw_put(file, byte)) return EOF;
  return byte;
}

size_t write(const void* src, size_t size, size_t count, File* file) {
  platform::WaitingCall waiting;
  if (!file || !file->writable) return fail(kInvalidHandle), 0;
  const size_t total = size * count;
  if (total == 0) return 0;
  // Asked once for the whole call, before anything is stored, so an injected fault writes no part
  // of the data.
  if (platform::internal::inject_fault(platform::FileOp::kWrite, file->dos_path)) {
    file->failed = true;
    return fail(kWriteFault), 0;
  }
  const auto* in = static_cast<const uint8_t*>(src);
  size_t done = 0;
  if (!file->text) {
    done = std::fwrite(in, 1, total, file->host);
    if (done < total) {
      file->failed = true;
      fail(kWriteFault);
    }
  } else {
    // done counts source bytes, without the added CRs: "A\n" with a size of 1 stores three bytes
    // and returns 2. If a CR is stored and its '\n' fails, that '\n' is not counted.
    for (; done < total; ++done) {
      if (in[done] == '\n' && !raw_put(file, '\r')) break;
      if (!raw_put(file, in[done])) break;
    }
  }
  return done / size;
}

int seek(File* file, long offset, int origin) {
  platform::WaitingCall waiting;
  if (!file || file->is_pipe) return fail(kInvalidHandle);
  if (std::fseek(file->host, offset, origin) != 0) return fail(kInvalidFunction);
  // Reading may go on after the end or a Ctrl-Z, but failed is kept. Offsets count stored bytes,
  // so in a text file each CR counts too.
  file->at_end = false;
  return 0;
}

long tell(File* file) {
  if (!file || file->is_pipe) return fail(kInvalidHandle);
  return std::ftell(file->host);
}

// Reads up to size - 1 characters, stops after a '\n' and keeps it. Null means that nothing was
// read; a size of 1 has room only for the terminator and so gives null as well.
char* get_line(char* dest, int size, File* file) {
  if (!dest || size <= 0) return nullptr;
  int n = 0;
  while (n < size - 1) {
    int c = get_char(file);
    if (c == EOF) break;
    dest[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  dest[n] = '\0';
  return n == 0 ? nullptr : dest;
}

int put_text(const char* text, File* file) {
  const size_t length = std::strlen(text);
  // Empty text compares 0 with 0 and counts as written.
  return write(text, 1, length, file) == length ? 0 : EOF;
}

int print(File* file, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // An argument list can be walked only once, so the copy serves the second pass: the first
  // measures the text, the second writes it into a string of that length plus the terminator,
  // which is cut off again.
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return -1;
  }
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  text.resize(static_cast<size_t>(length));
  // The count is of characters before translation, and smaller than the length when the write
  // fails part way.
  return static_cast<int>(write(text.data(), 1, text.size(), file));
}

int flush(File* file) {
  if (!file) return fail(kInvalidHandle);
  if (std::fflush(file->host) != 0) {
    file->failed = true;
    return fail(kWriteFault);
  }
  return 0;
}

bool at_end(File* file) { return file && file->at_end; }
bool has_error(File* file) { return file && file->failed; }

// ---- Files replaced whole ----

namespace {

// Where a replacement for path is written: the folder of path's file,
// under a dot, the name as path gives it and ".tmp".
bool replacement_names(const char* path, Resolved& target, std::string& temporary) {
  if (!resolve(path, target)) return false;
  if (target.is_root) return fail(kAccessDenied), false;
  const std::string_view given = path;
  // Without a separator find_last_of gives npos, and npos + 1 is 0, so the whole path is the name.
  // "DATA\LIST.DAT" gives ".LIST.DAT.tmp".
  const std::string name(given.substr(given.find_last_of("\\/:") + 1));
  const std::string& stored = target.parts.back();
  // The folder is cut by the length of the stored name, which is the one that ends target.host,
  // not by that of the name given.
  const std::string folder = target.host.substr(0, target.host.size() - stored.size());
  temporary = join(folder, "." + name + ".tmp");
  return true;
}

}  // namespace

// Opens the temporary file that takes all the writes; the target keeps its old contents until
// put_in_place. Closing the File before that gives the replacement up and removes the temporary.
File* create_replacement(const char* path, const char* mode) {
  platform::WaitingCall waiting;
  Resolved target;
  std::string temporary;
  if (!replacement_names(path, target, temporary)) return nullptr;
  // What cannot be renamed over later is refused before anything is written.
  if (platform::host::is_device_name(target.parts.back()) ||
      (target.found && !host_files::replaceable(target.host))) {
    fail(kAccessDenied);
    return nullptr;
  }
  if (platform::internal::inject_fault(platform::FileOp::kCreate, path)) {
    fail(kAccessDenied);
    return nullptr;
  }
  const int fd = host_files::create_new(temporary);
  FILE* host = fd < 0 ? nullptr : ::fdopen(fd, "wb");
  if (!host) {
    fail(error_from_host(errno));
    // The temporary is removed only if this call created it.
    if (fd >= 0) {
      ::close(fd);
      ::unlink(temporary.c_str());
    }
    return nullptr;
  }
  auto* file = new File;
  file->host = host;
  file->text = std::string_view(mode ? mode : "").find('b') == std::string_view::npos;
  file->writable = true;
  file->dos_path = path;
  file->replacement = temporary;
  dos_state().open_files.insert(file);
  return file;
}

// Brings the data to the disk and closes the stream, so that put_in_place never puts a
// half-written file at the name. On success the File lives on without a stream. On failure it is
// deleted together with its temporary, and the caller must not use it again.
int write_through(File* file) {
  platform::WaitingCall waiting;
  if (!file || file->replacement.empty() || !file->host) return fail(kInvalidHandle), EOF;
  using platform::FileOp;
  using platform::internal::inject_fault;
  // The first error is the one reported, and an earlier failed write counts as one. fflush must
  // precede sync_file, which cannot see bytes still in the stdio buffer. The stream is closed
  // whatever failed.
  int error = file->failed ? kWriteFault : kNoError;
  if (!error && std::fflush(file->host) != 0) error = error_from_host(errno);
  if (!error && inject_fault(FileOp::kFlush, file->dos_path)) error = kWriteFault;
  if (!error && platform::host::sync_file(::fileno(file->host)) != 0) error = error_from_host(errno);
  if (inject_fault(FileOp::kClose, file->dos_path) && !error) error = kWriteFault;
  if (std::fclose(file->host) != 0 && !error) error = error_from_host(errno);
  file->host = nullptr;
  if (error) {
    // close may set an error number of its own, so the first error is set again after it.
    close(file);
    return fail(error), EOF;
  }
  return 0;
}

int put_in_place(File* file) {
  platform::WaitingCall waiting;
  // A stream that is still open means write_through has not succeeded yet, so the call is refused
  // and the File stays valid.
  if (!file || file->replacement.empty() || file->host) return fail(kInvalidHandle), EOF;
  Resolved target;
  int error = kNoError;
  // The path is resolved again, so the checks see what is at the name now and not what was there
  // at creation.
  if (!resolve(file->dos_path.c_str(), target)) error = error_number();
  if (!error && target.found && !host_files::replaceable(target.host)) error = kAccessDenied;
  if (!error && platform::internal::inject_fault(platform::FileOp::kRename, file->dos_path))
    error = kAccessDenied;
  if (!error && platform::host::replace_file(file->replacement, target.host) != 0)
    error = error_from_host(errno);
  if (error) {
    close(file);
    return fail(error), EOF;
  }
  // Deleted here and not through close_file, which would go on to unlink the temporary name.
  dos_state().open_files.erase(file);
  delete file;
  // The new name to the disk as well. The file is in place for every
  // program from here on, so a folder that cannot be written through does
  // not make the replacement fail.
  platform::host::sync_folder(target.host.substr(0, target.host.size() - target.parts.back().size()));
  return 0;
}

// Clears a temporary left by a run that ended early; none there counts as success. It works out
// the same name as create_replacement, so calling it while that path is being replaced would
// remove the file in use.
int remove_leftover_replacement(const char* path) {
  platform::WaitingCall waiting;
  Resolved target;
  std::string temporary;
  if (!replacement_names(path, target, temporary)) return -1;
  if (platform::host::entry_at(temporary) == platform::host::Entry::kNone) return 0;
  if (::unlink(temporary.c_str()) != 0) return fail(error_from_host(errno));
  return 0;
}

// ---- Claims on directories ----

int claim_directory(const char* path) {
  Resolved where;
  if (!resolve(path, where)) return -1;
  if (!where.found || !is_directory(where.host)) return fail(kPathNotFound);
  const intptr_t claim = platform::host::claim_folder(where.host);
  // EWOULDBLOCK means the folder is already claimed, which is reported as a lock violation.
  if (claim < 0) return fail(errno == EWOULDBLOCK ? kLockViolation : error_from_host(errno));
  // Kept so that close_all_files can release the claim.
  dos_state().claims.push_back(claim);
  return 0;
}

}  // namespace dos

namespace platform::internal {

// close_file takes each File out of the set, so begin() gives another one every time. With false
// it does not end the program from inside its own ending. Replacements not yet in place lose their
// temporaries, and their targets stay as they were.
void close_all_files() {
  auto& files = dos::dos_state().open_files;
  while (!files.empty()) dos::close_file(*files.begin(), false);
  // Claims end with the program, as its files do.
  for (intptr_t claim : dos::dos_state().claims) host::release_folder(claim);
  dos::dos_state().claims.clear();
}

}  // namespace platform::internal
