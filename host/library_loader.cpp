// The private library copy and the program's directory, once per system:
// POSIX (dlopen, mkstemps) and Windows (LoadLibraryW, GetTempFileNameW). Paths
// are UTF-8 on every system; Windows gets them as UTF-16.
#include "host/library_loader.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "host/import_table.h"
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif
#endif

namespace qzthost {

namespace {
bool KeepCopies() {
  const char* keep = std::getenv("QZT_KEEP_PLUGIN_COPIES");
  return keep && *keep;
}
}  // namespace

#if defined(_WIN32)

namespace {
std::wstring Wide(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Utf8(const std::wstring& wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string SystemError() { return "system error " + std::to_string(GetLastError()); }

// A library built with MinGW's static thread runtime takes a thread-local
// slot (TlsAlloc) when its code first runs and never gives it back: every
// copy loaded and unloaded would use up one of the process's 1088 slots, and
// a test run loads copies by the thousand. So each copy's TlsAlloc import
// goes through WatchedTlsAlloc, which notes the slots by the library that
// asked, and the slots are freed once the copy is unloaded.
std::mutex gSlotsMutex;
std::map<HMODULE, std::vector<DWORD>> gSlots;

DWORD WINAPI WatchedTlsAlloc() {
  const DWORD index = TlsAlloc();
  HMODULE caller = nullptr;
  if (index != TLS_OUT_OF_INDEXES &&
      GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         static_cast<LPCWSTR>(__builtin_return_address(0)), &caller)) {
    std::lock_guard<std::mutex> lock(gSlotsMutex);
    gSlots[caller].push_back(index);
  }
  return index;
}

void WatchThreadSlots(HMODULE module) {
  ForEachImport(module, [](const char* library, const char* function, void** slot) {
    if (_stricmp(library, "kernel32.dll") == 0 && std::strcmp(function, "TlsAlloc") == 0)
      WriteImportSlot(slot, reinterpret_cast<void*>(&WatchedTlsAlloc));
  });
}

void FreeThreadSlots(HMODULE module) {
  std::lock_guard<std::mutex> lock(gSlotsMutex);
  auto it = gSlots.find(module);
  if (it == gSlots.end()) return;
  for (DWORD index : it->second) TlsFree(index);
  gSlots.erase(it);
}
}  // namespace

PrivateLibrary::PrivateLibrary(const std::string& path) {
  std::ifstream in(std::filesystem::path(Wide(path)), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the plugin library " + path);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  wchar_t dir[MAX_PATH + 1], name[MAX_PATH + 1];
  // GetTempFileNameW makes the file under a name no other caller gets.
  const DWORD dirLength = GetTempPathW(MAX_PATH + 1, dir);
  if (dirLength == 0 || dirLength > MAX_PATH || !GetTempFileNameW(dir, L"qzt", 0, name))
    throw std::runtime_error("cannot create a temporary copy of the plugin library: " + SystemError());
  HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  const bool ok = file != INVALID_HANDLE_VALUE &&
                  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  HMODULE module = ok ? LoadLibraryW(name) : nullptr;
  const std::string why = module ? "" : SystemError();
  if (!module) {
    DeleteFileW(name);
    throw std::runtime_error("cannot load the plugin library " + path + ": " + why);
  }
  handle_ = module;
  copy_ = Utf8(name);
  try {
    WatchThreadSlots(module);
  } catch (...) {
    FreeLibrary(module);
    DeleteFileW(name);
    throw;
  }
}

PrivateLibrary::~PrivateLibrary() {
  FreeLibrary(static_cast<HMODULE>(handle_));
  FreeThreadSlots(static_cast<HMODULE>(handle_));
  if (!KeepCopies()) DeleteFileW(Wide(copy_).c_str());
}

void* PrivateLibrary::Symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

std::string PathBesideProgram(const std::string& fileName) {
  std::wstring self(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  if (n == 0 || n >= self.size()) return fileName;
  self.resize(n);
  return Utf8(self.substr(0, self.find_last_of(L"\\/") + 1)) + fileName;
}

#else

PrivateLibrary::PrivateLibrary(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the plugin library " + path);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const char* dir = std::getenv("TMPDIR");
  std::string name = std::string(dir && *dir ? dir : "/tmp") + "/qzt-plugin-XXXXXX.so";
  const int fd = mkstemps(name.data(), 3);
  if (fd < 0) throw std::runtime_error("cannot create a temporary copy of the plugin library");
  const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  handle_ = written ? dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
  const std::string why = handle_ || !written ? "" : dlerror();
  // A loaded file may go at once: the loader keeps its mapping.
  if (!handle_ || !KeepCopies()) ::unlink(name.c_str());
  else copy_ = name;
  if (!handle_) throw std::runtime_error("cannot load the plugin library " + path + ": " + why);
}

PrivateLibrary::~PrivateLibrary() { dlclose(handle_); }

void* PrivateLibrary::Symbol(const char* name) const { return dlsym(handle_, name); }

std::string PathBesideProgram(const std::string& fileName) {
  char self[4096];
  std::string path;
#if defined(__APPLE__)
  uint32_t size = sizeof self;
  if (_NSGetExecutablePath(self, &size) == 0) path = self;
#else
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) path.assign(self, static_cast<size_t>(n));
#endif
  if (path.empty()) return fileName;
  return path.substr(0, path.find_last_of('/') + 1) + fileName;
}

#endif

}  // namespace qzthost
