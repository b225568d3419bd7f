#pragma once
// Logical paths of the game's content, built from short names. Builders that depend on the
// bundle mode (NResBase::_isAB) read it at each call.
//
// Content-layout values fixed by the content the game ships:
//   scene-file extension  ".scene"   (P_Scene: "ab/sc/<name>.scene.ab")
//   bundle-file extension ".ab"
//   template folder       "ab/war"   (P_WarTemplate in bundle mode: "ab/war/<last piece>.ab")
// Lower-casing is ASCII only, as content paths are ASCII.

#include <string>
#include <string_view>

namespace QX {

class NResPath {
public:
    static constexpr std::string_view DIR_AB = "ab/";
    static constexpr std::string_view SceneFileExtension = ".scene";
    static constexpr std::string_view BundleFileExtension = ".ab";
    static constexpr std::string_view TemplateFolder = "ab/war";

    static void Init() {}

    static std::string P_AB(std::string_view name);
    static std::string P_Ico_Res(std::string_view path);
    static std::string P_Ico_AB(std::string_view path);
    static std::string P_Ico_Name(std::string_view path);
    static std::string P_Unit_ACXml(std::string_view name);
    static std::string P_Unit_AC(std::string_view name);
    static std::string P_Unit_Xml(std::string_view name);
    static std::string P_Map_Xml(std::string_view name);
    static std::string P_Img_Stream(std::string_view path);
    static std::string P_Map_BTD(std::string_view name);
    static std::string P_Unit_BTD(std::string_view name);
    static std::string P_Scene(std::string_view name);
    static std::string P_Audio(std::string_view path);
    static std::string P_WarTemplate(std::string_view path);
};

// ASCII lower case, as the content paths use.
std::string ToLowerAscii(std::string_view text);

}  // namespace QX
