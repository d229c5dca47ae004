#pragma once

// Vertex blocks keep the last large block given up for the next large
// request (VertexData.cpp); the mesh classes' clean-up hands it back.
void ReleaseSpareVertexBlock();
