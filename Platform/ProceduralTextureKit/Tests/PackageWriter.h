/*
 * Builds small package graphs in memory and serialises them to a byte vector, and computes value
 * noise on its own so that rendered pixels can be compared with it. Graphs are filled through
 * calls that hand back indices, and those indices are how nodes and outputs refer to earlier
 * entries. Serialising walks the graphs in insertion order and checks nothing, so a malformed
 * graph is written just as it was described. The noise function shares only the lattice hash with
 * the kit.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/ProceduralTextureKit/ProceduralTextureKit.h"

// Writes kit packages for tests and fuzz seeds: graphs of inputs, nodes and
// outputs in the package layout the kit's linker reads.
struct PackageWriter
{
    struct Input
    {
        uint32_t uid;
        uint32_t type;
        std::string identifier;
        // Held as floats whatever the input type, so an integer default such as 7 is stored and
        // written as 7.0f.
        float defaults[4];
    };
    struct Node
    {
        uint32_t kind;
        // Indices within the same graph, with -1 for an unused slot. Whether a slot means a node
        // or an input depends on the node: the blend below takes two nodes and then an input.
        int32_t ref[3];
        float param[8];
    };
    struct Output
    {
        uint32_t uid;
        uint32_t node;
    };
    struct Graph
    {
        std::string name;
        std::vector<Input> inputs;
        std::vector<Node> nodes;
        std::vector<Output> outputs;

        int AddInput(uint32_t uid, uint32_t type, const std::string& identifier, float a = 0, float b = 0, float c = 0,
                     float d = 0)
        {
            inputs.push_back({uid, type, identifier, {a, b, c, d}});
            return (int)inputs.size() - 1;
        }
        int AddNode(uint32_t kind, int32_t r0 = -1, int32_t r1 = -1, int32_t r2 = -1, std::vector<float> params = {})
        {
            Node node{kind, {r0, r1, r2}, {}};
            // Parameters past the eighth are dropped; those not given stay zero from the
            // initialiser above.
            for (size_t i = 0; i < params.size() && i < 8; ++i)
                node.param[i] = params[i];
            nodes.push_back(node);
            return (int)nodes.size() - 1;
        }
        void AddOutput(uint32_t uid, int node) { outputs.push_back({uid, (uint32_t)node}); }
    };
    std::vector<Graph> graphs;

    Graph& AddGraph(const std::string& name)
    {
        graphs.push_back(Graph{name, {}, {}, {}});
        // The reference lasts only until the next AddGraph, which may reallocate the vector.
        return graphs.back();
    }

    template <class T>
    static void Put(std::vector<uint8_t>& out, T value)
    {
        // Copies the value's bytes in host order, so T must be trivially copyable. Writing field
        // by field keeps struct padding out of the package.
        const uint8_t* p = (const uint8_t*)&value;
        out.insert(out.end(), p, p + sizeof(T));
    }
    static void PutString(std::vector<uint8_t>& out, const std::string& text)
    {
        // The length prefix is 16 bits and no terminator follows, so text must not exceed 65535
        // bytes.
        Put<uint16_t>(out, (uint16_t)text.size());
        out.insert(out.end(), text.begin(), text.end());
    }

    std::vector<uint8_t> Write() const
    {
        std::vector<uint8_t> out = {'V', 'P', 'K', 'G'};
        Put<uint32_t>(out, 1);
        Put<uint32_t>(out, (uint32_t)graphs.size());
        for (const Graph& graph : graphs)
        {
            PutString(out, graph.name);
            Put<uint32_t>(out, (uint32_t)graph.inputs.size());
            for (const Input& input : graph.inputs)
            {
                Put(out, input.uid);
                Put(out, input.type);
                PutString(out, input.identifier);
                for (float v : input.defaults)
                    Put(out, v);
            }
            Put<uint32_t>(out, (uint32_t)graph.nodes.size());
            for (const Node& node : graph.nodes)
            {
                // A node always takes 48 bytes: 4 for the kind, 12 for the references and 32 for
                // the parameters.
                Put(out, node.kind);
                for (int32_t r : node.ref)
                    Put(out, r);
                for (float p : node.param)
                    Put(out, p);
            }
            Put<uint32_t>(out, (uint32_t)graph.outputs.size());
            for (const Output& output : graph.outputs)
            {
                Put(out, output.uid);
                Put(out, output.node);
            }
        }
        return out;
    }

    // A one-graph package: "$outputsize" (log2 sizes), "$randomseed", a
    // "frequency" float, value noise (UID 100), a red-to-blue gradient
    // (UID 101), and their blend by "mix" (UID 102).
    static PackageWriter NoiseAndGradient(const std::string& name = "noise", int log2Size = 4)
    {
        PackageWriter writer;
        Graph& g = writer.AddGraph(name);
        // The default of 4 gives a 16 by 16 output.
        g.AddInput(1, kProceduralKitInputInteger2, "$outputsize", (float)log2Size, (float)log2Size);
        g.AddInput(2, kProceduralKitInputInteger, "$randomseed", 7);
        int frequency = g.AddInput(3, kProceduralKitInputFloat, "frequency", 4);
        int mix = g.AddInput(4, kProceduralKitInputFloat, "mix", 0.5f);
        int noise = g.AddNode(kProceduralKitNodeValueNoise, frequency, -1, -1, {4, 0});
        int gradient = g.AddNode(kProceduralKitNodeGradient, -1, -1, -1, {1, 0, 0, 1, 0, 0, 1, 1});
        int blend = g.AddNode(kProceduralKitNodeBlend, noise, gradient, mix, {0.5f});
        g.AddOutput(100, noise);
        g.AddOutput(101, gradient);
        g.AddOutput(102, blend);
        return writer;
    }
};

// The kit's value noise computed directly, as a test or benchmark checks it.
inline float ReferenceValueNoise(int x, int y, int width, int height, float frequency, uint32_t seed, float time = 0)
{
    auto smooth = [](float t) { return t * t * (3.0f - 2.0f * t); };
    // Samples at pixel centres. The axes group their arithmetic differently, so rounding can
    // differ between them; regrouping may change the last bits.
    float fy = (y + 0.5f) * frequency / height;
    float fx = (x + 0.5f) * (frequency / width) + time;
    // Floor, unlike a bare cast, keeps cells right below zero: -0.875 lies in cell -1 with
    // fraction 0.125.
    int32_t ix = (int32_t)std::floor(fx), iy = (int32_t)std::floor(fy);
    float tx = smooth(fx - std::floor(fx)), ty = smooth(fy - std::floor(fy));
    const float k = 1.0f / 65535.0f;
    // The low 16 bits of the hash map to 0 through 1, both ends included.
    float v00 = (proceduralKitNoiseHash(ix, iy, seed) & 0xFFFF) * k;
    float v10 = (proceduralKitNoiseHash(ix + 1, iy, seed) & 0xFFFF) * k;
    float v01 = (proceduralKitNoiseHash(ix, iy + 1, seed) & 0xFFFF) * k;
    float v11 = (proceduralKitNoiseHash(ix + 1, iy + 1, seed) & 0xFFFF) * k;
    float top = v00 + (v10 - v00) * tx;
    float bottom = v01 + (v11 - v01) * tx;
    return top + (bottom - top) * ty;
}
