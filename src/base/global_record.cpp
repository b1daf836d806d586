/*
 * Backs the record templates with zero-filled heap storage that throws rather than returning null,
 * and with the abort that stops a program reaching a record that does not exist.
 */
#include "base/global_record.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace kelvora {

void GlobalRecordMissing(const char* name) {
    std::fprintf(stderr,
                 "[globals] %s used while it does not exist (before it was built or after it was "
                 "destroyed)\n",
                 name);
    std::abort();
}

void* TakeZeroedRecordStorage(std::size_t count, std::size_t size) {
    void* storage = std::calloc(count, size);
    if (storage == nullptr) throw std::bad_alloc();
    return storage;
}

}  // namespace kelvora
