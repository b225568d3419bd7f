#include "ContentCommand.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ProgressLine.h"
#include "ToolOutput.h"
#include "resources/NUpdateData.h"
#include "resources/NUpdateDataItem.h"
#include "zutil/ZEncrypt.h"
#include "zutil/ZFile.h"
#include "zutil/ZTextFile.h"

namespace fs = std::filesystem;

namespace Tarvex::Tool {

namespace {

struct ContentOptions {
    std::string source, version, output, shipped;
};

[[noreturn]] void Fail(const std::string& message) { Tool::Fail("content build", message); }

// One file of the tree: its part (an index into the part names) and its path in the part; its
// key and size are those of the bytes copied.
struct Row {
    std::uint32_t part = 0;
    std::string path;
    std::string key;
    std::int64_t size = 0;
};

struct Tree {
    std::vector<std::string> parts;  // in name order
    std::vector<Row> rows;           // part by part, paths in name order within a part
    std::int64_t bytes = 0;          // as listed, for the progress
    fs::path File(const Row& r, const fs::path& source) const { return source / parts[r.part] / r.path; }
};

Tree Scan(const fs::path& source) {
    Tree tree;
    std::vector<fs::path> partDirs;
    for (const auto& entry : fs::directory_iterator(source))
        if (entry.is_directory()) partDirs.push_back(entry.path());
    std::sort(partDirs.begin(), partDirs.end());
    for (const auto& partDir : partDirs) {
        const std::string part = partDir.filename().string();
        if (part.find('|') != std::string::npos) Fail("a part name holds '|': " + part);
        const auto first = tree.rows.size();
        const auto index = static_cast<std::uint32_t>(tree.parts.size());
        tree.parts.push_back(part);
        for (const auto& entry : fs::recursive_directory_iterator(partDir)) {
            if (!entry.is_regular_file()) continue;
            std::string path = entry.path().lexically_relative(partDir).generic_string();
            if (path.find('|') != std::string::npos || path.find("\r") != std::string::npos ||
                path.find('\n') != std::string::npos)
                Fail("a path holds '|' or a line break: " + path);
            const auto size = static_cast<std::int64_t>(entry.file_size());
            if (size > INT32_MAX) Fail(path + " is 2 GiB or more: version lists keep 32-bit sizes");
            tree.bytes += size;
            tree.rows.push_back({index, std::move(path), {}, 0});
        }
        if (tree.rows.size() == first) {
            tree.parts.pop_back();  // a part without files is no part of the set
            continue;
        }
        std::sort(tree.rows.begin() + static_cast<std::ptrdiff_t>(first), tree.rows.end(),
                  [](const Row& a, const Row& b) { return a.path < b.path; });
    }
    return tree;
}

// Refuses a tree two of whose files would be written to one place of the version folder, or
// one with a file where another needs a folder: each part's files go to <part>/<path> for the
// normal update and to <path> for the play-time updates, beside the lists verData.txt and
// verPart.txt.
void CheckLayout(const Tree& tree, const std::string& version, bool shipped) {
    constexpr std::int64_t remoteList = -1, partList = -2;
    struct Owner {
        std::int64_t row;  // an index into the rows, or one of the lists
        bool playTime;
    };
    auto rowOf = [&](const Owner& o) -> const Row& { return tree.rows[static_cast<size_t>(o.row)]; };
    auto describe = [&](const Owner& o) -> std::string {
        if (o.row == remoteList) return "the remote list verData.txt";
        if (o.row == partList) return "the part list verPart.txt";
        const Row& r = rowOf(o);
        const std::string& part = tree.parts[r.part];
        return "part " + part + "'s " + r.path +
               (o.playTime ? " (its play-time copy at " + r.path + ")" : " (at " + part + "/" + r.path + ")");
    };
    auto meet = [&](const Owner& a, const Owner& b, const std::string& where) {
        const Owner& list = a.row < 0 ? a : b;
        const Owner& file = a.row < 0 ? b : a;
        if (list.row < 0 && file.row >= 0 && file.playTime && rowOf(file).path == where)
            Fail("part " + tree.parts[rowOf(file).part] + " holds " + where +
                 " at its root, where the play-time layout keeps the list " + where + ": rename or move the file");
        if (a.row >= 0 && b.row >= 0 && a.playTime && b.playTime && rowOf(a).path == rowOf(b).path)
            Fail("two parts hold " + where + ": the play-time layout needs one (parts " + tree.parts[rowOf(a).part] +
                 " and " + tree.parts[rowOf(b).part] + ")");
        Fail(describe(a) + " and " + describe(b) + " meet at " + version + "/" + where +
             ": the server layout holds one file or folder there");
    };
    std::unordered_map<std::string, Owner> files, folders;  // a folder: the first file below it
    files.reserve(tree.rows.size() * 2 + 2);
    auto add = [&](const std::string& path, Owner owner) {
        if (auto it = files.find(path); it != files.end()) meet(it->second, owner, path);
        if (auto it = folders.find(path); it != folders.end()) meet(it->second, owner, path);
        for (auto slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
            std::string folder = path.substr(0, slash);
            if (auto it = files.find(folder); it != files.end()) meet(it->second, owner, folder);
            folders.emplace(std::move(folder), owner);
        }
        files.emplace(path, owner);
    };
    add("verData.txt", {remoteList, false});
    add("verPart.txt", {partList, false});
    for (size_t i = 0; i < tree.rows.size(); ++i) {
        const Row& r = tree.rows[i];
        add(tree.parts[r.part] + "/" + r.path, {static_cast<std::int64_t>(i), false});
        add(r.path, {static_cast<std::int64_t>(i), true});
        if (shipped && r.path == "verData.bytes")
            Fail("part " + tree.parts[r.part] +
                 " holds verData.bytes at its root, where the shipped folder keeps its list: rename or move the file");
    }
}

// Closes a descriptor when the scope ends.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // Closes now, so that a failed close (the last write failing late) is seen.
    bool Close() {
        const int f = fd;
        fd = -1;
        return ::close(f) == 0;
    }
};

[[noreturn]] void FailIo(const std::string& what, const fs::path& path) {
    const int error = errno;
    throw QX::IOError("cannot " + what + " " + path.string() + ": " + std::strerror(error));
}

// A new file for writing; its missing folders are made.
int CreateNew(const fs::path& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == ENOENT) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    if (fd < 0) FailIo("write", path);
    return fd;
}

