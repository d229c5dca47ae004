/*
 * Turns packaged texture graphs into pixels on the CPU, in two stages. The linker half parses
 * packages into graphs, lets the caller add shuffled outputs, fix inputs and choose outputs, and
 * writes the result as one self-describing block. The engine half parses that block into flat
 * tables of inputs, graphs and outputs, takes input values and queued outputs, and renders in
 * proceduralKitHandleStart. Rendering goes row by row through Evaluator, then through optional mip
 * levels and 4-bit block encoding. The context's malloc callback has to be set before starting,
 * and finished buffers stay with the engine handle until they are taken, recomputed, flushed or
 * released.
 */
#include "Platform/ProceduralTextureKit/ProceduralTextureKit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

// Package layout (native byte order):
//   "VPKG", u32 version 1, u32 graph count, then per graph:
//   u16 name length + name, u32 input count, per input {u32 uid, u32 type,
//   u16 identifier length + identifier, f32 default[4]}, u32 node count, per
//   node {u32 kind, i32 ref[3], f32 param[8]}, u32 output count, per output
//   {u32 uid, u32 node}.
// Linked block: "VPKL", u32 total size, then the graphs as the engine needs
// them (see WriteLinked); the block carries its own size so that a holder
// that keeps only the bytes can build a handle again.

namespace
{
// Stored and computed floats reach integer slots through here: NaN counts as
// 0 and everything else is clamped first, so no conversion overflows.
int32_t ClampedInt(float value, float lowest, float highest)
{
    // Only NaN differs from itself. It has to be caught before the clamp, which would pass it
    // through to the cast. Callers must give bounds that themselves fit an int32.
    if (value != value)
        value = 0.0f;
    return (int32_t)std::clamp(value, lowest, highest);
}
}  // namespace

namespace
{
constexpr uint32_t kPackageVersion = 1;
// These limits are tested before a count drives a loop, so a corrupt count fails at once. The
// linked form allows twice as many nodes and outputs per graph, because shuffles are added after a
// package was parsed.
constexpr uint32_t kMaxGraphs = 64;
constexpr uint32_t kMaxInputs = 256;
constexpr uint32_t kMaxNodes = 1024;
constexpr uint32_t kMaxOutputs = 256;
constexpr uint32_t kMaxLinkedBytes = 64u << 20;
// Without a size input, a graph renders at 1 << 8 = 256 pixels a side.
constexpr int kDefaultSizeLog2 = 8;

// The constant values apply only while the constant flag is set; the default is kept beside them
// and written to the linked block either way.
struct Input
{
    uint32_t uid = 0;
    uint32_t type = 0;
    std::string identifier;
    float defaultValue[4] = {};
    bool constant = false;
    int constantValue[4] = {};
};

// What a reference means depends on the kind: blend, checker and shuffle nodes refer to earlier
// nodes, while the others refer to one of the graph's inputs, and -1 stands for none. Only
// shuffles fill the fourth reference and the extra words: extra[0] to extra[3] hold source
// channels and extra[4] tells whether the ranges in param apply.
struct Node
{
    uint32_t kind = 0;
    int32_t ref[4] = {-1, -1, -1, -1};
    float param[8] = {};
    uint32_t extra[5] = {};
};

// Outputs start out selected, so linking without any selection call includes them all. A nonzero
// mipmaps asks for the full chain down to 1x1; it is not a level count.
struct Output
{
    uint32_t uid = 0;
    uint32_t node = 0;
    uint32_t format = kProceduralKitOutputRGBA8;
    uint32_t mipmaps = 0;
    bool selected = true;
};

// References are positions in these vectors, so elements may be appended but not removed or
// reordered.
struct Graph
{
    std::string name;
    std::vector<Input> inputs;
    std::vector<Node> nodes;
    std::vector<Output> outputs;
};

bool IsScalarType(uint32_t type)
{
    // The types are tested as ranges, so the order of the enum values matters here. The image type
    // has to lie outside both ranges, since the validation treats it as a separate case.
    return type <= kProceduralKitInputInteger ||
           (type >= kProceduralKitInputInteger2 && type <= kProceduralKitInputInteger4);
}
bool IsIntegerType(uint32_t type)
{
    return type == kProceduralKitInputInteger ||
           (type >= kProceduralKitInputInteger2 && type <= kProceduralKitInputInteger4);
}

// A bounded little reader: every read checks what is left.
struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    bool ok = true;

    template <class T>
    T Get()
    {
        T value{};
        // pos does not pass size, so the subtraction cannot wrap. After one failed read, ok stays
        // false and later reads return zero, which lets callers read a group of fields and test ok
        // once at its end.
        if (!ok || size - pos < sizeof(T))
        {
            ok = false;
            return value;
        }
        // Fields follow strings of arbitrary length and so may sit at unaligned addresses; copying
        // the bytes avoids an unaligned load.
        memcpy(&value, data + pos, sizeof(T));
        pos += sizeof(T);
        return value;
    }
    std::string String()
    {
        uint16_t length = Get<uint16_t>();
        // An empty string counts as an error, so each name and identifier in a block has at least
        // one character.
        if (!ok || length == 0 || size - pos < length)
        {
            ok = false;
            return {};
        }
        std::string text((const char*)data + pos, length);
        pos += length;
        return text;
    }
};

bool ValidateNode(const Graph& graph, const Node& node, size_t index)
{
    // A child must come before its parent. That rules out cycles and is what lets Evaluator::Plan
    // work with two plain sweeps over the node list.
    auto childOk = [&](int32_t ref) { return ref >= 0 && (size_t)ref < index; };
    auto inputOk = [&](int32_t ref, bool image)
    {
        // A missing reference means that the node uses its own parameter instead. An image node
        // has no such fallback and needs a real input.
        if (ref == -1)
            return !image;
        if (ref < 0 || (size_t)ref >= graph.inputs.size())
            return false;
        return image ? graph.inputs[ref].type == kProceduralKitInputImage : IsScalarType(graph.inputs[ref].type);
    };
    for (float p : node.param)
    {
        if (!std::isfinite(p))
            return false;
    }
    switch (node.kind)
    {
        case kProceduralKitNodeConstant:
        case kProceduralKitNodeValueNoise:
            return inputOk(node.ref[0], false);
        case kProceduralKitNodeGradient:
            return true;
        case kProceduralKitNodeChecker:
        case kProceduralKitNodeBlend:
            return childOk(node.ref[0]) && childOk(node.ref[1]) && inputOk(node.ref[2], false);
        case kProceduralKitNodeImageInput:
            return inputOk(node.ref[0], true);
        // Shuffle nodes end up here too: a package may not contain them, and ParseLinked checks
        // them itself before it would call this function.
        default:
            return false;
    }
}

bool ParsePackage(const void* bytes, size_t size, std::vector<Graph>& graphs)
{
    // On failure the vector may already hold some parsed graphs, so callers must pass one they can
    // throw away.
    if (bytes == nullptr)
        return false;
    Reader r{(const uint8_t*)bytes, size};
    uint32_t magic = r.Get<uint32_t>();
    uint32_t version = r.Get<uint32_t>();
    uint32_t graphCount = r.Get<uint32_t>();
    if (!r.ok || memcmp(&magic, "VPKG", 4) != 0 || version != kPackageVersion || graphCount == 0 ||
        graphCount > kMaxGraphs)
        return false;
    for (uint32_t g = 0; g < graphCount; ++g)
    {
        Graph graph;
        graph.name = r.String();
        uint32_t inputCount = r.Get<uint32_t>();
        if (!r.ok || inputCount > kMaxInputs)
            return false;
        // UIDs must be nonzero and unique among one graph's inputs, and separately among its
        // outputs, for which the set is cleared below. Two graphs may still share a UID; that is
        // sorted out when the package is pushed.
        std::set<uint32_t> uids;
        for (uint32_t i = 0; i < inputCount; ++i)
        {
            Input input;
            input.uid = r.Get<uint32_t>();
            input.type = r.Get<uint32_t>();
            input.identifier = r.String();
            for (float& v : input.defaultValue)
                v = r.Get<float>();
            if (!r.ok || input.uid == 0 || !uids.insert(input.uid).second ||
                !(IsScalarType(input.type) || input.type == kProceduralKitInputImage))
                return false;
            for (float v : input.defaultValue)
            {
                if (!std::isfinite(v))
                    return false;
            }
            graph.inputs.push_back(std::move(input));
        }
        uint32_t nodeCount = r.Get<uint32_t>();
        if (!r.ok || nodeCount == 0 || nodeCount > kMaxNodes)
            return false;
        for (uint32_t n = 0; n < nodeCount; ++n)
        {
            Node node;
            node.kind = r.Get<uint32_t>();
            // A package stores three references per node; the fourth keeps its -1.
            for (int k = 0; k < 3; ++k)
                node.ref[k] = r.Get<int32_t>();
            for (float& p : node.param)
                p = r.Get<float>();
            // The index n limits child references to nodes that have already been read. The inputs
            // are complete by now, so input references can be checked against their types.
            if (!r.ok || !ValidateNode(graph, node, n))
                return false;
            graph.nodes.push_back(node);
        }
        uint32_t outputCount = r.Get<uint32_t>();
        if (!r.ok || outputCount == 0 || outputCount > kMaxOutputs)
            return false;
        uids.clear();
        for (uint32_t o = 0; o < outputCount; ++o)
        {
            Output output;
            output.uid = r.Get<uint32_t>();
            output.node = r.Get<uint32_t>();
            if (!r.ok || output.uid == 0 || !uids.insert(output.uid).second || output.node >= nodeCount)
                return false;
            graph.outputs.push_back(output);
        }
        graphs.push_back(std::move(graph));
    }
    // Bytes left over after the last graph make the package invalid.
    return r.pos == size;
}

