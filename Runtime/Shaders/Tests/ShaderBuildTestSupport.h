#pragma once

#include <map>
#include <string>
#include <vector>

#include "Runtime/Shaders/RuntimeShader.h"

// Shader texts of our own that use every form construction resolves: named
// and used passes, fallbacks, dependencies, grab passes, light modes, queues
// and the other subshader tags, and passes this device must drop. Each pass
// with programs carries hand-written GLSL for both OpenGL ES renderers.
struct BuildTestShader
{
    std::string name;
    std::string text;
};
const std::vector<BuildTestShader>& GetBuildTestShaders();
const BuildTestShader& GetBuildTestShader(const std::string& name);

// A name lookup over shaders that tests built, in the way the shader asset
// records references: a baked lookup walks the references (by index into the
// registered list), an unbaked one finds by name and appends the reference.
class TestShaderLookup : public Shadrel::IShaderParseLookup
{
public:
    TestShaderLookup();
    ~TestShaderLookup() override;
    // Registers a shader under a name; a null runtime shader stands for a
    // shader that exists but failed to build. Not owned.
    int32_t Add(const std::string& name, const Shadrel::RuntimeShader* shader);
    bool FindShaderForParse(const std::string& name, Shadrel::ShaderReferences& references, bool baked,
                            const Shadrel::RuntimeShader** runtime) override;
    std::vector<std::string> lookedUp;

private:
    std::vector<std::pair<std::string, const Shadrel::RuntimeShader*>> m_Shaders;
    Shadrel::IShaderParseLookup* m_Previous;
};

// One line per record of the runtime shader, every fact selection and the
// renderer read written out, so that shaders compare as texts.
std::string DumpRuntimeShader(const Shadrel::RuntimeShader& shader);
