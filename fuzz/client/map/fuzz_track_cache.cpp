// Track cache files of either kind, whatever their bytes.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "client/map/track_cache.h"

// Each input replaces one file in a temporary folder made on the first call, and LoadTrack reads
// it back through a cache and point pool that outlive the call.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string dir = [] {
        char tmpl[] = "/tmp/fuzz_track_cache_XXXXXX";
        return std::string(mkdtemp(tmpl));
    }();
    static CFileGPS& cache = *[] {
        auto* c = new CFileGPS;  // lives as long as the process
        c->InitPath(dir + "/", "srv", "user");
        return c;
    }();
    static CObjPool<_VehicleTrack_S> pool(1024, 1 << 20);
    {
        // The inner block closes the stream, so the bytes are on file before LoadTrack opens it.
        std::ofstream f(cache.Folder() + "f.gps", std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    std::vector<_VehicleTrack_S*> points;
    fleetbase::VehicleId id;
    std::string text;
    track::Rules rules;
    cache.LoadTrack("f.gps", points, id, text, pool, rules);
    // The pool outlives this input, so unreturned points would pile up in it.
    for (auto* p : points) pool.Free(p);
    return 0;
}
