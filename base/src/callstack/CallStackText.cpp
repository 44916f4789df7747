// Formats call stacks as text, one line per frame.
#include "base/CallStack.h"

#include <execinfo.h>

#include <map>
#include <sstream>

#include "ModuleSymbols.h"
#include "SourceLines.h"

// With this format a frame reads "src/x.cpp(42) : libfoo.so at ns::run()" and ends in a newline;
// FormatFrame adds the "()" after the symbol itself.
const char* CSym_Engine::GetDefaultFormat() { return "%f(%l) : %m at %s\n"; }

namespace {

// A return address points after the call, possibly past the end of a
// function that never returns; the call itself lies one byte back.
const char* LookupAddressOf(void* address, bool isReturnAddress) {
  return static_cast<const char*>(address) - (isReturnAddress ? 1 : 0);
}

CSym_Engine::FrameInfo FromSymbol(const callstack::ModuleSymbol& found, bool isReturnAddress) {
  CSym_Engine::FrameInfo info;
  if (!found.modulePath.empty()) {
    // Just the file name is kept, so "/usr/lib/libfoo.so" is reported as "libfoo.so".
    size_t slash = found.modulePath.find_last_of('/');
    info.module = slash == std::string::npos ? found.modulePath : found.modulePath.substr(slash + 1);
  }
  if (!found.symbol.empty()) {
    info.symbol = callstack::ReadableName(found.symbol);
    // Gives back the byte that LookupAddressOf took off. A return address 0x1010 in a function
    // starting at 0x1000 is looked up as 0x100f, which gives offset 15, and is reported as 16.
    info.symbolDisplacement = found.offset + (isReturnAddress ? 1 : 0);
  }
  return info;
}

}  // namespace

CSym_Engine::FrameInfo CSym_Engine::Describe(void* address, bool isReturnAddress) {
  return FromSymbol(callstack::LookupAddress(LookupAddressOf(address, isReturnAddress)), isReturnAddress);
}

// Works in two passes. The first names module and symbol for each frame; the second groups the
// frames by module, so that LookupSourceLines, which starts a process per call, runs once per
// module and not once per frame.
std::vector<CSym_Engine::FrameInfo> CSym_Engine::DescribeFrames(void* const* addresses, int count,
                                                                bool firstIsFaulting) {
  std::vector<FrameInfo> frames;
  std::map<std::string, std::vector<size_t>> byModule;
  std::vector<uintptr_t> linkAddresses;
  for (int i = 0; i < count; ++i) {
    // A faulting frame 0 holds the address of the instruction itself, so it must not be moved back
    // a byte.
    bool isReturn = !(i == 0 && firstIsFaulting);
    callstack::ModuleSymbol found = callstack::LookupAddress(LookupAddressOf(addresses[i], isReturn));
    frames.push_back(FromSymbol(found, isReturn));
    // Pushed for frames without a module too, so that one index serves both frames and
    // linkAddresses.
    linkAddresses.push_back(found.linkAddress);
    if (!found.modulePath.empty()) byModule[found.modulePath].push_back(frames.size() - 1);
  }
  for (const auto& [module, indexes] : byModule) {
    std::vector<uintptr_t> wanted;
    for (size_t i : indexes) wanted.push_back(linkAddresses[i]);
    std::vector<callstack::SourceLine> lines = callstack::LookupSourceLines(module, wanted);
    // Line k answers the k-th address asked for, and indexes[k] leads back to the frame it belongs
    // to.
    for (size_t k = 0; k < indexes.size() && k < lines.size(); ++k) {
      frames[indexes[k]].file = lines[k].file;
      frames[indexes[k]].line = lines[k].line;
    }
  }
  return frames;
}

void CSym_Engine::FormatFrame(std::ostream& out, const FrameInfo& info, const char* format) {
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      out << *p;
      continue;
    }
    // Reading p[1] is within the string: at worst it is the terminator, handled below.
    char directive = p[1];
    switch (directive) {
      case 'f':
        out << (info.file.empty() ? std::string(" ") : info.file);
        ++p;
        break;
      case 'l':
        // "%ld" is a directive of its own, so "%l" cannot be followed by a literal d. Here p moves
        // by 2 and the loop by 1, which passes all three characters.
        if (p[2] == 'd') {
          out << info.lineDisplacement;
          p += 2;
        } else {
          out << info.line;
          ++p;
        }
        break;
      case 'm':
        out << (info.module.empty() ? std::string("?.?") : info.module);
        ++p;
        break;
      case 's':
        if (p[2] == 'd') {
          out << info.symbolDisplacement;
          p += 2;
        } else {
          out << (info.symbol.empty() ? std::string("?") : info.symbol) << "()";
          ++p;
        }
        break;
      case '%':
        out << '%';
        ++p;
        break;
      // A lone '%' at the end leaves p where it is; the loop's own step then lands on the
      // terminator instead of beyond it.
      case '\0': out << '%'; break;
      default:
        out << '%' << directive;
        ++p;
        break;
    }
  }
}

// Treats address 0 as the faulting instruction and the others as return addresses. A negative
// frameLimit means no limit; 0 writes no frames and still succeeds if the stream is good.
bool CSym_Engine::WriteStack(std::ostream& out, void* const* addresses, int count, int frameLimit, const char* format) {
  if (!format || !addresses || count <= 0) return false;
  // The caller's stream may have been left in hexadecimal, which would garble the line numbers.
  out << std::dec;
  if (frameLimit >= 0 && frameLimit < count) count = frameLimit;
  for (const FrameInfo& frame : DescribeFrames(addresses, count, true)) {
    FormatFrame(out, frame, format);
    if (!out) return false;
  }
  return !!out;
}

CRuntimeStack::CRuntimeStack(void* const* addresses, int count, int frameLimit) {
  std::ostringstream text;
  if (CSym_Engine::WriteStack(text, addresses, count, frameLimit, CSym_Engine::GetDefaultFormat())) m_text = text.str();
}

// Must stay out of line: the code below drops frame 0 as capture's own, and inlining would make it
// drop the caller instead.
__attribute__((noinline)) void CRuntimeStack::capture(int frameLimit) {
  void* frames[128];
  int n = backtrace(frames, 128);
  std::ostringstream text;
  m_text.clear();
  // Frame 0 is capture itself; every frame from the caller on is a return
  // address.
  int count = n - 1;
  if (frameLimit >= 0 && frameLimit < count) count = frameLimit;
  if (count > 0)
    for (const auto& frame : CSym_Engine::DescribeFrames(frames + 1, count, false))
      CSym_Engine::FormatFrame(text, frame, CSym_Engine::GetDefaultFormat());
  m_text = text.str();
}

void CRuntimeStack::write(std::ostream& out) const { out << m_text << std::endl; }

std::ostream& operator<<(std::ostream& out, const CRuntimeStack& stack) {
  stack.write(out);
  return out;
}
