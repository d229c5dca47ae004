/*
 * Turns particle systems into stored bytes and back for tests, and finds single values inside
 * those bytes. A type tree generated once from a throwaway system describes the layout; StoredWalk
 * follows it through the bytes and hands each leaf's offset to a callback. Byte swapping and path
 * lookup are both such callbacks, so they agree on the layout by construction. The tree must
 * describe the bytes passed with it, since the walk takes sizes and alignment from the tree.
 */
#include "Runtime/ParticleSystem/Tests/ParticleSystemTestSupport.h"

#include <algorithm>
#include <cstring>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TransferOptions.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

std::vector<uint8_t> WriteParticleSystem(ParticleSystem& system)
{
    return SerializeWriteWith(0, [&](StreamWriteTransfer& transfer) { system.VirtualTransferStreamWrite(transfer); });
}

// Built on the first call and kept for the whole run, so the returned reference and iterators into
// it stay usable. The system made here serves just to generate the tree and is destroyed at once.
const TypeTree& ParticleSystemTree()
{
    static TypeTree tree;
    static bool made = false;
    if (!made)
    {
        EnsureEngineClassesInitialized();
        Object* system = Object::Produce(ClassID(ParticleSystem), 0, kMemBaseObject, kCreateObjectDefault);
        GenerateTypeTree(*system, tree, 0);
        DestroySingleObject(system);
        made = true;
    }
    return tree;
}

// Each kind follows the same order: Init on the byte source, transfer, End. The source is declared
// outside the switch so that it outlives the reader using it. Only the transfer runs; no
// after-load step is called here.
void ReadParticleSystem(ParticleSystem& system, const std::vector<uint8_t>& bytes, ParticleReadKind kind)
{
    SerializeTestBytes source(bytes, 64);
    switch (kind)
    {
        case ParticleReadKind::Stream:
        {
            StreamReadTransfer transfer(0, kMemTempAlloc);
            transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
            system.VirtualTransferStreamRead(transfer);
            transfer.GetCachedReader().End();
            break;
        }
        case ParticleReadKind::Swapped:
        {
            SwappedReadTransfer transfer(TransferOption::SwapBytes, kMemTempAlloc);
            transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
            system.VirtualTransferSwappedRead(transfer);
            transfer.GetCachedReader().End();
            break;
        }
        case ParticleReadKind::Safe:
        {
            SafeReadTransfer transfer(ParticleSystemTree().Root(), 0, bytes.size(), 0, kMemTempAlloc);
            transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
            system.VirtualTransferSafeRead(transfer);
            transfer.GetCachedReader().End();
            break;
        }
    }
}

namespace
{
struct StoredWalk
{
    const std::vector<uint8_t>& bytes;
    const std::function<void(TypeTreeIterator, size_t, int)>& leaf;
    bool swapped;
    size_t offset = 0;

    // Copies without advancing the offset, so the caller can still report where the value began.
    // Returns false, with nothing copied, when fewer than size bytes remain.
    bool Read(size_t size, void* out)
    {
        if (offset + size > bytes.size())
            return false;
        std::memcpy(out, bytes.data() + offset, size);
        if (swapped)
            std::reverse((uint8_t*)out, (uint8_t*)out + size);
        return true;
    }

    bool Node(TypeTreeIterator node)
    {
        const TypeTreeNode& data = node.GetNode();
        if (data.m_IsArray)
        {
            // An array node has two children: the count and one element node, which is walked
            // count times. A count of 3 at offset 8 with plain 4-byte elements reports leaves at
            // 8, 12, 16 and 20 and ends at 24. A zero or negative count walks no element.
            TypeTreeIterator sizeNode = node.FirstChild();
            TypeTreeIterator element = sizeNode.NextSibling();
            int32_t count = 0;
            if (!Read(4, &count))
                return false;
            leaf(sizeNode, offset, 4);
            offset += 4;
            for (int32_t i = 0; i < count; i++)
                if (!Node(element))
                    return false;
        }
        else if (node.FirstChild().IsNull())
        {
            if (offset + (size_t)data.m_ByteSize > bytes.size())
                return false;
            leaf(node, offset, data.m_ByteSize);
            offset += (size_t)data.m_ByteSize;
        }
        else
        {
            for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
                if (!Node(child))
                    return false;
        }
        // Padding follows the node's whole content and rounds up to a multiple of 4: 5 becomes 8,
        // while 8 stays.
        if ((data.m_MetaFlag & MetaFlag::AlignAfter) != 0)
            offset = (offset + 3) & ~(size_t)3;
        return true;
    }
};

// Climbs to the root, whose own name is left out. Dropping "Array" and "data" gives all elements
// of an array the same path, so m_Curve/Array/data/value becomes m_Curve/value and an index has to
// tell them apart.
std::string PathOf(TypeTreeIterator node)
{
    std::string path;
    for (; !node.Parent().IsNull(); node = node.Parent())
    {
        const std::string name = node.GetFieldName();
        if (name == "Array" || name == "data")
            continue;
        path = path.empty() ? name : name + "/" + path;
    }
    return path;
}
}  // namespace

bool WalkParticleSystemValues(const TypeTree& tree, const std::vector<uint8_t>& bytes,
                              const std::function<void(TypeTreeIterator, size_t, int)>& leaf)
{
    StoredWalk walk{bytes, leaf, false};
    return walk.Node(tree.Root());
}

std::vector<uint8_t> SwapParticleSystemBytes(const TypeTree& tree, const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> out = bytes;
    // Works on the copy while the walk reads the untouched input. One-byte leaves, such as
    // characters, come out unchanged.
    auto swap = [&](TypeTreeIterator, size_t offset, int size)
    { std::reverse(out.begin() + (long)offset, out.begin() + (long)offset + size); };
    // The array counts are read in the source's order, before they are swapped.
    StoredWalk walk{bytes, swap, false};
    walk.Node(tree.Root());
    return out;
}

size_t FindParticleSystemOffset(const TypeTree& tree, const std::vector<uint8_t>& bytes, const std::string& path, int n)
{
    size_t found = (size_t)-1;
    int seen = 0;
    WalkParticleSystemValues(tree, bytes,
                             [&](TypeTreeIterator node, size_t offset, int)
                             {
                                 // seen counts matching paths alone, because && stops before the
                                 // increment otherwise. With n = 1 the first match compares 0 and
                                 // the second compares 1 and is taken. With no match the result
                                 // stays (size_t)-1.
                                 if (found == (size_t)-1 && PathOf(node) == path && seen++ == n)
                                     found = offset;
                             });
    return found;
}
