#pragma once
// The physics library's memory: everything it allocates goes through the C
// run-time heap by way of this one allocator, which lives for the whole run.

#include "platform/PhysicsSdk.h"

namespace zv {

class NvxAllocator : public NxUserAllocator {
public:
    void* mallocDEBUG(std::size_t size, const char* fileName, int line, const char* className,
                      int memoryType) override;
    void* mallocDEBUG(std::size_t size, const char* fileName, int line) override;
    void* malloc(std::size_t size, int memoryType) override;
    void* malloc(std::size_t size) override;
    void* realloc(void* memory, std::size_t size) override;
    void free(void* memory) override;
    void checkDEBUG() override {}
};

extern NvxAllocator nvxAllocator;

} // namespace zv
