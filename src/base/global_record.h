// A global record whose lifetime the program controls. The library that owns
// the record's type declares it under its global name; the program's
// global-records object builds it at the start of main, before any
// configuration is read or any thread starts, and destroys it at the end of
// main, after every worker thread has been stopped and joined. So no record
// depends on the order in which libraries are initialised, and none is freed
// while a thread can still reach it.
//
//   // online/engine/rec_sound.h                  // online/engine/rec_sound.cpp
//   extern GlobalRecord<RecSound> recsound; GlobalRecord<RecSound> recsound{"recsound"};
//   recsound->runFlag = 1;                  // a single record is reached with ->
//   recsounds[3].instanceNo;                // an array of records is indexed as usual
//
// A record starts zero-filled (fixed arrays all 0, members with initialisers
// at their defaults, the state value-initialisation gives) and lives on the
// heap, never on a stack. Reaching a record before it is built or after it is
// destroyed ends the program with a diagnostic instead of touching freed memory.
//
// Several records are megabytes of fixed arrays (spectra, histories, buffers)
// that a session which never records, never runs an array and never suppresses
// noise does not use. Their storage is therefore taken zero-filled from the
// allocator (calloc: a block this large is mapped fresh, so its pages read 0
// without being written) and the record is built on it by its default
// constructor, which sets the members with initialisers and leaves the zero
// bytes of the others as they are. A page takes physical memory only when the
// record's code first writes it; writing zeros over the whole record, as
// value-initialisation does, would make all of it resident at start-up.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace kelvora {

// Prints "[globals] <name> used while it does not exist" on standard error and aborts.
[[noreturn]] void GlobalRecordMissing(const char* name);

// Storage for `count` records of `size` bytes each, zero on every byte and
// aligned for any fundamental type; given back with std::free. Throws
// std::bad_alloc when there is no memory.
void* TakeZeroedRecordStorage(std::size_t count, std::size_t size);

template <class T>
class GlobalRecord {
  public:
    constexpr explicit GlobalRecord(const char* name) : name_(name) {}
    GlobalRecord(const GlobalRecord&) = delete;
    GlobalRecord& operator=(const GlobalRecord&) = delete;

    // Builds the record (once; a second call changes nothing).
    void Construct() {
        static_assert(alignof(T) <= alignof(std::max_align_t));
        if (object_ == nullptr) object_ = ::new (TakeZeroedRecordStorage(1, sizeof(T))) T;
    }
    // Destroys the record; reaching it afterwards is a fault.
    void Destroy() {
        if (object_ == nullptr) return;
        object_->~T();
        std::free(object_);
        object_ = nullptr;
    }
    bool Exists() const { return object_ != nullptr; }
    const char* Name() const { return name_; }

    T* Get() const {
        if (object_ == nullptr) GlobalRecordMissing(name_);
        return object_;
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }

  private:
    T* object_ = nullptr;
    const char* name_;
};

// N records of one type, built in index order and destroyed in reverse.
template <class T, int N>
class GlobalRecordArray {
  public:
    constexpr explicit GlobalRecordArray(const char* name) : name_(name) {}
    GlobalRecordArray(const GlobalRecordArray&) = delete;
    GlobalRecordArray& operator=(const GlobalRecordArray&) = delete;

    void Construct() {
        static_assert(alignof(T) <= alignof(std::max_align_t));
        if (objects_ != nullptr) return;
        auto* storage = static_cast<T*>(TakeZeroedRecordStorage(N, sizeof(T)));
        for (int i = 0; i < N; ++i) ::new (storage + i) T;
        objects_ = storage;
    }
    void Destroy() {
        if (objects_ == nullptr) return;
        for (int i = N; i-- > 0;) objects_[i].~T();
        std::free(objects_);
        objects_ = nullptr;
    }
    bool Exists() const { return objects_ != nullptr; }
    const char* Name() const { return name_; }
    static constexpr int size() { return N; }

    T* Get() const {
        if (objects_ == nullptr) GlobalRecordMissing(name_);
        return objects_;
    }
    T& operator[](std::ptrdiff_t i) const { return Get()[i]; }
    T* begin() const { return Get(); }
    T* end() const { return Get() + N; }

  private:
    T* objects_ = nullptr;
    const char* name_;
};

}  // namespace kelvora
