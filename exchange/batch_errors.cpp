// The error screen of a run without a screen: the first error is kept and
// reported by the command that meets it.
#include <cstdio>

#include "exchange/formats.h"
#include "runtime/errors.h"

namespace {

uint16_t g_first_error = 0;
std::string g_first_context;

void KeepFirstError() {
  if (g_first_error != 0 || ErrorNumber == 0) return;
  g_first_error = ErrorNumber;
  g_first_context = ContextText;
}

}  // namespace

void StartBatchErrors() {
  g_first_error = 0;
  g_first_context.clear();
  ErrorScreenHook = KeepFirstError;
  ErrorScreenOn = true;
}

bool EngineFailed(const std::string& what) {
  uint16_t number = g_first_error != 0 ? g_first_error : ErrorNumber;
  if (number == 0) return false;
  const std::string& context = g_first_error != 0 ? g_first_context : ContextText;
  std::fprintf(stderr, "paginor: %s: error %u: %s%s%s\n", what.c_str(), number, ErrorText(number).c_str(),
               context.empty() ? "" : " - ", context.c_str());
  return true;
}

void ClearBatchErrors() {
  g_first_error = 0;
  g_first_context.clear();
  ErrorNumber = 0;
}