uint32_t MaxOf(const std::set<uint32_t>& set)
{
    // The set is sorted, so its last element is the largest.
    return set.empty() ? 0 : *set.rbegin();
}
}  // namespace

struct ProceduralKitLinkerContext
{
    ProceduralKitLinkerUIDChangedCallback uidChanged = nullptr;
};

// The context is borrowed, not owned. Input and output UIDs are separate number spaces, so an
// input and an output may have the same UID. The linked bytes handed out by
// proceduralKitLinkerHandleLink live in this object and end with it or with the next link.
struct ProceduralKitLinkerHandle
{
    ProceduralKitLinkerContext* context = nullptr;
    std::vector<Graph> graphs;
    std::set<uint32_t> inputUIDs;
    std::set<uint32_t> outputUIDs;
    std::vector<uint8_t> linked;
};

unsigned proceduralKitLinkerContextInit(ProceduralKitLinkerContext** context, unsigned version, unsigned variant)
{
    if (context == nullptr || version != 0x10001 || variant != 19)
        return kProceduralKitErrorInvalidArgument;
    *context = new (std::nothrow) ProceduralKitLinkerContext();
    return *context ? kProceduralKitOK : kProceduralKitErrorOutOfMemory;
}

unsigned proceduralKitLinkerContextSetCallback(ProceduralKitLinkerContext* context, unsigned index, void* function)
{
    if (context == nullptr || index != kProceduralKitLinkerCallbackUIDChanged)
        return kProceduralKitErrorInvalidArgument;
    // A null function switches the notification off, since the pointer is tested before each call.
    context->uidChanged = (ProceduralKitLinkerUIDChangedCallback)function;
    return kProceduralKitOK;
}

unsigned proceduralKitLinkerHandleInit(ProceduralKitLinkerHandle** handle, ProceduralKitLinkerContext* context)
{
    if (handle == nullptr || context == nullptr)
        return kProceduralKitErrorInvalidArgument;
    *handle = new (std::nothrow) ProceduralKitLinkerHandle();
    if (*handle == nullptr)
        return kProceduralKitErrorOutOfMemory;
    (*handle)->context = context;
    return kProceduralKitOK;
}

unsigned proceduralKitLinkerHandlePushAssemblyMemory(ProceduralKitLinkerHandle* handle, const void* data, size_t size)
{
    if (handle == nullptr)
        return kProceduralKitErrorInvalidArgument;
    // Parsing into a local vector and checking the total first means that a refused package leaves
    // the handle as it was.
    std::vector<Graph> graphs;
    if (!ParsePackage(data, size, graphs))
        return kProceduralKitErrorInvalidPackage;
    if (handle->graphs.size() + graphs.size() > kMaxGraphs)
        return kProceduralKitErrorInvalidPackage;
    // A second copy of a package gets fresh UIDs; the caller learns each
    // through the UID callback so that it can find its inputs and outputs.
    auto claim = [handle](uint32_t& uid, std::set<uint32_t>& used, unsigned kind)
    {
        // A free UID is kept. With 5 and 9 in use, a second 5 becomes 10. If the same package goes
        // on to bring its own 10, that one is taken by then and becomes 11, so the caller has to
        // apply the reports in the order they arrive.
        if (used.insert(uid).second)
            return;
        uint32_t fresh = MaxOf(used) + 1;
        used.insert(fresh);
        if (handle->context->uidChanged)
            handle->context->uidChanged(kind, uid, fresh);
        uid = fresh;
    };
    for (Graph& graph : graphs)
    {
        // The kind passed to the callback is 1 for inputs and 0 for outputs.
        for (Input& input : graph.inputs)
            claim(input.uid, handle->inputUIDs, 1);
        for (Output& output : graph.outputs)
            claim(output.uid, handle->outputUIDs, 0);
        handle->graphs.push_back(std::move(graph));
    }
    return kProceduralKitOK;
}

namespace
{
Output* FindOutput(ProceduralKitLinkerHandle* handle, uint32_t uid, size_t* graphIndex)
{
    // The result points into a vector of outputs, so it must not be used after an output has been
    // added to that graph. The graph index is written only when the UID is found.
    for (size_t g = 0; g < handle->graphs.size(); ++g)
    {
        for (Output& output : handle->graphs[g].outputs)
        {
            if (output.uid == uid)
            {
                *graphIndex = g;
                return &output;
            }
        }
    }
    return nullptr;
}
}  // namespace

unsigned proceduralKitLinkerHandleCreateShuffledOutput(ProceduralKitLinkerHandle* handle, unsigned* newUID,
                                                       unsigned format, unsigned mipmaps, unsigned channelValue,
                                                       const ProceduralKitChannelBlock* block)
{
    if (handle == nullptr || newUID == nullptr || block == nullptr || channelValue != 2 ||
        (format != kProceduralKitOutputRGBA8 && format != kProceduralKitOutputPVRTC4))
        return kProceduralKitErrorInvalidArgument;
    // The node is built up locally, and the graph is touched only after all four channels have
    // been accepted, so an error leaves the handle unchanged.
    Node shuffle;
    shuffle.kind = kProceduralKitNodeShuffle;
    size_t graphIndex = SIZE_MAX;
    for (int c = 0; c < 4; ++c)
    {
        const ProceduralKitChannelEntry& entry = block->channels[c];
        size_t g = 0;
        Output* source = FindOutput(handle, entry.sourceOutputUID, &g);
        if (source == nullptr)
            return kProceduralKitErrorNotFound;
        // Channels of one shuffle come from one graph: sizes are per graph.
        if (graphIndex != SIZE_MAX && g != graphIndex)
            return kProceduralKitErrorInvalidArgument;
        if (entry.sourceChannel > 3 || !std::isfinite(entry.rangeStart) || !std::isfinite(entry.rangeEnd))
            return kProceduralKitErrorInvalidArgument;
        graphIndex = g;
        // The reference goes to the node behind the source output. The shuffle is appended at the
        // end of the node list, so its children come before it as required.
        shuffle.ref[c] = (int32_t)source->node;
        shuffle.extra[c] = entry.sourceChannel;
        shuffle.param[c * 2] = entry.rangeStart;
        shuffle.param[c * 2 + 1] = entry.rangeEnd;
    }
    shuffle.extra[4] = block->useRanges != 0;
    Graph& graph = handle->graphs[graphIndex];
    // The doubled limits are the ones ParseLinked accepts, so a graph that passes here can be
    // loaded again.
    if (graph.nodes.size() >= kMaxNodes * 2 || graph.outputs.size() >= kMaxOutputs * 2)
        return kProceduralKitErrorOutOfMemory;
    graph.nodes.push_back(shuffle);
    Output output;
    // One above the largest UID in use: with 3 and 12 taken, the shuffle becomes 13.
    output.uid = MaxOf(handle->outputUIDs) + 1;
    output.node = (uint32_t)graph.nodes.size() - 1;
    output.format = format;
    output.mipmaps = mipmaps;
    handle->outputUIDs.insert(output.uid);
    graph.outputs.push_back(output);
    *newUID = output.uid;
    return kProceduralKitOK;
}

