// Host exceptions: an object of the named class with "Message" and
// "ErrorNumber" set, raised through "RuntimeRaiseException".
#include "plugin/errors.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <typeinfo>

#include "plugin/glue.h"
#include "plugin/host_strings.h"

namespace qzt::internal {

// Builds the message as a UTF-8 host string, instantiates the class, sets "Message" and an
// "ErrorNumber" of 0, raises it, then releases this function's references to the object and the
// string.
void RaiseException(const char* className, const char* message) {
  REALstring text = nullptr;
  try {  // a message that cannot be built leaves the exception without one
    if (message) text = REALBuildUnicodeString(message, static_cast<int64_t>(std::strlen(message)), enc::kUTF8);
  } catch (...) {
  }
  REALobject exception = REALnewInstance(className);
  // When neither class can be instantiated, nothing is raised and only the string is released.
  if (!exception) exception = REALnewInstance("RuntimeException");
  if (exception) {
    REALSetPropValueString(exception, "Message", text);
    REALSetPropValueInteger(exception, "ErrorNumber", 0);
    REALRaiseException(exception);
    REALUnlockObject(exception);
  }
  if (text) REALUnlockString(text);
}

void RaiseOutOfMemory() { RaiseException("OutOfMemoryException", "Failed to allocate memory."); }

void RaiseOutOfMemoryBytes(int64_t bytes) {
  char message[100] = {};
  // The longest int64_t takes 20 characters, so the message always fits in 100 bytes.
  std::snprintf(message, sizeof message, "Failed to allocate %" PRId64 " bytes of memory.", bytes);
  RaiseException("OutOfMemoryException", message);
}

// Must run inside a catch block: "throw;" rethrows the exception in flight, and with none it calls
// std::terminate.
void RaiseForCurrentException() noexcept {
  try {
    throw;
  } catch (const SizedOutOfMemory& e) {
    RaiseOutOfMemoryBytes(e.bytes());
  } catch (const std::bad_alloc&) {
    RaiseOutOfMemory();
  } catch (const std::range_error& e) {
    RaiseException("OutOfBoundsException", e.what());
  } catch (const std::out_of_range& e) {
    RaiseException("OutOfBoundsException", e.what());
  } catch (const std::overflow_error& e) {
    RaiseException("OutOfBoundsException", e.what());
  } catch (const std::underflow_error& e) {
    RaiseException("OutOfBoundsException", e.what());
  } catch (const std::logic_error& e) {
    RaiseException("RuntimeException", e.what());
  } catch (const std::runtime_error& e) {
    RaiseException("RuntimeException", e.what());
  } catch (const std::bad_cast& e) {
    RaiseException("IllegalCastException", e.what());
  } catch (const std::exception& e) {
    RaiseException("RuntimeException", e.what());
  } catch (...) {
    RaiseException("RuntimeException", "Sorry, but there was an unnamed C++ Exception.");
  }
}

}  // namespace qzt::internal
