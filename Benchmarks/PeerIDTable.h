#pragma once
// The live-object table of a peer written by hand: the kind of table the
// engine keeps for its own objects (a dense hash map with the engine's hash,
// empty key -1, deleted key -2 and the same growth), starting at the engine's
// size, so that both sides of a pair insert into the same kind of table.

#include <cstddef>
#include <cstdint>
#include <sparsehash/dense_hash_map>

#include "Runtime/BaseClasses/InstanceIDToObjectMap.h"
#include "Runtime/BaseClasses/Object.h"

template <class Value>
struct PeerIDTable : google::dense_hash_map<int32_t, Value, InstanceIDHash>
{
    PeerIDTable()
        : google::dense_hash_map<int32_t, Value, InstanceIDHash>(InstanceIDToObjectMap::kInitialBucketCount / 2 - 1)
    {
        this->set_empty_key(-1);
        this->set_deleted_key(-2);
    }

    // The engine's table holds every live object of the program, the other
    // benchmarks' objects among them: stand-in entries (odd ids, which the
    // peers' own objects never take) fill this one to as many, so that both
    // sides insert into a table of the same fill whatever ran before.
    void MatchObjectTableFill()
    {
        const size_t live = Object::FindAllDerivedObjects(ClassID(Object), nullptr, false);
        while (this->size() < live)
            this->insert(std::make_pair(int32_t(2 * m_StandIns++ + 1), Value()));
        while (this->size() > live && m_StandIns > 0)
            this->erase(int32_t(2 * --m_StandIns + 1));
    }

private:
    int32_t m_StandIns = 0;
};
