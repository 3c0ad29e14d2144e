// Counts this binary's heap traffic while a HeapRecorder is alive, so a test can see what a
// piece of code allocates and releases.
#pragma once

#include <cstddef>
#include <map>
#include <set>

class HeapRecorder {
public:
    HeapRecorder();
    ~HeapRecorder();
    HeapRecorder(const HeapRecorder&) = delete;
    HeapRecorder& operator=(const HeapRecorder&) = delete;

    void pause();
    void resume();

    int allocations() const { return allocationCount; }
    // Releases of blocks that were not allocated while recording.
    int foreignReleases() const { return foreignCount; }
    // Each block allocated while recording, with the number of times it was released before
    // its address was handed out again.
    const std::map<void*, int>& blocks() const { return blockMap; }

    void noteAllocation(void* p);
    void noteRelease(void* p);

private:
    std::map<void*, int> blockMap;
    std::set<void*> reused; // released blocks whose address was allocated anew
    int allocationCount = 0;
    int foreignCount = 0;
};
