// The import address table of a loaded Windows library: the slots through
// which its calls into other libraries go. The host redirects some of the
// plugin library's slots to watch it (its allocations, its thread-local
// slots). Windows only.
#pragma once

#include <functional>

namespace qzthost {

// Calls `visit` for every function the library imports by name, with the
// library it comes from (as the import table spells it), the function's
// name and the slot holding its address.
void ForEachImport(void* module, const std::function<void(const char* library, const char* function, void** slot)>& visit);

// Writes an address into an import slot, making the slot writable for that
// moment. Throws std::runtime_error when the system refuses.
void WriteImportSlot(void** slot, void* address);

}  // namespace qzthost