unsigned proceduralKitLinkerHandleSetInputConstant(ProceduralKitLinkerHandle* handle, unsigned inputUID,
                                                   const int values[4])
{
    if (handle == nullptr || values == nullptr)
        return kProceduralKitErrorInvalidArgument;
    for (Graph& graph : handle->graphs)
    {
        for (Input& input : graph.inputs)
        {
            if (input.uid != inputUID)
                continue;
            if (input.type == kProceduralKitInputImage)
                return kProceduralKitErrorTypeMismatch;
            // A constant input is no longer listed by the engine. The values are integers even for
            // a float input, and they are converted when the linked block is parsed.
            input.constant = true;
            memcpy(input.constantValue, values, sizeof(input.constantValue));
            return kProceduralKitOK;
        }
    }
    return kProceduralKitErrorNotFound;
}

unsigned proceduralKitLinkerHandleSelectOutputs(ProceduralKitLinkerHandle* handle, unsigned mode, unsigned uid)
{
    if (handle == nullptr)
        return kProceduralKitErrorInvalidArgument;
    // Outputs start selected, so a caller who wants only a few clears them all this way first and
    // then selects one by one.
    if (mode == kProceduralKitSelectNone && uid == 0)
    {
        for (Graph& graph : handle->graphs)
        {
            for (Output& output : graph.outputs)
                output.selected = false;
        }
        return kProceduralKitOK;
    }
    if (mode != kProceduralKitSelectOne)
        return kProceduralKitErrorInvalidArgument;
    size_t g = 0;
    Output* output = FindOutput(handle, uid, &g);
    if (output == nullptr)
        return kProceduralKitErrorNotFound;
    output->selected = true;
    // Shuffles made from a selected output come with it: callers select
    // the outputs they shuffled and compute the shuffled ones.
    for (Output& other : handle->graphs[g].outputs)
    {
        // Shuffles are matched by the node they read, not by UID, and only one step deep: a
        // shuffle made from another shuffle is not selected through the first source.
        const Node& node = handle->graphs[g].nodes[other.node];
        if (node.kind == kProceduralKitNodeShuffle &&
            std::find(std::begin(node.ref), std::end(node.ref), (int32_t)output->node) != std::end(node.ref))
            other.selected = true;
    }
    return kProceduralKitOK;
}

namespace
{
template <class T>
void Put(std::vector<uint8_t>& out, const T& value)
{
    // The bytes are copied in native order, matching what Reader expects, so writer and reader
    // must agree in byte order and in the width of each type. That is why a bool is written as an
    // explicit uint8_t.
    const uint8_t* p = (const uint8_t*)&value;
    out.insert(out.end(), p, p + sizeof(T));
}
void PutString(std::vector<uint8_t>& out, const std::string& text)
{
    // The length fits 16 bits because identifiers were read from a package with a 16-bit length
    // themselves.
    Put<uint16_t>(out, (uint16_t)text.size());
    out.insert(out.end(), text.begin(), text.end());
}

// Linked layout after "VPKL" and the size: u32 graph count; per graph
// u32 input count, per input {u32 uid, u32 type, string identifier,
// f32 default[4], u8 constant, i32 value[4]}; u32 node count, per node
// {u32 kind, i32 ref[4], f32 param[8], u32 extra[5]}; u32 output count, per
// output {u32 uid, u32 node, u32 format, u32 mipmaps}.
constexpr size_t kLinkedNodeBytes = 4 + 16 + 32 + 20;
}  // namespace

unsigned proceduralKitLinkerHandleLink(ProceduralKitLinkerHandle* handle, const void** data, size_t* size)
{
    if (handle == nullptr || data == nullptr || size == nullptr)
        return kProceduralKitErrorInvalidArgument;
    // The buffer is reused, so linking again invalidates the pointer returned by an earlier call.
    std::vector<uint8_t>& out = handle->linked;
    static const uint8_t kMagic[4] = {'V', 'P', 'K', 'L'};
    out.assign(kMagic, kMagic + sizeof(kMagic));
    // Keeps the place of the total size, which is known only at the end and is filled in there.
    Put<uint32_t>(out, 0);
    uint32_t graphCount = 0;
    // Each graph with at least one selected output adds 1. The loop below skips the same graphs,
    // so the count agrees with what is written.
    for (const Graph& graph : handle->graphs)
        graphCount +=
            std::any_of(graph.outputs.begin(), graph.outputs.end(), [](const Output& o) { return o.selected; });
    if (graphCount == 0)
        return kProceduralKitErrorNothingSelected;
    Put<uint32_t>(out, graphCount);
    for (const Graph& graph : handle->graphs)
    {
        if (!std::any_of(graph.outputs.begin(), graph.outputs.end(), [](const Output& o) { return o.selected; }))
            continue;
        Put<uint32_t>(out, (uint32_t)graph.inputs.size());
        for (const Input& input : graph.inputs)
        {
            Put(out, input.uid);
            Put(out, input.type);
            PutString(out, input.identifier);
            for (float v : input.defaultValue)
                Put(out, v);
            Put<uint8_t>(out, input.constant);
            for (int v : input.constantValue)
                Put<int32_t>(out, v);
        }
        // All nodes are written, including those that no selected output needs. Dropping some
        // would shift the positions that references and outputs rely on.
        Put<uint32_t>(out, (uint32_t)graph.nodes.size());
        for (const Node& node : graph.nodes)
        {
            Put(out, node.kind);
            for (int32_t ref : node.ref)
                Put(out, ref);
            for (float p : node.param)
                Put(out, p);
            for (uint32_t e : node.extra)
                Put(out, e);
        }
        // The number of selected outputs goes ahead of the records, so they are counted in a pass
        // of their own.
        uint32_t selected = 0;
        for (const Output& output : graph.outputs)
            selected += output.selected;
        Put(out, selected);
        for (const Output& output : graph.outputs)
        {
            if (!output.selected)
                continue;
            Put(out, output.uid);
            Put(out, output.node);
            Put(out, output.format);
            Put(out, output.mipmaps);
        }
    }
    // The limit is tested before the size is narrowed to 32 bits, and the caller's pointers are
    // written only after it has passed.
    if (out.size() > kMaxLinkedBytes)
        return kProceduralKitErrorOutOfMemory;
    uint32_t total = (uint32_t)out.size();
    // Offset 4 is the field right after the four magic bytes.
    memcpy(out.data() + 4, &total, 4);
    *data = out.data();
    *size = out.size();
    return kProceduralKitOK;
}

unsigned proceduralKitLinkerHandleRelease(ProceduralKitLinkerHandle* handle)
{
    delete handle;
    return kProceduralKitOK;
}

unsigned proceduralKitLinkerContextRelease(ProceduralKitLinkerContext* context)
{
    delete context;
    return kProceduralKitOK;
}

size_t proceduralKitLinkedDataSize(const void* data, size_t available)
{
    // Eight bytes, the magic and the total, are enough to answer. The total is returned as stored
    // and may be larger than what is available, so the caller has to compare the two; 0 means that
    // this is not a linked block.
    if (data == nullptr || available < 8 || memcmp(data, "VPKL", 4) != 0)
        return 0;
    uint32_t total = 0;
    memcpy(&total, (const uint8_t*)data + 4, 4);
    return total;
}

// ---------------------------------------------------------------------------
// Engine

struct ProceduralKitContext
{
    void* userData = nullptr;
    // One slot for each index from 0 to 10, kept untyped and cast to the right function type where
    // it is called. An empty slot is null.
    void* callbacks[11] = {};
};

namespace
{
// The float and integer forms are kept side by side and updated together, so nodes can read floats
// while size and seed read integers, whatever the input's type is.
struct EngineInput
{
    Input desc;
    uint32_t graph = 0;
    float value[4] = {};
    int intValue[4] = {};
};

// The three special inputs are positions in the handle's input table, with -1 when the graph has
// none. Node references instead count within the graph and go through the inputs vector to reach
// that table.
struct EngineGraph
{
    std::vector<Node> nodes;
    int sizeInput = -1;
    int seedInput = -1;
    int timeInput = -1;
    // Table indices of this graph's inputs, in package order.
    std::vector<uint32_t> inputs;
};

// The result owns its pixel buffer until the caller takes it or FreeResult hands it back; a null
// buffer means that nothing is ready.
struct EngineOutput
{
    Output desc;
    uint32_t graph = 0;
    bool queued = false;
    ProceduralKitTexture result{};
};

// Shuffles address these members as an array of four floats, so their order and the absence of
// other members matter.
struct Color
{
    float r, g, b, a;
};
}  // namespace

// The context must outlive the handle, because giving back results looks up the free callback in
// it. The images vector runs parallel to the inputs and is filled only while a start is running.
// The scratch rows are shared by all outputs and kept between starts.
struct ProceduralKitHandle
{
    ProceduralKitContext* context = nullptr;
    std::vector<EngineInput> inputs;
    // Visible input index -> table index (constant inputs are hidden).
    std::vector<uint32_t> visible;
    std::vector<EngineGraph> graphs;
    std::vector<EngineOutput> outputs;
    uint64_t pendingBudget = 0;
    bool budgetPending = false;
    uint64_t budget = 0;
    std::vector<ProceduralKitTextureInput> images;
    std::vector<std::vector<Color>> scratch;
};

