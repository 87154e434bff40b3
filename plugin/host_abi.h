// The binary interface between the plugin and its host: opaque handles, the
// text-encoding codes, the records handed across, and the shape of every host
// entry point. Both sides of the boundary compile against this one file.
#pragma once

#ifdef QZT_KERNEL_LAYER
#error "a kernel includes nothing of the frame: it works on bytes and code points, not host values"
#endif

#include <cstddef>
#include <cstdint>

struct REALstringStruct;
struct REALobjectStruct;
struct REALmemoryBlockStruct;
struct REALarrayStruct;

using REALstring = REALstringStruct*;            // null is the empty string
using REALobject = REALobjectStruct*;            // exceptions and other objects
using REALmemoryBlock = REALmemoryBlockStruct*;  // an object too: lock and unlock as one
using REALarray = REALarrayStruct*;

// Text-encoding codes (base encoding in the low 16 bits, Unicode storage format
// in bits 26 and up).
namespace enc {
constexpr uint32_t kMacRoman = 0x00000000;
constexpr uint32_t kUTF16 = 0x00000100;  // native byte order
constexpr uint32_t kLatin1 = 0x00000201;
constexpr uint32_t kCP1252 = 0x00000500;
constexpr uint32_t kASCII = 0x00000600;
constexpr uint32_t kUnknown = 0x0000FFFF;  // raw bytes
constexpr uint32_t kUTF8 = 0x08000100;
constexpr uint32_t kUTF32 = 0x0C000100;  // native byte order
}  // namespace enc

// One registered method: 48 bytes, handed to the host by address.
struct GlobalMethodEntry {
  void* function;
  void* setter;
  const char* declaration;
  uint32_t flags;
  uint32_t padding;
  uint64_t reserved[2];
};
static_assert(sizeof(GlobalMethodEntry) == 48);

// The module record handed to "PluginRegisterModule": 192 bytes, zero-filled.
struct ModuleRecord {
  uint32_t version;
  uint32_t padding;
  char* name;
  GlobalMethodEntry* methods;
  int64_t methodCount;
  uint8_t others[160];  // the module's other lists, empty
};
static_assert(sizeof(ModuleRecord) == 192);
static_assert(offsetof(ModuleRecord, methods) == 16);

// A string converted by the host into a buffer that it owns.
struct REALstringData {
  const void* data;
  int64_t length;  // in bytes
  uint8_t hostPrivate[24];
};
static_assert(sizeof(REALstringData) == 40);

// On hosts before 2017.0 the plugin reads a memory block's size and data
// pointer straight from the object at these offsets.
constexpr size_t kMemoryBlockSizeOffset = 48;
constexpr size_t kMemoryBlockDataOffset = 56;

// Array element type of strings.
constexpr int32_t kArrayTypeString = 3;

// Shapes of the host entry points, by the name the resolver is asked for.
namespace host_fn {
using Resolver = void* (*)(const char* name);
using GetRBVersion = double (*)();                                // "REALGetRBVersion"
using RegisterPluginVersion = void (*)(int32_t);                  // "RegisterPluginVersion"
using InRuntime = bool (*)();                                     // "REALinRuntime"
using RegisterModule = void (*)(ModuleRecord*);                   // "PluginRegisterModule"
using RegisterMethod = void (*)(GlobalMethodEntry*);              // "PluginRegisterMethod"
using StringRef = void (*)(REALstring);                           // "REALLockString", "REALUnlockString"
using StringGetCString = const char* (*)(REALstring);             // "StringGetCString"
using LoadGlobalMethod = void* (*)(const char* module, const char* declaration);  // "REALLoadGlobalMethod"
using LenB = int64_t (*)(REALstring);                             // the loaded "LenB( s as string ) as integer"
using GetStringEncoding = uint32_t (*)(REALstring);               // "REALGetStringEncoding"
using GetStringData = bool (*)(REALstring, uint32_t, REALstringData*);  // "PluginGetStringData"
using DisposeStringData = void (*)(REALstringData*);              // "PluginDisposeStringData"
using BuildString = REALstring (*)(const void*, int32_t);         // "REALBuildString"
using BuildStringWithEncoding = REALstring (*)(const void*, int32_t, uint32_t);  // "REALBuildStringWithEncoding"
using SetStringEncoding = void (*)(REALstring, uint32_t);         // "REALSetStringEncoding"
using ConvertString = REALstring (*)(REALstring, uint32_t);       // "REALConvertString"
using NewInstance = REALobject (*)(const char* className);        // "PluginNewInstance"
using SetPropValueString = void (*)(REALobject, const char*, REALstring);  // "REALSetPropValueString"
using SetPropValueInteger = void (*)(REALobject, const char*, int64_t);    // "REALSetPropValueInteger"
using RaiseException = void (*)(REALobject);                      // "RuntimeRaiseException"
using ObjectRef = void (*)(REALobject);                           // "REALLockObject", "REALUnlockObject"
using LoadObjectMethod = void* (*)(REALobject, const char* declaration);  // "REALLoadObjectMethod"
using MemoryBlockConstructor = void (*)(REALobject, int64_t);     // "Constructor(bytes as Integer)"
using NewMemoryBlock = REALmemoryBlock (*)(int32_t);              // "newMemoryBlock"
using GuardedCall = REALobject (*)(void (*)(void*), void*);       // "PluginCallFunctionWithExceptionHandler"
using MemoryBlockGetPtr = void* (*)(REALmemoryBlock);             // "memoryBlockGetPtr"
using MemoryBlockGetSize = int64_t (*)(REALmemoryBlock);          // "memoryBlockGetSize"
using CreateArray = REALarray (*)(int32_t type, int64_t upperBound);  // "RuntimeArrayCreateSingleDimBoundedArray"
using UBound = int64_t (*)(REALarray);                            // "RuntimeUBound"
using StringArrayInsert = void (*)(REALarray, int64_t, REALstring);
using StringArrayInsertProc = void* (*)(REALarray);               // "PluginStringArrayInsertProc"
}  // namespace host_fn

// The plugin's one exported symbol.
using PluginMainFn = void (*)(host_fn::Resolver);
