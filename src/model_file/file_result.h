// The outcome of every model file and skin table operation. Each function that returns one is
// [[nodiscard]]: a caller that goes on whatever happened says so at the call.
#pragma once

namespace pathmend {

enum class FileResult {
    ok,          // done; also for reads that found fewer bytes than asked for
    badCall,     // not open (or already open), or an argument out of range
    notFound,    // no way of opening the path succeeded
    ioError,     // a seek, write, flush or close failed
    outOfMemory, // the skin table's storage cannot be obtained
    inUse,       // another run holds the file's lock
};

} // namespace pathmend
