#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/TextRendering/Tests/TextRenderingTestSupport.h"

// A test that makes fonts: each one it keeps is destroyed at its end.
class TextRenderingFontFixture : public ::testing::Test
{
protected:
    void SetUp() override { EnsureEngineClassesInitialized(); }
    void TearDown() override
    {
        for (Font* font : m_Fonts)
            DestroyTestFont(font);
    }
    Font* Keep(Font* font)
    {
        m_Fonts.push_back(font);
        return font;
    }
    std::vector<Font*> m_Fonts;
};
