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
}  // namespace TransferTraits
