/*
 * Copies status objects through AssignTo. The base status copies only its update time into any
 * status object, and a fixed-size status also copies its raw bytes, but only into an object of
 * exactly its own class.
 */
#include "protocol/RtuStatus.h"

#include <typeinfo>

namespace brellis {

void TRtuStatus::AssignTo(TPersistent& dest) const {
    if (auto* that = dynamic_cast<TRtuStatus*>(&dest)) {
        that->updated_ = updated_;
        return;
    }
    TPersistent::AssignTo(dest);
}

template <int N> void TStatusOf<N>::Clear() {
    TRtuStatus::Clear();
    bytes_.fill(0);
}

template <int N> bool TStatusOf<N>::LoadBytes(const Bytes& bytes) {
    if (bytes.size() != static_cast<std::size_t>(N))
        return false;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes_[i] = ByteAt(bytes, i);
    return true;
}

template <int N> void TStatusOf<N>::AssignTo(TPersistent& dest) const {
    TRtuStatus::AssignTo(dest);
    // typeid compares the dynamic types, so the static_cast never treats a TStatusOf<2> as a
    // TStatusOf<4>. A destination of a different class keeps its own bytes.
    if (typeid(dest) == typeid(*this))
        static_cast<TStatusOf&>(dest).bytes_ = bytes_;
}

template class TStatusOf<2>;
template class TStatusOf<4>;

} // namespace brellis
