/*
 * Wraps the POSIX folder and name calls for UTF-16 paths, and opens files that must stay beneath a
 * root. For that, OpenFileWithin resolves root and target with RealPath, compares them with
 * IsWithinFolder, opens through OpenFile and asks RealPathOf where the handle landed before
 * handing it out. IsWithinFolder compares plain text, so both its arguments must already be
 * resolved.
 */
#include "platform/posix/FileSystem.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/LastError.h"
#include "platform/base/Text.h"
#include "platform/posix/File.h"

namespace plat {

FileAttributes GetFileAttributes(std::u16string_view path) {
  struct stat st;
  FileAttributes a;
  // stat follows links, so a dangling link counts as not existing.
  if (::stat(NativePath(path).c_str(), &st) == 0) {
    a.exists = true;
    a.isDirectory = S_ISDIR(st.st_mode);
    // Judged by the mode bits, not by what this process may do: 0444 is read-only, 0644 is not.
    a.readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  } else {
    SetLastError(Win32ErrorFromErrno(errno));
  }
  return a;
}

bool FileExists(std::u16string_view path) {
  FileAttributes a = GetFileAttributes(path);
  // Whatever exists and is no folder counts, a FIFO or device included.
  return a.exists && !a.isDirectory;
}

bool DirectoryExists(std::u16string_view path) {
  FileAttributes a = GetFileAttributes(path);
  return a.exists && a.isDirectory;
}

bool CreateDirectory(std::u16string_view path) {
  if (::mkdir(NativePath(path).c_str(), 0755) != 0) {
    SetLastError(errno == EEXIST ? win32err::AlreadyExists : Win32ErrorFromErrno(errno));
    return false;
  }
  return true;
}

bool CreateDirectoryTree(std::u16string_view path) {
  std::string native = NativePath(path);
  // Makes each prefix in turn: "a/b" gives "a", then "a/b". Starting at 1 keeps the leading '/' of
  // an absolute path from yielding an empty name. A level already present is passed over.
  for (size_t i = 1; i <= native.size(); ++i) {
    if (i == native.size() || native[i] == '/') {
      std::string part = native.substr(0, i);
      if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
        SetLastError(Win32ErrorFromErrno(errno));
        return false;
      }
    }
  }
  return true;
}

bool DeleteFile(std::u16string_view path) {
  // Removes the name only: a link goes and its target stays, and handles already open keep
  // working.
  if (::unlink(NativePath(path).c_str()) != 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    return false;
  }
  return true;
}

bool ReplaceFile(std::u16string_view from, std::u16string_view to) {
  // Fails when the two names lie on different file systems, since rename copies nothing.
  if (::rename(NativePath(from).c_str(), NativePath(to).c_str()) != 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    return false;
  }
  return true;
}

bool ListDirectory(std::u16string_view path, std::vector<std::u16string>* names) {
  DIR* d = ::opendir(NativePath(path).c_str());
  if (!d) {
    SetLastError(Win32ErrorFromErrno(errno));
    return false;
  }
  // Cleared only once the folder is open, so a failure leaves the caller's list as it was.
  names->clear();
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    names->push_back(Utf8ToUtf16(n));
  }
  ::closedir(d);
  return true;
}

bool FindNameNoCase(std::u16string_view folder, std::u16string_view name, std::u16string* found) {
  std::vector<std::u16string> names;
  if (!ListDirectory(folder, &names)) return false;
  // Folds A to Z only: "SAVE.DAT" matches "save.dat", but "É" and "é" stay different. If several
  // entries match, the first one listed wins.
  auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; };
  for (const auto& n : names) {
    if (n.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < n.size() && same; ++i) same = lower(n[i]) == lower(name[i]);
    if (same) {
      if (found) *found = n;
      return true;
    }
  }
  SetLastError(win32err::FileNotFound);
  return false;
}

bool RealPath(std::u16string_view path, std::u16string* out) {
  // realpath refuses an empty string, so an empty path is turned into the working folder here.
  const std::string native = path.empty() ? std::string(".") : NativePath(path);
  char* real = ::realpath(native.c_str(), nullptr);
  if (!real) {
    SetLastError(Win32ErrorFromErrno(errno));
    return false;
  }
  *out = Utf8ToUtf16(real);
  // realpath allocated the result with malloc, so it is released with free.
  std::free(real);
  return true;
}

