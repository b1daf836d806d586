// The executable `kelvora`: builds the global records, then hands the command
// line to the application.
#include "app/global_records.h"
#include "app/kelvora_app.h"
#include "platform/sys/memory_pages.h"

int main(int argc, char** argv) {
    kelvora::sys::MapLargeBlocksApart();
    // Every global record, from before any configuration is read until every
    // worker thread has been stopped and joined at the end.
    kelvora::GlobalRecords records;
    return kelvora::RunKelvora(argc, argv);
}
