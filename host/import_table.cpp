// Walking a PE image's import descriptors, as the Windows headers describe
// them: for each library, the names (the lookup table, when the linker kept
// one) and the addresses the loader filled in, side by side.
#include "host/import_table.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <stdexcept>
#include <string>

namespace qzthost {

void ForEachImport(void* module,
                   const std::function<void(const char* library, const char* function, void** slot)>& visit) {
  auto* base = static_cast<uint8_t*>(module);
  auto at = [base](DWORD offset) { return base + offset; };
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(at(static_cast<DWORD>(dos->e_lfanew)));
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.Size == 0) return;
  for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(at(imports.VirtualAddress)); d->Name; ++d) {
    const char* library = reinterpret_cast<const char*>(at(d->Name));
    auto* name =
        reinterpret_cast<const IMAGE_THUNK_DATA64*>(at(d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
    auto* address = reinterpret_cast<IMAGE_THUNK_DATA64*>(at(d->FirstThunk));
    for (; name->u1.AddressOfData; ++name, ++address) {
      if (IMAGE_SNAP_BY_ORDINAL64(name->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(at(static_cast<DWORD>(name->u1.AddressOfData)));
      visit(library, reinterpret_cast<const char*>(byName->Name), reinterpret_cast<void**>(&address->u1.Function));
    }
  }
}

void WriteImportSlot(void** slot, void* address) {
  DWORD protection;
  if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection))
    throw std::runtime_error("cannot redirect the plugin library's imports: system error " +
                             std::to_string(GetLastError()));
  *slot = address;
  VirtualProtect(slot, sizeof *slot, protection, &protection);
}

}  // namespace qzthost
