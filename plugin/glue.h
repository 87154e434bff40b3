// Glue operations: each wraps one host entry point, looked up by name on first
// use and cached. A missing entry point gives the neutral result of its type
// (null, 0, false) and never an error.
#pragma once

#include "plugin/host_abi.h"

namespace qzt::internal {

extern host_fn::Resolver gResolver;
extern double rbversion_rbversion;  // the host version, 0.0 when the host does not tell

bool REALinRuntime();
// False when the host has no "PluginRegisterModule": the record was not taken.
bool REALRegisterModule(ModuleRecord* record);
void REALRegisterMethod(GlobalMethodEntry* row);

// True when the reference was taken; a host without the entry point takes none,
// and then the matching unlock must be skipped too.
bool REALLockString(REALstring s);
void REALUnlockString(REALstring s);
const char* REALStringGetCString(REALstring s);  // "StringGetCString"
int64_t REALStringLenB(REALstring s);            // the host-language LenB
// True when the host has both of the above, so that a string's bytes can be read.
bool REALHasStringBytes();
uint32_t REALGetStringEncoding(REALstring s);
bool REALGetStringData(REALstring s, uint32_t encoding, REALstringData* record);
void REALDisposeStringData(REALstringData* record);
REALstring originalREALBuildString(const void* bytes, int32_t length);
REALstring REALBuildStringWithEncoding(const void* bytes, int32_t length, uint32_t encoding);
void REALSetStringEncoding(REALstring s, uint32_t encoding);
REALstring REALConvertString(REALstring s, uint32_t encoding);

REALobject REALnewInstance(const char* className);
void REALSetPropValueString(REALobject o, const char* name, REALstring value);
void REALSetPropValueInteger(REALobject o, const char* name, int64_t value);
void REALRaiseException(REALobject exception);
bool REALLockObject(REALobject o);  // as REALLockString
void REALUnlockObject(REALobject o);
host_fn::MemoryBlockConstructor REALLoadMemoryBlockConstructor(REALobject block);
REALmemoryBlock REALNewMemoryBlockOriginal(int32_t size);
bool REALHasCallFunctionWithExceptionHandler();
REALobject REALCallFunctionWithExceptionHandler(void (*fn)(void*), void* arg);
void* REALMemoryBlockGetPtr(REALmemoryBlock block);
int64_t REALMemoryBlockGetSize(REALmemoryBlock block);
REALarray REALCreateArray(int32_t type, int64_t upperBound);
bool REALHasGetArrayUBound();
int64_t REALGetArrayUBound(REALarray array);
host_fn::StringArrayInsert REALInsertArrayValueString(REALarray array);

inline REALobject AsObject(REALmemoryBlock block) { return reinterpret_cast<REALobject>(block); }
inline REALobject AsObject(REALarray array) { return reinterpret_cast<REALobject>(array); }

}  // namespace qzt::internal
