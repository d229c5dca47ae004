#pragma once

#include <string>

// The app shell's folder and backup services, as the engine calls them.
// The folders are computed on first use and kept for the life of the process.

// The folder of the application bundle: $VANTU_BUNDLE_PATH when set and not
// empty, else the folder of the running executable.
const char* VantuGetBundlePath();
// $XDG_CACHE_HOME/vantu, else $HOME/.cache/vantu; empty without either.
const char* VantuGetCachesPath();
// $XDG_DATA_HOME/vantu, else $HOME/.local/share/vantu; empty without either.
const char* VantuGetDataPath();
// The user's library folder the engine keeps its caches of downloads in:
// the data folder above (the same pointer).
const char* VantuGetLibraryPath();
// $XDG_CONFIG_HOME/vantu, else $HOME/.config/vantu; empty without either.
const char* VantuGetConfigPath();
// Backups do not exist here, so nothing is changed: 1 for a path that
// exists, 0 (failure) for a null path or one that does not exist.
int VantuSetExcludeFromBackup(const char* path, bool exclude);
// The null-terminated list of the system's font folders, "/usr/share/fonts"
// and "/usr/local/share/fonts"; a run without the system's fonts (headless,
// tests) names its own in VANTU_FONT_DIRECTORIES, separated by ':' (empty
// parts skipped), read at each call. Valid until the next call.
const char* const* VantuGetFontDirectories();

// The computations behind the cached folders, from the environment as it is
// now. A base-directory variable that is unset, empty or relative is ignored,
// as the base-directory convention asks.
std::string AppShellBaseDirectoryFolder(const char* variable, const char* underHome);
// Creates a folder of the user's own (caches, configuration) with every
// missing parent, as `mkdir -p` does, each new folder with mode 0700: on a
// first run with a fresh home not even "~/.cache" exists. Returns 0, or the
// errno of the step that failed (ENOTDIR when a file stands in the way).
int AppShellCreateUserFolder(const std::string& path);
std::string AppShellBundleFolder();