// A result of 0 marks a format that the kit cannot read; such an image is then treated as empty.
unsigned proceduralKitImageBytesPerPixel(unsigned format)
{
    switch (format)
    {
        case kProceduralKitImageRGBA8:
            return 4;
        case kProceduralKitImageRGB8:
            return 3;
        case kProceduralKitImageRGBA16:
            return 8;
        case kProceduralKitImageRGB16:
            return 6;
        case kProceduralKitImageL16:
            return 2;
        default:
            return 0;
    }
}

unsigned proceduralKitContextInit(ProceduralKitContext** context, void* userData, unsigned version, unsigned flags)
{
    if (context == nullptr || version != 0x10004 || flags != 0)
        return kProceduralKitErrorInvalidArgument;
    *context = new (std::nothrow) ProceduralKitContext();
    if (*context == nullptr)
        return kProceduralKitErrorOutOfMemory;
    (*context)->userData = userData;
    return kProceduralKitOK;
}

unsigned proceduralKitContextSetCallback(ProceduralKitContext* context, unsigned index, void* function)
{
    if (context == nullptr || index > 10)
        return kProceduralKitErrorInvalidArgument;
    context->callbacks[index] = function;
    return kProceduralKitOK;
}

void* proceduralKitContextGetUserData(ProceduralKitContext* context)
{
    return context ? context->userData : nullptr;
}

unsigned proceduralKitContextRelease(ProceduralKitContext* context)
{
    delete context;
    return kProceduralKitOK;
}

namespace
{
// Adds to the handle as it goes, so after a failure the handle is half filled and has to be
// deleted, as proceduralKitHandleInit does.
bool ParseLinked(ProceduralKitHandle* handle, const uint8_t* data, size_t size)
{
    Reader r{data, size};
    // The magic and the total were checked before this call and are only skipped here.
    r.Get<uint32_t>();
    r.Get<uint32_t>();
    uint32_t graphCount = r.Get<uint32_t>();
    if (!r.ok || graphCount == 0 || graphCount > kMaxGraphs)
        return false;
    for (uint32_t g = 0; g < graphCount; ++g)
    {
        EngineGraph graph;
        uint32_t inputCount = r.Get<uint32_t>();
        if (!r.ok || inputCount > kMaxInputs)
            return false;
        for (uint32_t i = 0; i < inputCount; ++i)
        {
            EngineInput input;
            input.graph = g;
            input.desc.uid = r.Get<uint32_t>();
            input.desc.type = r.Get<uint32_t>();
            input.desc.identifier = r.String();
            for (float& v : input.desc.defaultValue)
                v = r.Get<float>();
            input.desc.constant = r.Get<uint8_t>() != 0;
            for (int& v : input.desc.constantValue)
                v = r.Get<int32_t>();
            if (!r.ok || !(IsScalarType(input.desc.type) || input.desc.type == kProceduralKitInputImage))
                return false;
            for (int k = 0; k < 4; ++k)
            {
                if (!std::isfinite(input.desc.defaultValue[k]))
                    return false;
                // A constant of 3 on a float input yields 3.0 and 3. A default of 2.7 yields 2.7
                // as the float and 2 as the integer, since the cast drops the fraction.
                input.value[k] = input.desc.constant ? (float)input.desc.constantValue[k] : input.desc.defaultValue[k];
                input.intValue[k] = input.desc.constant ? input.desc.constantValue[k]
                                                        : ClampedInt(input.desc.defaultValue[k], -1e9f, 1e9f);
            }
            const std::string& id = input.desc.identifier;
            int index = (int)handle->inputs.size();
            // A special input needs both the name and the right type; "$time" stored as an integer
            // would be an ordinary input. Constant inputs are recognised as well, so a size fixed
            // at link time still sets the output size.
            if (id == "$outputsize" && input.desc.type == kProceduralKitInputInteger2)
                graph.sizeInput = index;
            else if (id == "$randomseed" && input.desc.type == kProceduralKitInputInteger)
                graph.seedInput = index;
            else if (id == "$time" && input.desc.type == kProceduralKitInputFloat)
                graph.timeInput = index;
            graph.inputs.push_back((uint32_t)index);
            handle->inputs.push_back(std::move(input));
        }
        uint32_t nodeCount = r.Get<uint32_t>();
        // Each node takes 72 bytes, so a count that the remaining bytes cannot hold is refused
        // before anything is read: 100 bytes left leave room for one node.
        if (!r.ok || nodeCount == 0 || nodeCount > kMaxNodes * 2 || (size - r.pos) / kLinkedNodeBytes < nodeCount)
            return false;
        // A graph's input references are indices into its own inputs.
        Graph shape;
        // ValidateNode expects a Graph, so a temporary one is given this graph's inputs under
        // their local positions.
        shape.inputs.resize(inputCount);
        for (uint32_t i = 0; i < inputCount; ++i)
            shape.inputs[i] = handle->inputs[graph.inputs[i]].desc;
        for (uint32_t n = 0; n < nodeCount; ++n)
        {
            Node node;
            node.kind = r.Get<uint32_t>();
            for (int32_t& ref : node.ref)
                ref = r.Get<int32_t>();
            for (float& p : node.param)
                p = r.Get<float>();
            for (uint32_t& e : node.extra)
                e = r.Get<uint32_t>();
            if (!r.ok)
                return false;
            if (node.kind == kProceduralKitNodeShuffle)
            {
                // A shuffle needs all four children to come before it, a channel from 0 to 3 and
                // finite range ends. The ranges are checked even when they are switched off.
                for (int c = 0; c < 4; ++c)
                {
                    if (node.ref[c] < 0 || (uint32_t)node.ref[c] >= n || node.extra[c] > 3 ||
                        !std::isfinite(node.param[c * 2]) || !std::isfinite(node.param[c * 2 + 1]))
                        return false;
                }
            }
            else if (!ValidateNode(shape, node, n))
                return false;
            graph.nodes.push_back(node);
        }
        uint32_t outputCount = r.Get<uint32_t>();
        if (!r.ok || outputCount > kMaxOutputs * 2)
            return false;
        for (uint32_t o = 0; o < outputCount; ++o)
        {
            EngineOutput output;
            output.graph = g;
            output.desc.uid = r.Get<uint32_t>();
            output.desc.node = r.Get<uint32_t>();
            output.desc.format = r.Get<uint32_t>();
            output.desc.mipmaps = r.Get<uint32_t>();
            if (!r.ok || output.desc.node >= nodeCount ||
                (output.desc.format != kProceduralKitOutputRGBA8 && output.desc.format != kProceduralKitOutputPVRTC4))
                return false;
            handle->outputs.push_back(output);
        }
        handle->graphs.push_back(std::move(graph));
    }
    // Callers address inputs by their position in this list, which runs across all graphs.
    // Constant inputs leave no gap: with input 1 of three constant, visible index 1 means table
    // index 2.
    for (uint32_t i = 0; i < handle->inputs.size(); ++i)
    {
        if (!handle->inputs[i].desc.constant)
            handle->visible.push_back(i);
    }
    return r.pos == size;
}
}  // namespace

unsigned proceduralKitHandleInit(ProceduralKitHandle** handle, ProceduralKitContext* context, const void* linkedData,
                                 size_t size, unsigned flags)
{
    if (handle == nullptr || context == nullptr || linkedData == nullptr || flags != 0 ||
        ((uintptr_t)linkedData & 3) != 0)
        return kProceduralKitErrorInvalidArgument;
    // A size of 0 means that the caller kept only the pointer; the block's own total is used then.
    // Any other size has to match that total exactly.
    size_t own = proceduralKitLinkedDataSize(linkedData, size == 0 ? 8 : size);
    if (own < 8 || own > kMaxLinkedBytes || (size != 0 && own != size))
        return kProceduralKitErrorInvalidPackage;
    ProceduralKitHandle* created = new (std::nothrow) ProceduralKitHandle();
    if (created == nullptr)
        return kProceduralKitErrorOutOfMemory;
    created->context = context;
    // The caller's pointer is written only after parsing succeeds, so on this path it keeps its
    // old value.
    if (!ParseLinked(created, (const uint8_t*)linkedData, own))
    {
        delete created;
        return kProceduralKitErrorInvalidPackage;
    }
    *handle = created;
    return kProceduralKitOK;
}

