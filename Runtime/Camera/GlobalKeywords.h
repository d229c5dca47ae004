#pragma once

#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"

// The render loops' keywords live in the global state that pass set-up
// reads: a change works on a copy that is written back whole.
template <class Change>
void WithGlobalKeywords(Change change)
{
    ShaderGlobalState& state = GetShaderGlobalState();
    ShaderKeywordSet set;
    set.words[0] = state.globalKeywords[0];
    set.words[1] = state.globalKeywords[1];
    change(set);
    state.globalKeywords[0] = set.words[0];
    state.globalKeywords[1] = set.words[1];
}