void WriteAll(int fd, const std::uint8_t* data, size_t size, const fs::path& path) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            FailIo("write", path);
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Copies `from` to both places in one pass, and gives the key and size of the bytes copied: the
// list then holds what the copies hold, also when the file changes meanwhile.
void CopyAndHash(const fs::path& from, const fs::path& to1, const fs::path& to2, Row& row,
                 std::vector<std::uint8_t>& buffer) {
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0) FailIo("read", from);
    Fd out1(CreateNew(to1)), out2(CreateNew(to2));
    QX::ZEncrypt::MD5Digest digest;
    std::int64_t size = 0;
    for (;;) {
        const ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            FailIo("read", from);
        }
        const auto count = static_cast<size_t>(n);
        digest.Add(QX::BytesView(buffer.data(), count));
        WriteAll(out1.fd, buffer.data(), count, to1);
        WriteAll(out2.fd, buffer.data(), count, to2);
        size += n;
        if (size > INT32_MAX) Fail(from.string() + " grew to 2 GiB or more: version lists keep 32-bit sizes");
    }
    if (!out1.Close()) FailIo("write", to1);
    if (!out2.Close()) FailIo("write", to2);
    row.key = digest.Text();
    row.size = size;
}

// The folder a version is built in, beside its place: "OUT/.<V>.build-<pid>". A build that was
// killed leaves one behind; a later build removes those whose process is gone.
std::string BuildFolderPrefix(const std::string& version) { return "." + version + ".build-"; }

void RemoveLeftovers(const fs::path& out, const std::string& version) {
    const std::string prefix = BuildFolderPrefix(version);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(out, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix)) continue;
        std::string pid = name.substr(prefix.size());
        const bool aside = pid.ends_with(".old");  // an old set moved aside for a moment
        if (aside) pid.resize(pid.size() - 4);
        if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        if (::kill(static_cast<pid_t>(std::stoi(pid)), 0) == 0 || errno != ESRCH) continue;  // still building
        // Killed after moving the old set aside and before putting the new one in: the old set
        // goes back; anything else left is a half-built or replaced set.
        std::error_code ignored;
        if (aside && !fs::exists(out / version, ignored) &&
            ::rename(entry.path().c_str(), (out / version).c_str()) == 0)
            continue;
        fs::remove_all(entry.path(), ignored);
    }
}

