// A seam of the test build for memory that runs short. While a ceiling
// lives, every single allocation through operator new of at least its size
// fails with std::bad_alloc. A ceiling above what the simulated game ever
// asks for at once refuses only the plugin's big blocks (a whole INI file).
// Only a program built with allocation_ceiling.cpp has it: that file
// replaces the global operator new and delete.
#pragma once

#include <cstddef>

namespace vantory::test {

class AllocationCeiling {
public:
    explicit AllocationCeiling(std::size_t bytes);
    ~AllocationCeiling();
    AllocationCeiling(const AllocationCeiling&) = delete;
    AllocationCeiling& operator=(const AllocationCeiling&) = delete;

    // How many allocations were refused while this ceiling stood.
    std::size_t refused() const;

private:
    std::size_t previous_;
    std::size_t refusedBefore_;
};

}  // namespace vantory::test
