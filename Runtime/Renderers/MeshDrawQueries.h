#pragma once

class IMeshDrawQueries;

// The mesh side of the device layer's draw helpers: meshes answer for
// themselves, and for the mesh renderers that show them. The mesh renderer's
// class set-up registers it in the module interface registry.
IMeshDrawQueries& GetMeshDrawQueries();
