/*
 * Builds the paths that resources are requested under, purely as text: nothing here checks that a
 * file exists. Some methods choose between a bundle path and a plain resource path by
 * NResBase::_isAB at the moment of the call, so a path built before that flag changes no longer
 * matches one built after.
 */
#include "resources/NResPath.h"

#include <algorithm>

#include "resources/NResBase.h"

namespace QX {

namespace {

// Parts may view temporaries, such as ToLowerAscii's result, since these live until the caller's
// whole expression ends.
std::string Cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    size_t size = 0;
    for (auto p : parts) size += p.size();
    out.reserve(size);
    for (auto p : parts) out += p;
    return out;
}

// The part after the last '/', or all of it when there is none.
std::string_view LastPiece(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Only A to Z change, so the bytes of multi-byte UTF-8 characters stay intact.
std::string ToLowerAscii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
    return out;
}

std::string NResPath::P_AB(std::string_view name) { return Cat({DIR_AB, name}); }

std::string NResPath::P_Ico_Res(std::string_view path) {
    // The prefix goes on the last piece, not the folder: "a/b/c" gives "Ico/a/b/I_c".
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return Cat({"Ico/I_", path});
    return Cat({"Ico/", path.substr(0, slash), "/I_", path.substr(slash + 1)});
}

// Folders are dropped and case is lowered: "A/Sword" gives "ico/i_sword.ab", and so does
// "B/sword".
std::string NResPath::P_Ico_AB(std::string_view path) { return Cat({"ico/i_", ToLowerAscii(LastPiece(path)), ".ab"}); }

std::string NResPath::P_Ico_Name(std::string_view path) { return Cat({"I_", LastPiece(path)}); }

std::string NResPath::P_Unit_ACXml(std::string_view name) { return Cat({"War/UnitXmlAC/AC_", name}); }

std::string NResPath::P_Unit_AC(std::string_view name) { return Cat({"War/UnitClip/", name}); }

std::string NResPath::P_Unit_Xml(std::string_view name) { return Cat({"War/UnitXml/", name}); }

std::string NResPath::P_Map_Xml(std::string_view name) { return Cat({"War/MapXml/", name}); }

std::string NResPath::P_Img_Stream(std::string_view path) {
    std::string p(path);
    std::replace(p.begin(), p.end(), '\\', '/');
    return Cat({"Images/", p});
}

std::string NResPath::P_Map_BTD(std::string_view name) {
    return NResBase::_isAB ? Cat({"bdt/MapBTD__", name, ".ab"}) : Cat({"War/MapBTD/", name});
}

std::string NResPath::P_Unit_BTD(std::string_view name) {
    return NResBase::_isAB ? Cat({"bdt/UnitBTD__", name, ".ab"}) : Cat({"War/UnitBTD/", name});
}

std::string NResPath::P_Scene(std::string_view name) {
    // DIR_AB is already included here, so don't pass the result through P_AB.
    return Cat({DIR_AB, "sc/", ToLowerAscii(name), SceneFileExtension, ".ab"});
}

std::string NResPath::P_Audio(std::string_view path) { return Cat({"Audio/", path}); }

std::string NResPath::P_WarTemplate(std::string_view path) {
    // Without bundles the path is returned unchanged; with them only its last piece is kept, so
    // template names must differ across folders.
    if (!NResBase::_isAB) return std::string(path);
    return Cat({TemplateFolder, "/", LastPiece(path), BundleFileExtension});
}

}  // namespace QX
