#pragma once

#include <cstdint>

// The ids of the commands the threaded client writes and the render thread
// executes. Both sides use this one table: the stream carries no length per
// command, so a writer and a reader that disagree on one id lose step.
enum GfxCommand : uint32_t
{
    kGfxCmd_InvalidateState = 10001,
    kGfxCmd_SetMaxBufferedFrames = 10003,
    kGfxCmd_Clear = 10004,
    kGfxCmd_SetUserBackfaceMode = 10005,
    kGfxCmd_SetForceCullMode = 10006,
    kGfxCmd_SetInvertProjectionMatrix = 10007,
    kGfxCmd_CreateBlendState = 10009,
    kGfxCmd_CreateDepthState = 10010,
    kGfxCmd_CreateStencilState = 10011,
    kGfxCmd_CreateRasterState = 10012,
    kGfxCmd_SetBlendState = 10013,
    kGfxCmd_SetDepthState = 10014,
    kGfxCmd_SetStencilState = 10015,
    kGfxCmd_SetRasterState = 10016,
    kGfxCmd_SetSRGBWrite = 10017,
    kGfxCmd_SetWorldMatrix = 10018,
    kGfxCmd_SetViewMatrix = 10019,
    kGfxCmd_SetProjectionMatrix = 10020,
    kGfxCmd_SetLODFade = 10021,
    kGfxCmd_SetLightmapST = 10022,
    kGfxCmd_SetProjectionFlip = 10023,
    kGfxCmd_SetLightingFlags = 10024,
    kGfxCmd_SetMaterial = 10025,
    kGfxCmd_SetColor = 10026,
    kGfxCmd_SetViewport = 10027,
    kGfxCmd_SetScissorRect = 10028,
    kGfxCmd_DisableScissor = 10029,
    kGfxCmd_CreateTextureCombiners = 10030,
    kGfxCmd_DeleteTextureCombiners = 10031,
    kGfxCmd_SetTextureCombiners = 10032,
    kGfxCmd_SetTexture = 10033,
    kGfxCmd_SetTextureParams = 10034,
    kGfxCmd_SetMaterialProperties = 10035,
    kGfxCmd_CreateGpuProgram = 10036,
    kGfxCmd_SetShaders = 10037,
    kGfxCmd_DestroySubProgram = 10038,
    kGfxCmd_CreateConstantBuffer = 10039,
    kGfxCmd_DisableLights = 10040,
    kGfxCmd_SetLight = 10041,
    kGfxCmd_SetAmbient = 10042,
    kGfxCmd_EnableFog = 10043,
    kGfxCmd_DisableFog = 10044,
    kGfxCmd_EndAllAsyncVertexWrites = 10045,
    kGfxCmd_EndAsyncVertexWrite = 10046,
    kGfxCmd_BeginAsyncVertexWrites = 10047,
    kGfxCmd_BeginDynamicBatching = 10048,
    kGfxCmd_AddBatchingStats = 10049,
    kGfxCmd_DynamicBatchMesh = 10050,
    kGfxCmd_DynamicBatchSprite = 10051,
    kGfxCmd_DynamicBatchMeshIndexed = 10052,
    kGfxCmd_EndDynamicBatching = 10053,
    kGfxCmd_AddDrawStats = 10054,
    kGfxCmd_AddSetPassCall = 10055,
    kGfxCmd_ReleaseSharedMeshData = 10056,
    kGfxCmd_ReleaseSharedTextureData = 10057,
    kGfxCmd_CreateGPUSkinPoseBuffer = 10058,
    kGfxCmd_DeleteGPUSkinPoseBuffer = 10059,
    kGfxCmd_UpdateSkinPoseBuffer = 10060,
    kGfxCmd_SkinOnGPU = 10061,
    kGfxCmd_CreateRenderColorSurface = 10062,
    kGfxCmd_CreateRenderDepthSurface = 10063,
    kGfxCmd_DestroyRenderSurface = 10064,
    kGfxCmd_DiscardContents = 10065,
    kGfxCmd_SetRenderTargets = 10066,
    kGfxCmd_ResolveColorSurface = 10067,
    kGfxCmd_ResolveDepthIntoTexture = 10068,
    kGfxCmd_SetSurfaceFlags = 10069,
    kGfxCmd_RegisterNativeTexture = 10070,
    kGfxCmd_UnregisterNativeTexture = 10071,
    kGfxCmd_UploadTexture2D = 10072,
    kGfxCmd_UploadTextureSubData2D = 10073,
    kGfxCmd_UploadTextureCube = 10074,
    kGfxCmd_UploadTexture3D = 10075,
    kGfxCmd_DeleteTexture = 10076,
    kGfxCmd_CreateSparseTexture = 10077,
    kGfxCmd_UploadSparseTextureTile = 10078,
    kGfxCmd_BeginFrame = 10079,
    kGfxCmd_EndFrame = 10080,
    kGfxCmd_PresentFrame = 10081,
    kGfxCmd_HandleInvalidState = 10082,
    kGfxCmd_FinishRendering = 10083,
    kGfxCmd_InsertCPUFence = 10084,
    kGfxCmd_ImmediateVertex = 10085,
    kGfxCmd_ImmediateNormal = 10086,
    kGfxCmd_ImmediateColor = 10087,
    kGfxCmd_ImmediateTexCoordAll = 10088,
    kGfxCmd_ImmediateTexCoord = 10089,
    kGfxCmd_ImmediateBegin = 10090,
    kGfxCmd_ImmediateEnd = 10091,
    kGfxCmd_ReadbackImage = 10092,
    kGfxCmd_ReadbackImageToTexture = 10093,
    kGfxCmd_GrabIntoRenderTexture = 10094,
    kGfxCmd_SpareHookB = 10095,
    kGfxCmd_ResetFrameStats = 10096,
    kGfxCmd_BeginFrameStats = 10097,
    kGfxCmd_EndFrameStats = 10098,
    kGfxCmd_SaveFrameStats = 10099,
    kGfxCmd_RestoreFrameStats = 10100,
    kGfxCmd_SynchronizeStats = 10101,
    kGfxCmd_SetGlobalDepthBias = 10102,
    kGfxCmd_SetWireframe = 10104,
    kGfxCmd_Quit = 10105,
    kGfxCmd_CreateIndexBuffer = 10106,
    kGfxCmd_UpdateIndexBuffer = 10107,
    kGfxCmd_WriteIndexBufferRange = 10108,
    kGfxCmd_DeleteIndexBuffer = 10109,
    kGfxCmd_CreateVertexBuffer = 10110,
    kGfxCmd_UpdateVertexBuffer = 10111,
    kGfxCmd_WriteVertexBufferRange = 10112,
    kGfxCmd_DeleteVertexBuffer = 10113,
    kGfxCmd_GetVertexDeclaration = 10114,
    kGfxCmd_DrawBuffers = 10115,
    kGfxCmd_DynamicVBOChunk = 10116,
    kGfxCmd_DynamicVBODraw = 10117,
    kGfxCmd_CallDisplayList = 10118,
    kGfxCmd_EndDisplayList = 10119,
    // Destroys a GPU program on the render thread, after every command that
    // was written before it and may still use the program. It takes the
    // first id of the free block after the display-list commands.
    kGfxCmd_DestroyGpuProgram = 10120,
    kGfxCmd_AcquireThreadOwnership = 10126,
    kGfxCmd_ReleaseThreadOwnership = 10127,
    kGfxCmd_IssuePluginEvent = 10137,
    kGfxCmd_SetComputeBufferData = 10138,
    kGfxCmd_GetComputeBufferData = 10139,
    kGfxCmd_CopyComputeBufferCount = 10140,
    kGfxCmd_SetRandomWriteTargetTexture = 10141,
    kGfxCmd_SetRandomWriteTargetBuffer = 10142,
    kGfxCmd_ClearRandomWriteTargets = 10143,
    kGfxCmd_CreateComputeProgram = 10144,
    kGfxCmd_DestroyComputeProgram = 10145,
    kGfxCmd_CreateComputeConstantBuffers = 10146,
    kGfxCmd_DestroyComputeConstantBuffers = 10147,
    kGfxCmd_CreateComputeBuffer = 10148,
    kGfxCmd_DestroyComputeBuffer = 10149,
    kGfxCmd_UpdateComputeConstantBuffers = 10150,
    kGfxCmd_BindComputeProgram = 10151,
    kGfxCmd_UpdateComputeResources = 10152,
    kGfxCmd_DispatchComputeProgram = 10153,
    kGfxCmd_DrawNullGeometry = 10154,
    kGfxCmd_DrawNullGeometryIndirect = 10155,
    kGfxCmd_SetStereoTarget = 10158,
    kGfxCmd_SetTextureName = 10159,
    kGfxCmd_SetRenderSurfaceName = 10160,
    kGfxCmd_SetIndexBufferName = 10161,
    kGfxCmd_SetVertexBufferName = 10162,
    kGfxCmd_SetGpuProgramName = 10163,
    kGfxCmd_SpareStereoCommand = 10164,
    kGfxCmd_DynamicBatchBillboards = 10165,
    // A world matrix whose last row is (0, 0, 0, 1), as every placement of an
    // object is: only its other twelve values travel.
    kGfxCmd_SetWorldMatrixAffine = 10166,
    // The draw of one stream and one range, written by the client into the
    // ring only: its id's upper half says which groups of fields differ from
    // the previous draw of this kind (kGfxDrawChanged*), and only those
    // follow; the render thread keeps the others from that draw.
    kGfxCmd_DrawOneStream = 10167,
};

// The groups of a kGfxCmd_DrawOneStream, in the order their words follow the
// id, and the word counts each group takes.
enum GfxDrawChanged : uint32_t
{
    kGfxDrawChangedIndexBuffer = 1u << 16,  // 1 word: the index buffer's proxy
    kGfxDrawChangedDeclaration = 1u << 17,  // 1 word: the declaration's proxy
    kGfxDrawChangedChannels = 1u << 18,     // 5 words: the channel bindings, zero-padded
    kGfxDrawChangedStream = 1u << 19,       // 2 words: the vertex buffer's proxy, then its stride and 0
    kGfxDrawChangedRange = 1u << 20,        // 3 words: the range
    kGfxDrawChangedAll = 31u << 16,
};

enum
{
    kGfxCommandStreamSize = 8 * 1024 * 1024,
    kGfxStreamingChunkSize = 4096,
    kGfxStreamingAlignment = 4,
};

// Whether the reader knows the id; anything else is reported and skipped.
bool IsDefinedGfxCommand(uint32_t id);
