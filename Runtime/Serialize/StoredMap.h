#pragma once

#include <memory>
#include <vector>

namespace TransferTraits
{
// Pairs stored under the type name "map", kept in the stored order: reading
// does not sort them.
template <class Pair, class Allocator = std::allocator<Pair>>
class StoredMap : public std::vector<Pair, Allocator>
{
};

// Values stored under the type name "set", kept in the stored order.
template <class T, class Allocator = std::allocator<T>>
class StoredSet : public std::vector<T, Allocator>
{
};
}  // namespace TransferTraits
