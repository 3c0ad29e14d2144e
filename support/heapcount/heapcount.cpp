#include "heapcount.h"

#include <cstdlib>
#include <new>

// The replacements below pair malloc with free by design; GCC sees the inlined standard
// containers' new/delete and mistakes that for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
HeapRecorder* active = nullptr;
bool busy = false; // set while the recorder's own map allocates
} // namespace

HeapRecorder::HeapRecorder() { active = this; }
HeapRecorder::~HeapRecorder() { active = nullptr; }
void HeapRecorder::pause() { active = nullptr; }
void HeapRecorder::resume() { active = this; }

void HeapRecorder::noteAllocation(void* p)
{
    ++allocationCount;
    const auto [it, added] = blockMap.emplace(p, 0);
    if (!added)
        reused.insert(p);
}

void HeapRecorder::noteRelease(void* p)
{
    const auto it = blockMap.find(p);
    if (it == blockMap.end())
        ++foreignCount;
    else if (!reused.count(p))
        ++it->second;
}

void* operator new(std::size_t size)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    if (active != nullptr && !busy) {
        busy = true;
        active->noteAllocation(p);
        busy = false;
    }
    return p;
}

void operator delete(void* p) noexcept
{
    if (p != nullptr && active != nullptr && !busy) {
        busy = true;
        active->noteRelease(p);
        busy = false;
    }
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
