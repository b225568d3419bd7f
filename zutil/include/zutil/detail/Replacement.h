#pragma once
// Writing a file whole through a temporary file beside it, the one way the utility library and
// the engine replace their files: a new file ".<name>.tmp-<pid>-<n>" in the target's folder,
// made exclusively, is written, closed (a failed close is a failed write) and renamed over the
// target. A process that dies at any point leaves the old file or the whole new one, never a
// torn one; no fsync (see zutil/ZFile.h for why). Each step gives the system's reason when it
// fails, for callers that word their own errors; the temporary file goes when the replacement
// ends without Commit. One thread at a time uses a Replacement.

#include <cstddef>
#include <cstdint>
#include <string>

namespace QX::detail {

class Replacement {
public:
    enum class Step { Create, Write, Replace };

    Replacement() = default;
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // Each step: true when done; false with step() and error() (errno) saying why.
    // Makes the temporary file for `target` (whose folder must exist).
    bool Create(const std::string& target);
    // Writes all of the bytes.
    bool Write(const std::uint8_t* data, std::size_t size);
    // Closes the temporary file and renames it over the target.
    bool Commit();

    // The temporary file's descriptor, for a caller that fills it itself; -1 before Create and
    // after Commit.
    int fd() const { return _fd; }
    Step step() const { return _step; }
    int error() const { return _error; }
    // Closes and removes the temporary file, if any (also what the destructor does).
    void Discard();

private:
    bool Fail(Step step, int error);

    std::string _target, _temporary;
    int _fd = -1;
    Step _step = Step::Create;
    int _error = 0;
};

}  // namespace QX::detail