unsigned proceduralKitHandleGetInputCount(ProceduralKitHandle* handle)
{
    return handle ? (unsigned)handle->visible.size() : 0;
}

unsigned proceduralKitHandleGetOutputCount(ProceduralKitHandle* handle)
{
    return handle ? (unsigned)handle->outputs.size() : 0;
}

ProceduralKitContext* proceduralKitHandleGetContext(ProceduralKitHandle* handle)
{
    return handle ? handle->context : nullptr;
}

unsigned proceduralKitHandleGetInputDesc(ProceduralKitHandle* handle, unsigned index, ProceduralKitInputDesc* desc)
{
    if (handle == nullptr || desc == nullptr)
        return kProceduralKitErrorInvalidArgument;
    if (index >= handle->visible.size())
        return kProceduralKitErrorIndexOutOfRange;
    const EngineInput& input = handle->inputs[handle->visible[index]];
    desc->inputUID = input.desc.uid;
    desc->type = input.desc.type;
    // The string belongs to the handle and stays valid until the handle is released, since the
    // input table does not change after creation.
    desc->identifier = input.desc.identifier.c_str();
    memcpy(desc->defaultValue, input.desc.defaultValue, sizeof(desc->defaultValue));
    return kProceduralKitOK;
}

unsigned proceduralKitHandlePushSetInput(ProceduralKitHandle* handle, unsigned flags, unsigned inputIndex,
                                         unsigned type, const void* value)
{
    if (handle == nullptr)
        return kProceduralKitErrorInvalidArgument;
    if (inputIndex >= handle->visible.size())
        return kProceduralKitErrorIndexOutOfRange;
    EngineInput& input = handle->inputs[handle->visible[inputIndex]];
    // There is no conversion between types: an integer pushed to a float input is refused.
    if (input.desc.type != type)
        return kProceduralKitErrorTypeMismatch;
    // A hint announces a coming change; images arrive through callback 9
    // (the kit keeps no pointer to a pushed record, which may not outlive
    // the handle).
    if ((flags & kProceduralKitInputHint) != 0 || type == kProceduralKitInputImage)
        return kProceduralKitOK;
    if (value == nullptr)
        return kProceduralKitErrorInvalidArgument;
    // The float types are numbered from 0, so the type plus one is the component count: the fourth
    // gives 4. The integer vectors count from their own first value, which stands for two
    // components.
    int components = type <= kProceduralKitInputFloat4    ? (int)type + 1
                     : type == kProceduralKitInputInteger ? 1
                                                          : (int)type - kProceduralKitInputInteger2 + 2;
    for (int k = 0; k < components; ++k)
    {
        if (IsIntegerType(type))
        {
            // The integer is stored exactly, while the float loses precision above 2^24: 16777217
            // becomes 16777216. The random seed is read from the integer form for this reason.
            input.intValue[k] = ((const int*)value)[k];
            input.value[k] = (float)input.intValue[k];
        }
        else
        {
            float v = ((const float*)value)[k];
            if (!std::isfinite(v))
                return kProceduralKitErrorInvalidArgument;
            input.value[k] = v;
            input.intValue[k] = ClampedInt(v, -1e9f, 1e9f);
        }
    }
    return kProceduralKitOK;
}

unsigned proceduralKitHandlePushOutputs(ProceduralKitHandle* handle, unsigned flags, const unsigned* uids,
                                        unsigned count, void*)
{
    if (handle == nullptr || (uids == nullptr && count != 0) || (flags & 2) == 0)
        return kProceduralKitErrorInvalidArgument;
    for (unsigned i = 0; i < count; ++i)
    {
        bool found = false;
        // The search goes on after a match, so each output with this UID is queued. Queuing one
        // twice has no further effect, because the mark is just a flag.
        for (EngineOutput& output : handle->outputs)
        {
            if (output.desc.uid == uids[i])
            {
                output.queued = true;
                found = true;
            }
        }
        if (!found)
            return kProceduralKitErrorNotFound;
    }
    return kProceduralKitOK;
}

unsigned proceduralKitHandlePushMemoryBudget(ProceduralKitHandle* handle, unsigned,
                                             const ProceduralKitBudgetRecord* record, void*, unsigned)
{
    if (handle == nullptr || record == nullptr)
        return kProceduralKitErrorInvalidArgument;
    // The budget is the 8 bytes at offset 72 of the record, copied out so that alignment does not
    // matter. It is only noted here and takes effect at the next start.
    memcpy(&handle->pendingBudget, record->bytes + 72, 8);
    handle->budgetPending = true;
    return kProceduralKitOK;
}

size_t proceduralKitOutputLevelBytes(unsigned width, unsigned height, unsigned format)
{
    // Blocks hold 4x4 pixels in 8 bytes, with at least 2x2 blocks per level. A 256x256 level takes
    // 32768 bytes, and any level of 8x8 or less takes 32. ComputeOutput steps through its buffer
    // by this value, so it has to agree with what EncodePVRTC4 writes.
    if (format == kProceduralKitOutputPVRTC4)
        return (size_t)std::max(width, 8u) * std::max(height, 8u) / 2;
    return (size_t)width * height * 4;
}

