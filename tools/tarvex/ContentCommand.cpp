#include "ContentCommand.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <set>

#include "resources/NUpdateData.h"
#include "resources/NUpdateDataItem.h"
#include "zutil/ZEncrypt.h"
#include "zutil/ZFile.h"
#include "zutil/ZTextFile.h"
#include "ToolOutput.h"

namespace fs = std::filesystem;

namespace Tarvex::Tool {

namespace {

struct ContentOptions {
    std::string source, version, output, shipped;
};

[[noreturn]] void Fail(const std::string& message) { Tool::Fail("content build", message); }

struct Row {
    QX::NUpdateDataItem item;
    fs::path file;
};

// Every file of the tree, part by part in name order, paths in name order within a part.
std::vector<Row> Scan(const fs::path& source) {
    std::vector<Row> rows;
    std::set<std::string> paths;
    std::vector<fs::path> parts;
    for (const auto& entry : fs::directory_iterator(source))
        if (entry.is_directory()) parts.push_back(entry.path());
    std::sort(parts.begin(), parts.end());
    for (const auto& partDir : parts) {
        const std::string part = partDir.filename().string();
        if (part.find('|') != std::string::npos) Fail("a part name holds '|': " + part);
        std::vector<Row> partRows;
        for (const auto& entry : fs::recursive_directory_iterator(partDir)) {
            if (!entry.is_regular_file()) continue;
            const std::string path = entry.path().lexically_relative(partDir).generic_string();
            if (path.find('|') != std::string::npos || path.find("\r") != std::string::npos ||
                path.find('\n') != std::string::npos)
                Fail("a path holds '|' or a line break: " + path);
            if (!paths.insert(path).second) Fail("two parts hold " + path + ": the play-time layout needs one");
            const auto size = static_cast<std::int64_t>(entry.file_size());
            if (size > INT32_MAX) Fail(path + " is 2 GiB or more: version lists keep 32-bit sizes");
            auto key = QX::ZEncrypt::MD5File(entry.path().string());
            if (!key) Fail("cannot read " + entry.path().string());
            QX::NUpdateDataItem item;
            item.Part = part;
            item.Path = path;
            item.Key = *key;
            item.Size = static_cast<std::int32_t>(size);
            partRows.push_back({std::move(item), entry.path()});
        }
        std::sort(partRows.begin(), partRows.end(), [](const Row& a, const Row& b) { return a.item.Path < b.item.Path; });
        rows.insert(rows.end(), partRows.begin(), partRows.end());
    }
    return rows;
}

// The remote list's text: every row ends with "\r\n".
std::string ListText(const std::vector<Row>& rows) {
    std::string text;
    for (const auto& r : rows) text += r.item.ToString() + "\r\n";
    return text;
}

void Build(const ContentOptions& o) {
    const fs::path source = o.source;
    if (!fs::is_directory(source)) Fail("no such folder: " + o.source);
    if (o.version.empty() || o.version.find('/') != std::string::npos || o.version.find("..") != std::string::npos)
        Fail("the version must be one folder name");
    const auto rows = Scan(source);
    const fs::path out = fs::path(o.output) / o.version;
    std::set<std::string> parts;
    for (const auto& r : rows) {
        // The normal update's layout and the play-time layout.
        QX::ZFile::CopyFile(r.file.string(), (out / r.item.Part / r.item.Path).string());
        QX::ZFile::CopyFile(r.file.string(), (out / r.item.Path).string());
        parts.insert(r.item.Part);
    }
    const std::string list = ListText(rows);
    QX::ZTextFile::Write((out / "verData.txt").string(), list);
    std::string partList;
    for (const auto& p : parts) partList += (partList.empty() ? "" : "\r\n") + p + ":True";
    QX::ZTextFile::Write((out / "verPart.txt").string(), partList);
    std::cout << "content " << o.version << ": " << rows.size() << " files in " << parts.size() << " parts -> "
              << out.string() << "\n";

    if (o.shipped.empty()) return;
    // What a client package carries among its streaming assets: the shipped list and the files.
    const fs::path shipped = o.shipped;
    QX::ZFile::CreateFile(QX::NUpdateData::EncodeList(list), (shipped / "verData.bytes").string());
    QX::ZTextFile::Write((shipped / "verPart.txt").string(), partList);
    for (const auto& r : rows) QX::ZFile::CopyFile(r.file.string(), (shipped / r.item.Path).string());
    std::cout << "shipped: " << rows.size() << " files -> " << shipped.string() << "\n";
}

}  // namespace

void AddContentCommand(CLI::App& app) {
    auto options = std::make_shared<ContentOptions>();
    auto* content = app.add_subcommand("content", "Build content sets for the update");
    content->require_subcommand(1);
    auto* build = content->add_subcommand("build", "Build a content set from a tree by part, SRC/<part>/<path>");
    build->footer(R"(
Writes OUT/<V>/<part>/<path> (the normal update's layout), OUT/<V>/<path> (the play-time
updates'), OUT/<V>/verData.txt (rows Part|Path|MD5|Size) and OUT/<V>/verPart.txt; with
--shipped DIR also DIR/verData.bytes and the files, as a client package carries them.)");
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
