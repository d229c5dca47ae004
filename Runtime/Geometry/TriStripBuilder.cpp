#include "Runtime/Geometry/TriStripBuilder.h"

TriStripBuilder::TriStripBuilder() : m_Indices(nullptr), m_TriangleCount(0), m_Strip(kMemGeometry), m_StripLength(0) {}

bool TriStripBuilder::Init(const uint32_t* indices, uint32_t triangleCount)
{
    if (indices == nullptr || triangleCount == 0)
        return false;
    m_Indices = indices;
    m_TriangleCount = triangleCount;
    return true;
}

bool TriStripBuilder::BuildStrips(Result& result)
{
    if (m_Indices == nullptr)
        return false;
    m_Strip.clear();
    m_Strip.reserve((size_t)m_TriangleCount * 6);
    for (uint32_t t = 0; t < m_TriangleCount; ++t)
    {
        const uint32_t* triangle = m_Indices + 3 * (size_t)t;
        if (!m_Strip.empty())
        {
            // Two repeated indices make only degenerate triangles between the
            // strips; a third keeps the next triangle on an even position, so
            // it comes out with its own winding.
            m_Strip.push_back(m_Strip.back());
            m_Strip.push_back(triangle[0]);
            if (m_Strip.size() & 1)
                m_Strip.push_back(triangle[0]);
        }
        m_Strip.push_back(triangle[0]);
        m_Strip.push_back(triangle[1]);
        m_Strip.push_back(triangle[2]);
    }
    m_StripLength = (uint32_t)m_Strip.size();
    result.stripCount = 1;
    result.stripLengths = &m_StripLength;
    result.indices = m_Strip.data();
    return true;
}