uint32_t proceduralKitNoiseHash(int32_t x, int32_t y, uint32_t seed)
{
    // All arithmetic is unsigned, so overflow wraps and negative cell coordinates are well
    // defined. The same cell and seed always give the same value, which makes the noise repeatable
    // between runs.
    uint32_t h = (uint32_t)x * 0x8da6b343u ^ (uint32_t)y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

namespace
{
int OutputSizeLog2(const ProceduralKitHandle* handle, const EngineGraph& graph, int axis)
{
    if (graph.sizeInput < 0)
        return kDefaultSizeLog2;
    // Axis 0 is the width and axis 1 the height, both as powers of two: input values 9 and 8 mean
    // 512 x 256. The clamp keeps the later shifts within range.
    return std::clamp(handle->inputs[graph.sizeInput].intValue[axis], 0, kProceduralKitMaxOutputSizeLog2);
}

Color InputColor(const EngineInput& input)
{
    // A single value becomes an opaque grey, and two or three values fill the first channels with
    // alpha 1. Only a four-component input sets alpha itself.
    switch (input.desc.type)
    {
        case kProceduralKitInputFloat:
        case kProceduralKitInputInteger:
            return {input.value[0], input.value[0], input.value[0], 1.0f};
        case kProceduralKitInputFloat2:
        case kProceduralKitInputInteger2:
            return {input.value[0], input.value[1], 0.0f, 1.0f};
        case kProceduralKitInputFloat3:
        case kProceduralKitInputInteger3:
            return {input.value[0], input.value[1], input.value[2], 1.0f};
        default:
            return {input.value[0], input.value[1], input.value[2], input.value[3]};
    }
}

float Smooth(float t)
{
    // Runs from 0 to 1 with a slope of zero at both ends, so neighbouring noise cells join without
    // a visible crease. For example, 0.25 maps to about 0.156 and 0.5 stays 0.5.
    return t * t * (3.0f - 2.0f * t);
}

// One evaluator serves one output. Plan must run once before the first Row, as it chooses the
// nodes, assigns the row buffers and appends to the order list without clearing it.
struct Evaluator
{
    ProceduralKitHandle* handle;
    const EngineGraph& graph;
    int width;
    int height;
    uint32_t seed;
    float time;

    // The nodes the output needs, each once, children first; and the row
    // buffer each writes into, handed on once its last reader has run.
    std::vector<uint32_t> order;
    std::vector<uint32_t> slotOf;

    const EngineInput& GraphInput(int32_t ref) const { return handle->inputs[graph.inputs[ref]]; }

    static int ChildCount(const Node& node)
    {
        // Gives the number of leading references that are nodes. For checker and blend the third
        // reference is an input and must not be followed as a child.
        switch (node.kind)
        {
            case kProceduralKitNodeChecker:
            case kProceduralKitNodeBlend:
                return 2;
            case kProceduralKitNodeShuffle:
                return 4;
            default:
                return 0;
        }
    }

    // A node refers only to nodes before it, so one sweep down from the
    // output finds what it needs and one sweep up evaluates it: a node shared
    // by many parents is computed once per row, whatever the graph's shape.
    void Plan(uint32_t outputNode)
    {
        // Nodes after the output cannot be its children, so the tables stop at the output's own
        // index.
        std::vector<uint32_t> lastReader(outputNode + 1, 0);
        std::vector<bool> needed(outputNode + 1, false);
        needed[outputNode] = true;
        for (uint32_t i = outputNode + 1; i-- > 0;)
        {
            if (!needed[i])
                continue;
            const Node& node = graph.nodes[i];
            for (int c = 0; c < ChildCount(node); ++c)
            {
                needed[(size_t)node.ref[c]] = true;
                // The highest index that reads a child is its last reader, because evaluation runs
                // in rising order. Once that node is done, the child's row is no longer needed.
                lastReader[(size_t)node.ref[c]] = std::max(lastReader[(size_t)node.ref[c]], i);
            }
        }
        slotOf.assign(outputNode + 1, 0);
        std::vector<uint32_t> freeSlots;
        uint32_t slots = 0;
        for (uint32_t i = 0; i <= outputNode; ++i)
        {
            if (!needed[i])
                continue;
            order.push_back(i);
            // The node takes its buffer before its children's buffers are freed, so it does not
            // write over a row it is still reading. Say node 2 blends 0 and 1, and node 4 blends 2
            // and 3: nodes 0, 1 and 2 use slots 0, 1 and 2, then node 3 reuses slot 1 and node 4
            // slot 0. Three buffers serve five nodes.
            if (freeSlots.empty())
            {
                slotOf[i] = slots++;
            }
            else
            {
                slotOf[i] = freeSlots.back();
                freeSlots.pop_back();
            }
            const Node& node = graph.nodes[i];
            for (int c = 0; c < ChildCount(node); ++c)
            {
                const uint32_t child = (uint32_t)node.ref[c];
                // A child read twice by this node is handed on once.
                bool seen = false;
                // Freeing a slot twice would give the same buffer to two nodes that are alive at
                // the same time.
                for (int k = 0; k < c; ++k)
                    seen |= (uint32_t)node.ref[k] == child;
                if (!seen && lastReader[child] == i)
                    freeSlots.push_back(slotOf[child]);
            }
        }
        // The list of buffers only grows, but each one in use is set to the current width, since
        // outputs of different sizes share them.
        if (handle->scratch.size() < slots)
            handle->scratch.resize(slots);
        for (uint32_t slot = 0; slot < slots; ++slot)
            handle->scratch[slot].resize(width);
    }

    const Color* Row(int y)
    {
        // The order list rises, so the rows a node reads are ready when it runs. The output node
        // comes last in it, and its row stays valid only until the next call.
        for (uint32_t nodeIndex : order)
            Evaluate(nodeIndex, y, handle->scratch[slotOf[nodeIndex]].data());
        return handle->scratch[slotOf[order.back()]].data();
    }

    const Color* ChildRow(int32_t ref) const { return handle->scratch[slotOf[(size_t)ref]].data(); }

    void Evaluate(uint32_t nodeIndex, int y, Color* out)
    {
        const Node& node = graph.nodes[nodeIndex];
        switch (node.kind)
        {
            case kProceduralKitNodeConstant:
            {
                Color c = node.ref[0] >= 0 ? InputColor(GraphInput(node.ref[0]))
                                           : Color{node.param[0], node.param[1], node.param[2], node.param[3]};
                std::fill(out, out + width, c);
                break;
            }
            case kProceduralKitNodeGradient:
                for (int x = 0; x < width; ++x)
                {
                    // Sampled at pixel centres: a width of 4 gives 0.125, 0.375, 0.625 and 0.875.
                    // The blend runs from the first four parameters to the last four and does not
                    // depend on y, so each row is the same.
                    float t = (x + 0.5f) / width;
                    out[x] = {node.param[0] + (node.param[4] - node.param[0]) * t,
                              node.param[1] + (node.param[5] - node.param[1]) * t,
                              node.param[2] + (node.param[6] - node.param[2]) * t,
                              node.param[3] + (node.param[7] - node.param[3]) * t};
                }
                break;
            case kProceduralKitNodeChecker:
            case kProceduralKitNodeBlend:
            {
                const Color* a = ChildRow(node.ref[0]);
                const Color* b = ChildRow(node.ref[1]);
                float scalar = node.ref[2] >= 0 ? GraphInput(node.ref[2]).value[0] : node.param[0];
                if (node.kind == kProceduralKitNodeBlend)
                {
                    float t = std::clamp(scalar, 0.0f, 1.0f);
                    for (int x = 0; x < width; ++x)
                        out[x] = {a[x].r + (b[x].r - a[x].r) * t, a[x].g + (b[x].g - a[x].g) * t,
                                  a[x].b + (b[x].b - a[x].b) * t, a[x].a + (b[x].a - a[x].a) * t};
                }
                else
                {
                    // At least one cell keeps the pattern defined. The products below are widened
                    // to 64 bits before dividing: with 8 cells over 256 pixels, x = 40 falls in
                    // cell 40 * 8 / 256 = 1.
                    int cells = ClampedInt(scalar, 1.0f, 4096.0f);
                    int cy = (int)((int64_t)y * cells / height);
                    for (int x = 0; x < width; ++x)
                    {
                        int cx = (int)((int64_t)x * cells / width);
                        // Cells with an even sum show the first child, so the top left cell
                        // belongs to it.
                        out[x] = ((cx + cy) & 1) ? b[x] : a[x];
                    }
                }
                break;
            }
            case kProceduralKitNodeValueNoise:
            {
                float frequency = node.ref[0] >= 0 ? GraphInput(node.ref[0]).value[0] : node.param[0];
                // The frequency is the number of noise cells across the image. The bounds keep the
                // cell coordinates far inside the int32 range.
                frequency = frequency == frequency ? std::clamp(frequency, 1.0f, 4096.0f) : 1.0f;
                // The upper bound is the largest float below 2^31; the next one up would not fit
                // the cast. The sum with the graph's seed is unsigned and may wrap.
                uint32_t nodeSeed = seed + (uint32_t)ClampedInt(node.param[1], -2147483648.0f, 2147483520.0f);
                float fy = (y + 0.5f) * frequency / height;
                float iyf = std::floor(fy);
                int32_t iy = (int32_t)iyf;
                float ty = Smooth(fy - iyf);
                float step = frequency / width;
                // Time shifts the pattern sideways by one cell per unit. Without the clamp, a huge
                // value could push the floor below past what an int32 can hold.
                float offset = time == time ? std::clamp(time, -1e6f, 1e6f) : 0.0f;
                for (int x = 0; x < width; ++x)
                {
                    float fx = (x + 0.5f) * step + offset;
                    float ixf = std::floor(fx);
                    int32_t ix = (int32_t)ixf;
                    float tx = Smooth(fx - ixf);
                    const float k = 1.0f / 65535.0f;
                    // The low 16 bits of the hash, scaled to 0 to 1, give the value at each corner
                    // of the cell. The four corners are blended first along x, then along y.
                    float v00 = (proceduralKitNoiseHash(ix, iy, nodeSeed) & 0xFFFF) * k;
                    float v10 = (proceduralKitNoiseHash(ix + 1, iy, nodeSeed) & 0xFFFF) * k;
                    float v01 = (proceduralKitNoiseHash(ix, iy + 1, nodeSeed) & 0xFFFF) * k;
                    float v11 = (proceduralKitNoiseHash(ix + 1, iy + 1, nodeSeed) & 0xFFFF) * k;
                    float top = v00 + (v10 - v00) * tx;
                    float bottom = v01 + (v11 - v01) * tx;
                    float v = top + (bottom - top) * ty;
                    out[x] = {v, v, v, 1.0f};
                }
                break;
            }
            case kProceduralKitNodeImageInput:
            {
                // The reference is local to the graph, so it is turned into a table index first;
                // images are stored under that index.
                const ProceduralKitTextureInput& image = handle->images[graph.inputs[node.ref[0]]];
                // An image that was not delivered, or was refused at the start, reads as
                // transparent black.
                if (image.buffer == nullptr)
                {
                    std::fill(out, out + width, Color{0, 0, 0, 0});
                    break;
                }
                const unsigned bpp = proceduralKitImageBytesPerPixel(image.pixelFormat);
                // Picks the nearest source row: a 64-row image in a 256-row output shows each row
                // four times. Source rows are taken to follow each other without padding.
                const uint8_t* row =
                    (const uint8_t*)image.buffer + (size_t)((int64_t)y * image.height / height) * image.width * bpp;
                // 16-bit components are read through their high byte.
                const float k = 1.0f / 255.0f;
                // This format bit decides whether a component is two bytes wide. If it is,
                // component 2 comes from byte 5 of the pixel.
                const bool wide = (image.pixelFormat & 0x10) != 0;
                for (int x = 0; x < width; ++x)
                {
                    const uint8_t* p = row + (size_t)((int64_t)x * image.width / width) * bpp;
                    auto component = [&](int c) { return (wide ? p[c * 2 + 1] : p[c]) * k; };
                    switch (image.pixelFormat)
                    {
                        case kProceduralKitImageRGBA8:
                        case kProceduralKitImageRGBA16:
                            out[x] = {component(0), component(1), component(2), component(3)};
                            break;
                        case kProceduralKitImageRGB8:
                        case kProceduralKitImageRGB16:
                            out[x] = {component(0), component(1), component(2), 1.0f};
                            break;
                        default:
                            out[x] = {component(0), component(0), component(0), 1.0f};
                            break;
                    }
                }
                break;
            }
            case kProceduralKitNodeShuffle:
            {
                float* channels = (float*)out;
                for (int c = 0; c < 4; ++c)
                {
                    const Color* source = ChildRow(node.ref[c]);
                    // With ranges on, 0 maps to the start and 1 to the end, so a range from 1 to 0
                    // inverts the channel: 0.25 becomes 0.75. Without ranges the value passes
                    // unchanged.
                    float start = node.extra[4] ? node.param[c * 2] : 0.0f;
                    float end = node.extra[4] ? node.param[c * 2 + 1] : 1.0f;
                    for (int x = 0; x < width; ++x)
                    {
                        float v = ((const float*)&source[x])[node.extra[c]];
                        channels[x * 4 + c] = start + v * (end - start);
                    }
                }
                break;
            }
        }
    }
};

uint8_t ToByte(float v)
{
    // Adding 0.5 rounds to the nearest step: 0.5 becomes 127.5 + 0.5 = 128. Values outside 0 to 1
    // are cut off first, so the cast stays within a byte.
    return (uint8_t)(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

void DownsampleRGBA(const uint8_t* source, int width, int height, uint8_t* destination)
{
    int w = std::max(width / 2, 1), h = std::max(height / 2, 1);
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            // On a side that is already one pixel long, both samples fall on the same pixel, so a
            // 4x1 level still averages correctly into 2x1.
            int x0 = std::min(x * 2, width - 1), x1 = std::min(x * 2 + 1, width - 1);
            int y0 = std::min(y * 2, height - 1), y1 = std::min(y * 2 + 1, height - 1);
            for (int c = 0; c < 4; ++c)
            {
                int sum = source[(y0 * width + x0) * 4 + c] + source[(y0 * width + x1) * 4 + c] +
                          source[(y1 * width + x0) * 4 + c] + source[(y1 * width + x1) * 4 + c];
                // Adding 2 rounds to nearest: the values 1, 2, 2 and 2 sum to 7 and give 2, where
                // plain division would give 1.
                destination[(y * w + x) * 4 + c] = (uint8_t)((sum + 2) / 4);
            }
        }
    }
}

uint32_t Morton(uint32_t x, uint32_t y)
{
    uint32_t result = 0;
    // Interleaves the coordinates, with y in the even bits and x in the odd ones: (1, 0) gives 2,
    // (0, 1) gives 1 and (3, 1) gives 11.
    for (int bit = 0; bit < 16; ++bit)
        result |= ((y >> bit) & 1u) << (2 * bit) | ((x >> bit) & 1u) << (2 * bit + 1);
    return result;
}

// A plain 4-bit block encoder: per 4x4 block the darkest and brightest
// pixels become the two colours and each pixel picks the nearest of four
// steps between them; blocks are stored in twiddled order.
void EncodePVRTC4(const uint8_t* rgba, int width, int height, uint8_t* destination)
{
    // At least 2x2 blocks are written even for a smaller level; the pixel lookup below then wraps
    // around and repeats the image to fill them.
    int bw = std::max(width, 8) / 4, bh = std::max(height, 8) / 4;
    memset(destination, 0, (size_t)bw * bh * 8);
    for (int by = 0; by < bh; ++by)
    {
        for (int bx = 0; bx < bw; ++bx)
        {
            int lo[4] = {255, 255, 255, 255}, hi[4] = {0, 0, 0, 0};
            // Sums of three bytes lie between 0 and 765, so the first pixel replaces both starting
            // values.
            int loSum = 1 << 30, hiSum = -1;
            auto pixel = [&](int px, int py) { return rgba + ((size_t)(py % height) * width + (px % width)) * 4; };
            for (int py = 0; py < 4; ++py)
            {
                for (int px = 0; px < 4; ++px)
                {
                    const uint8_t* p = pixel(bx * 4 + px, by * 4 + py);
                    int sum = p[0] + p[1] + p[2];
                    if (sum < loSum)
                    {
                        loSum = sum;
                        std::copy(p, p + 4, lo);
                    }
                    if (sum > hiSum)
                    {
                        hiSum = sum;
                        std::copy(p, p + 4, hi);
                    }
                }
            }
            uint32_t modulation = 0;
            for (int py = 0; py < 4; ++py)
            {
                for (int px = 0; px < 4; ++px)
                {
                    const uint8_t* p = pixel(bx * 4 + px, by * 4 + py);
                    int sum = p[0] + p[1] + p[2];
                    // Rounds the position between darkest and brightest to the nearest of the
                    // steps 0 to 3. With sums from 100 to 400, a pixel of 260 gives (160 * 6 +
                    // 300) / 600 = 2. A block of even brightness would divide by zero and takes
                    // level 0 instead.
                    int level = hiSum == loSum
                                    ? 0
                                    : (int)(((int64_t)(sum - loSum) * 3 * 2 + (hiSum - loSum)) / ((hiSum - loSum) * 2));
                    // Two bits per pixel, row by row from the lowest bits, so sixteen pixels fill
                    // the 32-bit word exactly.
                    modulation |= (uint32_t)std::clamp(level, 0, 3) << ((py * 4 + px) * 2);
                }
            }
            // Opaque colours: B 555 in bits 16-30 (top bit set), A 554 in bits 1-14.
            uint32_t colourB = 0x80000000u | (uint32_t)(hi[0] >> 3) << 26 | (uint32_t)(hi[1] >> 3) << 21 |
                               (uint32_t)(hi[2] >> 3) << 16;
            uint32_t colourA =
                0x8000u | (uint32_t)(lo[0] >> 3) << 10 | (uint32_t)(lo[1] >> 3) << 5 | (uint32_t)(lo[2] >> 4) << 1;
            uint8_t* block = destination + (size_t)Morton(bx, by) % ((size_t)bw * bh) * 8;
            uint32_t colours = colourB | (colourA & 0xFFFF);
            memcpy(block, &modulation, 4);
            memcpy(block + 4, &colours, 4);
        }
    }
}

bool ComputeOutput(ProceduralKitHandle* handle, EngineOutput& output, ProceduralKitMallocCallback allocate)
{
    const EngineGraph& graph = handle->graphs[output.graph];
    int width = 1 << OutputSizeLog2(handle, graph, 0);
    int height = 1 << OutputSizeLog2(handle, graph, 1);
    uint32_t seed = graph.seedInput >= 0 ? (uint32_t)handle->inputs[graph.seedInput].intValue[0] : 0;
    float time = graph.timeInput >= 0 ? handle->inputs[graph.timeInput].value[0] : 0.0f;
    int levels = 1;
    // Counts levels until both sides have shifted down to zero: 256x64 has 9, from 256x64 down to
    // 1x1. The shorter side is held at 1 on the way.
    if (output.desc.mipmaps != 0)
    {
        while ((width >> levels) > 0 || (height >> levels) > 0)
            ++levels;
    }
    size_t total = 0;
    for (int level = 0; level < levels; ++level)
        total += proceduralKitOutputLevelBytes(std::max(width >> level, 1), std::max(height >> level, 1),
                                               output.desc.format);
    bool pvrtc = output.desc.format == kProceduralKitOutputPVRTC4;
    uint8_t* buffer = (uint8_t*)allocate(total, 16);
    if (buffer == nullptr)
        return false;
    std::vector<uint8_t> rgba;
    uint8_t* level0 = buffer;
    // A single RGBA8 level is rendered straight into the caller's memory. Otherwise the pixels go
    // to a staging buffer with room for two full levels: the current one and the one being made
    // from it.
    if (pvrtc || levels > 1)
    {
        rgba.resize((size_t)width * height * 4 * 2);
        level0 = rgba.data();
    }
    Evaluator evaluator{handle, graph, width, height, seed, time, {}, {}};
    evaluator.Plan(output.desc.node);
    for (int y = 0; y < height; ++y)
    {
        const Color* row = evaluator.Row(y);
        uint8_t* out = level0 + (size_t)y * width * 4;
        for (int x = 0; x < width; ++x)
        {
            out[x * 4 + 0] = ToByte(row[x].r);
            out[x * 4 + 1] = ToByte(row[x].g);
            out[x * 4 + 2] = ToByte(row[x].b);
            out[x * 4 + 3] = ToByte(row[x].a);
        }
    }
    if (level0 != buffer)
    {
        uint8_t* current = rgba.data();
        uint8_t* next = rgba.data() + (size_t)width * height * 4;
        uint8_t* destination = buffer;
        // Each level is halved from the one before, and the two halves of the staging buffer swap
        // roles, so downsampling does not read what it is writing. The destination advances by the
        // same sizes that were added up for the allocation.
        for (int level = 0; level < levels; ++level)
        {
            int w = std::max(width >> level, 1), h = std::max(height >> level, 1);
            if (pvrtc)
                EncodePVRTC4(current, w, h, destination);
            else
                memcpy(destination, current, (size_t)w * h * 4);
            destination += proceduralKitOutputLevelBytes(w, h, output.desc.format);
            if (level + 1 < levels)
            {
                DownsampleRGBA(current, w, h, next);
                std::swap(current, next);
            }
        }
    }
    // From here on the output owns the buffer. Any older result must have been freed before,
    // because the pointer is simply overwritten.
    output.result.buffer = buffer;
    output.result.width = (uint16_t)width;
    output.result.height = (uint16_t)height;
    output.result.pixelFormat = (uint8_t)output.desc.format;
    output.result.mipmapCount = (uint8_t)levels;
    return true;
}

void FreeResult(ProceduralKitHandle* handle, EngineOutput& output)
{
    if (output.result.buffer == nullptr)
        return;
    if (auto release = (ProceduralKitFreeCallback)handle->context->callbacks[kProceduralKitCallbackFree])
        release(output.result.buffer);
    // Clearing the record keeps a later flush or release from handing the same buffer back again.
    output.result = {};
}
}  // namespace

unsigned proceduralKitHandleStart(ProceduralKitHandle* handle, unsigned)
{
    if (handle == nullptr)
        return kProceduralKitErrorInvalidArgument;
    // Checked before anything changes, so a start without an allocator leaves the queue as it was.
    auto allocate = (ProceduralKitMallocCallback)handle->context->callbacks[kProceduralKitCallbackMalloc];
    if (allocate == nullptr)
        return kProceduralKitErrorInvalidArgument;
    if (handle->budgetPending)
    {
        handle->budget = handle->pendingBudget;
        handle->budgetPending = false;
    }
    // Over budget: the caller may raise it; asked once per start.
    size_t needed = 0;
    for (EngineOutput& output : handle->outputs)
    {
        if (!output.queued)
            continue;
        const EngineGraph& graph = handle->graphs[output.graph];
        unsigned w = 1u << OutputSizeLog2(handle, graph, 0), h = 1u << OutputSizeLog2(handle, graph, 1);
        // Twice the top level is more than a full RGBA8 mip chain takes, since the levels below
        // add up to less than the top one. This is an estimate for the budget check, not the
        // allocated size.
        needed += proceduralKitOutputLevelBytes(w, h, output.desc.format) * 2;
    }
    // A budget of 0 means no limit. The callback is only a notice: rendering goes on afterwards,
    // and a budget pushed from inside it waits for the next start.
    if (needed != 0 && handle->budget != 0 && needed > handle->budget)
    {
        if (auto over = (ProceduralKitOverBudgetCallback)handle->context->callbacks[kProceduralKitCallbackOverBudget])
            over();
    }
    // Starting with empty records makes inputs without an image callback read as transparent
    // instead of keeping pointers from an earlier start.
    handle->images.assign(handle->inputs.size(), ProceduralKitTextureInput{});
    auto imageCallback = (ProceduralKitImageInputCallback)handle->context->callbacks[kProceduralKitCallbackImageInput];
    for (uint32_t v = 0; v < handle->visible.size(); ++v)
    {
        uint32_t index = handle->visible[v];
        if (handle->inputs[index].desc.type != kProceduralKitInputImage || imageCallback == nullptr)
            continue;
        ProceduralKitTextureInput image{};
        // The image is asked for at the size of the first graph that reads it.
        image.requestedWidth = image.requestedHeight = 1;
        for (const EngineGraph& graph : handle->graphs)
        {
            if (std::find(graph.inputs.begin(), graph.inputs.end(), index) != graph.inputs.end())
            {
                image.requestedWidth = 1 << OutputSizeLog2(handle, graph, 0);
                image.requestedHeight = 1 << OutputSizeLog2(handle, graph, 1);
                break;
            }
        }
        image.requestedFormat = kProceduralKitImageRGBA8;
        // The callback gets the visible index, the number callers know, while the answer is stored
        // under the table index. The pixels it points to must stay valid until this start has
        // finished rendering.
        imageCallback(handle, v, &image);
        const unsigned bpp = proceduralKitImageBytesPerPixel(image.pixelFormat);
        // Images larger than the kit takes, or described wrongly, read as
        // empty rather than past their buffer.
        if (image.buffer == nullptr || bpp == 0 || image.width == 0 || image.height == 0 ||
            image.width > (unsigned)kProceduralKitMaxImageInputSide ||
            image.height > (unsigned)kProceduralKitMaxImageInputSide)
            image = {};
        handle->images[index] = image;
    }
    auto computed =
        (ProceduralKitOutputComputedCallback)handle->context->callbacks[kProceduralKitCallbackOutputComputed];
    unsigned result = kProceduralKitOK;
    for (size_t i = 0; i < handle->outputs.size(); ++i)
    {
        EngineOutput& output = handle->outputs[i];
        if (!output.queued)
            continue;
        // The mark is cleared before the work, so an output that fails is not tried again unless
        // it is queued anew.
        output.queued = false;
        FreeResult(handle, output);
        if (!ComputeOutput(handle, output, allocate))
        {
            // One failed allocation does not stop the rest; the remaining outputs are still
            // rendered and the error is returned at the end.
            result = kProceduralKitErrorOutOfMemory;
            continue;
        }
        // The index is the one proceduralKitHandleGetOutputDesc takes. The result is already
        // stored, so the callback can take it right away.
        if (computed)
            computed(handle, (unsigned)i);
    }
    // The image buffers belong to the caller, so their pointers are dropped as soon as rendering
    // is over.
    handle->images.clear();
    return result;
}

unsigned proceduralKitHandleFlush(ProceduralKitHandle* handle)
{
    if (handle == nullptr)
        return kProceduralKitErrorInvalidArgument;
    // Cancels what is queued and frees finished results that were not taken; input values and the
    // budget stay as they are.
    for (EngineOutput& output : handle->outputs)
    {
        output.queued = false;
        FreeResult(handle, output);
    }
    return kProceduralKitOK;
}

unsigned proceduralKitHandleGetOutputDesc(ProceduralKitHandle* handle, unsigned outputIndex,
                                          ProceduralKitOutputDesc* desc)
{
    if (handle == nullptr || desc == nullptr)
        return kProceduralKitErrorInvalidArgument;
    if (outputIndex >= handle->outputs.size())
        return kProceduralKitErrorIndexOutOfRange;
    const EngineOutput& output = handle->outputs[outputIndex];
    const EngineGraph& graph = handle->graphs[output.graph];
    desc->outputUID = output.desc.uid;
    // The size comes from the current input values, not from the last render, so it changes as
    // soon as a new size is pushed.
    desc->width = 1u << OutputSizeLog2(handle, graph, 0);
    desc->height = 1u << OutputSizeLog2(handle, graph, 1);
    desc->format = output.desc.format;
    desc->mipmaps = output.desc.mipmaps;
    return kProceduralKitOK;
}

unsigned proceduralKitHandleTakeOutputs(ProceduralKitHandle* handle, unsigned, unsigned uid, unsigned count,
                                        ProceduralKitTexture* out)
{
    if (handle == nullptr || out == nullptr || count != 1)
        return kProceduralKitErrorInvalidArgument;
    for (EngineOutput& output : handle->outputs)
    {
        // Outputs without a finished result are passed over, so asking before a start, or a second
        // time, ends in not found.
        if (output.desc.uid != uid || output.result.buffer == nullptr)
            continue;
        *out = output.result;
        // The buffer now belongs to the caller. Clearing the record stops the handle from freeing
        // it at the next start, flush or release.
        output.result = {};
        return kProceduralKitOK;
    }
    return kProceduralKitErrorNotFound;
}

unsigned proceduralKitHandleRelease(ProceduralKitHandle* handle)
{
    if (handle == nullptr)
        return kProceduralKitErrorInvalidArgument;
    // The buffers came from the caller's allocator and are not freed by deleting the handle, so
    // they are handed back first, while the context is still reachable.
    for (EngineOutput& output : handle->outputs)
        FreeResult(handle, output);
    delete handle;
    return kProceduralKitOK;
}