bool RealPathOf(FileHandle file, std::u16string* out) {
  const std::string link = "/proc/self/fd/" + std::to_string(file);
  char buf[4096];
  const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
  // readlink cuts a long path without an error, so a completely filled buffer is taken as a
  // failure.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) {
    SetLastError(n < 0 ? Win32ErrorFromErrno(errno) : win32err::InvalidName);
    return false;
  }
  *out = Utf8ToUtf16(std::string_view(buf, static_cast<size_t>(n)));
  return true;
}

bool IsWithinFolder(std::u16string_view realPath, std::u16string_view realFolder) {
  while (realFolder.size() > 1 && realFolder.back() == u'/') realFolder.remove_suffix(1);
  if (realPath == realFolder) return true;
  // The root needs its own case: the test below looks for a '/' after the folder, and in "/etc" an
  // 'e' follows the first one.
  if (realFolder == u"/") return !realPath.empty() && realPath[0] == u'/';
  // The separator must follow the prefix: "/data/saves2" begins with "/data/saves" but has '2' at
  // index 11, so it is outside.
  return realPath.size() > realFolder.size() && realPath.compare(0, realFolder.size(), realFolder) == 0 &&
         realPath[realFolder.size()] == u'/';
}

PlaceInRoot LocateWithin(std::u16string_view root, std::u16string_view path) {
  std::u16string realRoot, realPath;
  // A root that cannot be resolved also answers Missing.
  if (!RealPath(root, &realRoot) || !RealPath(path, &realPath)) return PlaceInRoot::Missing;
  return IsWithinFolder(realPath, realRoot) ? PlaceInRoot::Inside : PlaceInRoot::Outside;
}

bool OpenFileWithin(std::u16string_view root, std::u16string_view path, u32 access, u32 share,
                    FileDisposition disposition, FileHandle* out) {
  if (out) *out = kInvalidFile;
  std::u16string realRoot;
  if (!out || !RealPath(root, &realRoot)) {
    if (!out) SetLastError(win32err::InvalidParameter);
    return false;
  }
  const std::string native = NativePath(path);
  struct stat st;
  // lstat looks at the name itself, so a dangling link counts as present and reaches the refusal
  // below.
  const bool present = !native.empty() && ::lstat(native.c_str(), &st) == 0;
  if (present) {
    std::u16string realPath;
    if (!RealPath(path, &realPath)) {
      // A dangling link: nothing to read, and nothing may be created through it.
      SetLastError(disposition == FileDisposition::OpenExisting || disposition == FileDisposition::TruncateExisting
                       ? win32err::FileNotFound
                       : win32err::AccessDenied);
      return false;
    }
    if (!IsWithinFolder(realPath, realRoot)) {
      SetLastError(win32err::AccessDenied);
      return false;
    }
  } else if (disposition != FileDisposition::OpenExisting && disposition != FileDisposition::TruncateExisting) {
    // The folder a new file goes to must lie inside as well.
    const size_t slash = native.find_last_of('/');
    // The slash is kept, so "/name" gives "/" and not an empty folder; a bare name gives ".".
    const std::u16string folder = slash == std::string::npos ? u"." : Utf8ToUtf16(native.substr(0, slash + 1));
    std::u16string realFolder;
    // A folder that cannot be resolved is not refused here; the open below then reports the error.
    if (RealPath(folder, &realFolder) && !IsWithinFolder(realFolder, realRoot)) {
      SetLastError(win32err::AccessDenied);
      return false;
    }
  }
  // Opened into a local, so *out stays kInvalidFile until the last check has passed.
  FileHandle file = kInvalidFile;
  if (!OpenFile(path, access, share, disposition, &file)) return false;
  std::u16string realFile;
  if (!RealPathOf(file, &realFile) || !IsWithinFolder(realFile, realRoot)) {
    CloseFile(file);
    SetLastError(win32err::AccessDenied);
    return false;
  }
  *out = file;
  SetLastError(0);
  return true;
}

std::u16string ExecutablePath() {
  char buf[4096];
  // One byte is held back for the terminator, which readlink does not write.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return u"";
  buf[n] = 0;
  return Utf8ToUtf16(buf);
}

std::u16string ExecutableFolder() {
  std::u16string p = ExecutablePath();
  size_t slash = p.find_last_of(u'/');
  // "/opt/game/run" gives "/opt/game/"; an empty path, after a failed lookup, gives "./".
  return slash == std::u16string::npos ? u"./" : p.substr(0, slash + 1);
}

std::u16string TempFolder() {
  const char* t = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, so s has a last character for the test below.
  std::string s = (t && *t) ? t : "/tmp";
  if (s.back() != '/') s.push_back('/');
  return Utf8ToUtf16(s);
}

}  // namespace plat
