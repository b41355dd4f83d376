#pragma once
// Folder and file-name services: attributes, folders, deletion, renaming,
// listing, and the program's own location.
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Types.h"
#include "platform/posix/File.h"

namespace plat {

struct FileAttributes {
  bool exists = false;
  bool isDirectory = false;
  bool readOnly = false;  // no write permission bit at all (the read-only attribute)
};
FileAttributes GetFileAttributes(std::u16string_view path);
bool FileExists(std::u16string_view path);  // a file, not a folder
bool DirectoryExists(std::u16string_view path);

// Each sets the last error on failure.
bool CreateDirectory(std::u16string_view path);  // one level; AlreadyExists when present
bool CreateDirectoryTree(std::u16string_view path);
bool DeleteFile(std::u16string_view path);
// Atomically replaces `to` by `from` (both in one folder for atomicity).
bool ReplaceFile(std::u16string_view from, std::u16string_view to);
// Names (not paths) of the entries of a folder, in no particular order.
bool ListDirectory(std::u16string_view path, std::vector<std::u16string>* names);
// Finds an entry of `folder` whose name equals `name` ignoring ASCII case;
// answers the exact name found.
bool FindNameNoCase(std::u16string_view folder, std::u16string_view name, std::u16string* found);

// The absolute path with every link, "." and ".." resolved; false (with the
// last error) when it names nothing.
bool RealPath(std::u16string_view path, std::u16string* out);
// The real path of the file an open handle refers to.
bool RealPathOf(FileHandle file, std::u16string* out);
// Whether a real path lies inside a real folder (or is the folder itself).
bool IsWithinFolder(std::u16string_view realPath, std::u16string_view realFolder);

// The one way in to a file that must stay inside a folder (the data root, the
// save folder): a symbolic link is followed only to a place inside the real
// `root` (the root itself may be a link), and only a regular file is opened
// (OpenFile's rule). The path is checked before the open, so nothing outside
// is even opened, and the opened file again, so a link swapped in between is
// caught. A file that does not exist yet is created only at the name itself,
// never through a dangling link. Leading outside is AccessDenied; an empty
// root is the working folder.
bool OpenFileWithin(std::u16string_view root, std::u16string_view path, u32 access, u32 share,
                    FileDisposition disposition, FileHandle* out);
// Where an existing path really leads, seen from a root: inside, outside, or
// nowhere (missing, or a dangling link; the last error tells).
enum class PlaceInRoot { Missing, Inside, Outside };
PlaceInRoot LocateWithin(std::u16string_view root, std::u16string_view path);

// Full path of the running executable, and its folder ending with '/'.
std::u16string ExecutablePath();
std::u16string ExecutableFolder();
// Folder for temporary files of tests and tools (TMPDIR or /tmp), ending with '/'.
std::u16string TempFolder();

}  // namespace plat
