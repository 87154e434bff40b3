// Loading a private copy of the plugin library and finding files beside the
// running program: the host stand-in's one difference between systems in how
// it loads code (dlopen on Linux and macOS, LoadLibraryW on Windows).
#pragma once

#include <string>

namespace qzthost {

// A fresh copy of a library, loaded: the system loader hands back the library
// it has already loaded for a path it has seen, so every instance copies the
// file to a new temporary name and loads that, with static state of its own.
// The copy is deleted once it is loaded (Linux, macOS) or unloaded (Windows,
// which keeps a loaded file open); QZT_KEEP_PLUGIN_COPIES keeps it, so that
// a sanitizer report can name the library's functions and lines. On Windows
// the thread-local slots the copy takes are given back when it is unloaded
// (library_loader.cpp says why).
class PrivateLibrary {
 public:
  // Throws std::runtime_error, naming the path and the system's reason, when
  // the file cannot be read, copied or loaded.
  explicit PrivateLibrary(const std::string& path);
  ~PrivateLibrary();
  PrivateLibrary(const PrivateLibrary&) = delete;
  PrivateLibrary& operator=(const PrivateLibrary&) = delete;

  // The exported symbol of that name, or null.
  void* Symbol(const char* name) const;
  // The system's handle of the loaded copy (an HMODULE on Windows).
  void* handle() const { return handle_; }

 private:
  void* handle_ = nullptr;
  std::string copy_;  // the copy's path while it is still on disk
};

// The path of a file in the directory of the running program (the plugin
// beside qzt); the file name alone when the system does not say where the
// program is.
std::string PathBesideProgram(const std::string& fileName);

}  // namespace qzthost
