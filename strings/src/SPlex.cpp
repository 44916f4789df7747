/*
 * Allocates blocks of raw element storage, each linked in front of the chain at head, and frees a
 * chain from a given block on without running element destructors.
 */
#include "strings/SPlex.h"

#include "strings/SString.h"

namespace ORIEL {

SPlex* SPlex::Create(SPlex*& head, size_t count, size_t elementSize) {
  const uint64_t bytes = static_cast<uint64_t>(count) * elementSize;
  // Dividing back catches a product that wrapped; a refusal leaves head unchanged.
  if (count == 0 || elementSize == 0 || bytes / elementSize != count || bytes >= 0xFFFFFFF8u) return nullptr;
  auto* block = static_cast<SPlex*>(SMemMalloc(sizeof(SPlex) + static_cast<size_t>(bytes)));
  if (!block) return nullptr;
  block->pNext = head;
  head = block;
  return block;
}

void SPlex::FreeDataChain() {
  SPlex* block = this;
  while (block) {
    // The link lies inside the block about to be freed.
    SPlex* next = block->pNext;
    SMemFree(block);
    block = next;
  }
}

}  // namespace ORIEL
