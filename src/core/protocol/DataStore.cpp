/*
 * Holds the process-wide store pointer, which SetDataStore swaps atomically and
 * TIDataObj::DataStore reads, and gives TPersistent its default copy, which fails unless a class
 * overrides AssignTo.
 */
#include "protocol/DataStore.h"

#include <atomic>

#include "util/Error.h"

namespace brellis {

namespace {

std::atomic<TIData*> gDataStore{nullptr};

} // namespace

void TPersistent::AssignTo(TPersistent& /*dest*/) const {
    Fail();
}

void TPersistent::DefineProperties(TFiler* /*filer*/) {}

void TPersistent::Assign(const TPersistent& source) {
    source.AssignTo(*this);
}

TIData* SetDataStore(TIData* store) {
    return gDataStore.exchange(store);
}

TIData& TIDataObj::DataStore() {
    TIData* store = gDataStore.load();
    // Also reached after SetDataStore(nullptr) has removed the store.
    if (store == nullptr)
        Fail("无法连接到数据库.");
    return *store;
}

} // namespace brellis