// Removes the folder when the scope ends, unless it has been taken.
struct FolderGuard {
    fs::path path;
    ~FolderGuard() {
        if (path.empty()) return;
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// Puts the built folder in place of `target` in one step: readers see the old set or the new
// one, never a mix, and a build killed before this leaves the old set as it was.
void SwapIntoPlace(const fs::path& built, const fs::path& target) {
    if (::renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0)
        return;  // old set now at `built`
    if (errno == ENOENT) {
        if (::rename(built.c_str(), target.c_str()) == 0) return;
        FailIo("put the new version folder in place of", target);
    }
    if (errno != EINVAL && errno != ENOSYS) FailIo("put the new version folder in place of", target);
    // A file system without an exchange: the old set steps aside for a moment.
    const fs::path aside = built.string() + ".old";
    if (::rename(target.c_str(), aside.c_str()) != 0) FailIo("move aside", target);
    if (::rename(built.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::rename(aside.c_str(), target.c_str());  // the old set back in its place
        errno = error;
        FailIo("put the new version folder in place of", target);
    }
    if (::rename(aside.c_str(), built.c_str()) != 0) FailIo("move", aside);
}

// The remote list's text: every row ends with "\r\n".
std::string ListText(const Tree& tree) {
    std::string text;
    QX::NUpdateDataItem item;
    for (const auto& r : tree.rows) {
        item.Part = tree.parts[r.part];
        item.Path = r.path;
        item.Key = r.key;
        item.Size = static_cast<std::int32_t>(r.size);
        text += item.ToString();
        text += "\r\n";
    }
    return text;
}

void Build(const ContentOptions& o) {
    const fs::path source = o.source;
    if (!fs::is_directory(source)) Fail("no such folder: " + o.source);
    if (o.version.empty() || o.version.find('/') != std::string::npos || o.version.find("..") != std::string::npos ||
        o.version.front() == '.')
        Fail("the version must be one folder name");
    Tree tree = Scan(source);
    CheckLayout(tree, o.version, !o.shipped.empty());

    const fs::path outRoot = o.output;
    const fs::path out = outRoot / o.version;
    fs::create_directories(outRoot);
    RemoveLeftovers(outRoot, o.version);
    FolderGuard building{outRoot / (BuildFolderPrefix(o.version) + std::to_string(::getpid()))};
    fs::remove_all(building.path);
    fs::create_directory(building.path);

    ProgressLine progress(ProgressLine::Plain::Quiet);
    QX::detail::Progress done;
    done.bytesTotal = tree.bytes;
    done.filesTotal = static_cast<std::int32_t>(std::min<size_t>(tree.rows.size(), INT32_MAX));
    auto shown = std::chrono::steady_clock::now();
    std::vector<std::uint8_t> buffer(256 * 1024);
    for (auto& r : tree.rows) {
        // The normal update's layout and the play-time layout.
        CopyAndHash(tree.File(r, source), building.path / tree.parts[r.part] / r.path, building.path / r.path, r,
                    buffer);
        done.bytes += r.size;
        ++done.files;
        if (const auto now = std::chrono::steady_clock::now(); now - shown >= std::chrono::milliseconds(100)) {
            shown = now;
            done.bytesTotal = std::max(done.bytesTotal, done.bytes);
            progress.Show(done);
        }
    }
    done.bytesTotal = std::max(done.bytesTotal, done.bytes);
    progress.Show(done);
    const std::string list = ListText(tree);
    QX::ZTextFile::Write((building.path / "verData.txt").string(), list);
    std::string partList;
    for (const auto& p : tree.parts) partList += (partList.empty() ? "" : "\r\n") + p + ":True";
    QX::ZTextFile::Write((building.path / "verPart.txt").string(), partList);
    SwapIntoPlace(building.path, out);  // the guard then removes the old set
    progress.Done();
    std::cout << "content " << o.version << ": " << tree.rows.size() << " files in " << tree.parts.size()
              << " parts -> " << out.string() << "\n";

    if (o.shipped.empty()) return;
    // What a client package carries among its streaming assets: the shipped list and the files,
    // the same bytes as the set just built.
    const fs::path shipped = o.shipped;
    QX::ZFile::CreateFile(QX::NUpdateData::EncodeList(list), (shipped / "verData.bytes").string());
    QX::ZTextFile::Write((shipped / "verPart.txt").string(), partList);
    for (const auto& r : tree.rows) QX::ZFile::CopyFile((out / r.path).string(), (shipped / r.path).string());
    std::cout << "shipped: " << tree.rows.size() << " files -> " << shipped.string() << "\n";
}

}  // namespace

void AddContentCommand(CLI::App& app) {
    auto options = std::make_shared<ContentOptions>();
    auto* content = app.add_subcommand("content", "Build content sets for the update");
    content->require_subcommand(1);
    auto* build = content->add_subcommand("build", "Build a content set from a tree by part, SRC/<part>/<path>");
    build->footer(R"(
Writes OUT/<V>/<part>/<path> (the normal update's layout), OUT/<V>/<path> (the play-time
updates'), OUT/<V>/verData.txt (rows Part|Path|MD5|Size, of the bytes copied) and
OUT/<V>/verPart.txt; OUT/<V> is built beside its place and replaces the old one whole. A tree
two of whose files would land in one place (or a file where a folder goes, or a list's name at a
part's root) is refused. With --shipped DIR also DIR/verData.bytes and the files, as a client
package carries them.)");
    build->add_option("SRC", options->source, "The content tree, one folder per part")->required();
    build->add_option("--version", options->version, "The version folder")->required();
    build->add_option("-o,--output", options->output, "The server's content folder")->required();
    build->add_option("--shipped", options->shipped, "The streaming assets folder of a client package");
    build->callback([options] {
        try {
            Build(*options);
        } catch (const CLI::RuntimeError&) {
            throw;
        } catch (const std::exception& e) {
            Fail(Explain(e));
        }
    });
}

}  // namespace Tarvex::Tool
