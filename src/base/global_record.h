// A global record whose lifetime the program controls. The library that owns
// the record's type declares it under its global name; the program's
// global-records object builds it at the start of main, before any
// configuration is read or any thread starts, and destroys it at the end of
// main, after every worker thread has been stopped and joined. So no record
// depends on the order in which libraries are initialised, and none is freed
// while a thread can still reach it.
//
//   // online/rec_sound.h                  // online/rec_sound.cpp
//   extern GlobalRecord<RecSound> recsound; GlobalRecord<RecSound> recsound{"recsound"};
//   recsound->runFlag = 1;                  // a single record is reached with ->
//   recsounds[3].instanceNo;                // an array of records is indexed as usual
//
// A record is value-initialised when built (fixed arrays zero-filled, members
// with initialisers at their defaults) and lives on the heap, never on a stack.
// Reaching a record before it is built or after it is destroyed ends the
// program with a diagnostic instead of touching freed memory.
#pragma once

#include <cstddef>

namespace kelvora {

// Prints "[globals] <name> used while it does not exist" on standard error and aborts.
[[noreturn]] void GlobalRecordMissing(const char* name);

template <class T>
class GlobalRecord {
  public:
    constexpr explicit GlobalRecord(const char* name) : name_(name) {}
    GlobalRecord(const GlobalRecord&) = delete;
    GlobalRecord& operator=(const GlobalRecord&) = delete;

    // Builds the record (once; a second call changes nothing).
    void Construct() {
        if (object_ == nullptr) object_ = new T();
    }
    // Destroys the record; reaching it afterwards is a fault.
    void Destroy() {
        delete object_;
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
        if (objects_ == nullptr) objects_ = new T[N]();
    }
    void Destroy() {
        delete[] objects_;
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
