#pragma once
// The application's base folders, in file-system form and in URL form.
//
// Every field uses "/" as separator and ends with "/", so a relative path is appended directly
// (to a URL form escaped with FileUrlEscape). The URL forms are FileUrl of the file-system forms:
// absolute, also for a folder given relative, and percent-escaped (a folder "p%41q" gives
// ".../p%2541q/", which reads back as "p%41q"):
//   Sys_persistentDataPath  "/data/app/files/"         WWW_persistentDataPath  "file:///data/app/files/"
//   Sys_StreamingAssets     "C:/game/StreamingAssets/" WWW_StreamingAssets     "file:///C:/game/StreamingAssets/"
//
// Threads: SetBaseFolders only records the sources and raises a flag; the next Init writes the
// four fields, and only then. An Init that finds the flag down writes nothing, so the main thread
// may call Init while other threads read the fields. The Init that applies a change does write
// them: change the base folders while no other thread reads the fields (at start, normally).

#include <string>

namespace QX {

class NDir final {
public:
    NDir() = delete;

    static inline std::string Sys_persistentDataPath;
    static inline std::string Sys_StreamingAssets;
    static inline std::string WWW_persistentDataPath;
    static inline std::string WWW_StreamingAssets;

    // Records the two base folders ("\" or "/" separators, with or without a final one).
    // An empty text stands for the current working folder. Takes effect at the next Init.
    static void SetBaseFolders(std::string persistentDataPath, std::string streamingAssetsPath);

    // Run at the start of every path resolution; cheap and idempotent. Before any
    // SetBaseFolders, both folders are the current working folder.
    static void Init();

    // "a\b" -> "a/b/": "/" separators and a final "/".
    static std::string FolderForm(std::string path);
};

}  // namespace QX
