// Every class-wide field of resources/ goes back to its start value in QX::ResetForTests, the
// threads that write them stopped first, and no field is declared without its reset.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ResourcesTest.h"
#include "ThreadTestSupport.h"
#include "engine/services/Timer.h"
#include "resources/NApp0.h"
#include "resources/NLanguageE0.h"
#include "resources/NResBase.h"
#include "resources/NResEx.h"
#include "resources/NRes_LoadAB.h"
#include "resources/NRes_LoadM.h"
#include "resources/NThread.h"
#include "resources/NUpdate.h"
#include "resources/NUpdateData.h"
#include "resources/NUpdateInPlay.h"
#include "resources/NUpdateInPlayBefore.h"
#include "resources/NWeb1.h"
#include "resources/ResetForTests.h"
#include "resources/detail/ClassWide.h"
#include "zutil/ZEncrypt.h"

using namespace QX;
using VR::EmLanguage;
using VR::NL_Thread;
using VR::NLanguageE0;
using VR::NThread;

namespace {

// Stops of this program, registered in the opposite order of their stages: each notes what it
// finds when it runs.
std::vector<std::string> stopsSeen;
// Uses two markers: IsInited tells whether the update stage has already stopped the update, and
// IsEditorUpdate, which the ordering test sets to true, tells whether the fields have gone back
// yet.
void NoteWorkersStop() {
    stopsSeen.push_back(std::string("workers: update ") + (NUpdate::IsInited ? "running" : "stopped") + ", fields " +
                        (NApp0::IsEditorUpdate ? "as the test left them" : "back"));
}
void NoteUpdateStop() {
    stopsSeen.push_back(std::string("update: fields ") + (NApp0::IsEditorUpdate ? "as the test left them" : "back"));
}
// Constructing a ResetStop registers it, so both probes run in every ResetForTests of this program
// and stopsSeen grows with each. A test that reads the notes has to clear them first.
const detail::ResetStop workersProbe{detail::ResetStage::Workers, &NoteWorkersStop};
const detail::ResetStop updateProbe{detail::ResetStage::Update, &NoteUpdateStop};

// One class-wide field: how a test changes it, and whether it holds its start value.
struct Field {
    // The qualified name, spelled exactly as the field is registered, since the two sets of names
    // are compared as text.
    std::string name;
    // Has to leave a state that atStart rejects; a change to the start value itself would prove
    // nothing.
    std::function<void()> change;
    // Looks at the field itself, or at what a public method shows of it.
    std::function<bool()> atStart;
};

// Makes a version-list row whose size and key are worked out from the content, so a file written
// with the same content matches its row. Empty content gives size 0 and an empty key.
NUpdateDataItem Row(const std::string& path, const std::string& content) {
    NUpdateDataItem item;
    item.Part = "Part1";
    item.Path = path;
    item.Size = static_cast<std::int32_t>(content.size());
    item.Key = content.empty() ? "" : ZEncrypt::MD5(std::string_view(content));
    return item;
}

// Some rows of the table call StartInPlayUpdate through this fixture, so the functions in a Field
// must not be used after the test object is gone.
class ClassWideReset : public ResourcesTest {
protected:
    // The play-time update under way: one file already in place (counted as installed) and one
    // whose server refuses it (retried until the stop), so that every counter has moved.
    void StartInPlayUpdate() {
        // A second call while the update runs must not reach the lines below, which would replace
        // the lists the run was started with.
        if (NUpdateInPlay::IsRunning()) return;  // one run serves every counter
        // Init comes first because it creates the lists that the next line takes from
        // NUpdate::_data.
        NUpdate::Init();
        auto lists = NUpdate::_data.Get();
        lists->_verUrl = "http://127.0.0.1:1/";
        const std::string content = "in place";
        // Written before Start, with the content its row is made from, so that the update finds
        // the file complete and counts its 8 bytes without a download.
        TestSupport::WriteFile(Persistent("a.txt"), content);
        lists->_data = {Row("a.txt", content), Row("b.txt", "refused")};
        NUpdateInPlay::Start();
        // Waits for the bytes of a.txt to be counted, as a check made right after Start could
        // still see zero. A failed ASSERT leaves only this method, not the test that called it.
        ASSERT_TRUE(WaitUntil([] { return NUpdateInPlay::Progress().bytes > 0; }));
    }

    // Every registered field, by its qualified name.
    std::vector<Field> Fields() {
        // The timer and the input/output thread are both seen through IOGroup(), which is null
        // until NL_Thread::Init and has to be null again after the reset.
        const auto ioGroup = [] { return NL_Thread::IOGroup() == nullptr; };
        // Serves the four rows of the play-time update's counters: it holds only when every
        // progress figure is zero and no run is under way.
        const auto inPlay = [] {
            const auto p = NUpdateInPlay::Progress();
            return p.bytes == 0 && p.bytesTotal == 0 && p.files == 0 && p.filesTotal == 0 &&
                   !NUpdateInPlay::IsRunning();
        };
        // To add a class-wide field, add a row here with its registered name, a change and a test
        // for the start value. The change should pick a value clearly apart from the start:
        // _maxThreads goes to 3 where the start is 1, DefaultTimeout to 50 where it is 100000.
        return {
            {"QX::NApp0::IsEditorUpdate", [] { NApp0::IsEditorUpdate = true; }, [] { return !NApp0::IsEditorUpdate; }},
            {"QX::NApp0::F_ResetGame", [] { NApp0::F_ResetGame = [] {}; }, [] { return !NApp0::F_ResetGame; }},
            {"QX::NApp0::F_codeModel", [] { NApp0::F_codeModel = [] { return 2; }; },
             [] { return !NApp0::F_codeModel; }},
            {"QX::NApp0::F_platID", [] { NApp0::F_platID = [] { return 7; }; }, [] { return !NApp0::F_platID; }},
            {"VR::NLanguageE0::C", [] { NLanguageE0::C = EmLanguage::en; },
             [] { return NLanguageE0::C == EmLanguage::chs; }},
            {"QX::NResBase::_verID", [] { NResBase::_verID = 9; }, [] { return NResBase::_verID == 0; }},
            {"QX::NResBase::_isAB", [] { NResBase::_isAB = true; }, [] { return !NResBase::_isAB; }},
            {"QX::NResBase::_PathAB", [] { NResBase::_PathAB = "dev/"; }, [] { return NResBase::_PathAB.empty(); }},
            {"QX::NResBase::IsEditor", [] { NResBase::IsEditor = true; }, [] { return !NResBase::IsEditor; }},
            {"QX::NResBase::_data", [] { NResBase::_data.insert_or_assign("cfg/a.txt", {}); },
             [] { return NResBase::_data.empty(); }},
            {"QX::NResEx::_shaders", [] { NResEx::_shaders["UI/Default"] = {}; },
             [] { return NResEx::_shaders.empty(); }},
            {"QX::NRes_AB_Txt::_data1", [] { NRes_AB_Txt::_data1["ui/main.ab"] = {"ui/atlas.ab"}; },
             [] { return NRes_AB_Txt::_data1.empty(); }},
            {"QX::NRes_LoadM::I", [] { NRes_LoadM::Prepare("cfg/a.txt", NResType::Text, NResPathType::None, {}); },
             [] { return !NRes_LoadM::I.WasAssigned(); }},
            {"QX::NRes_Load::_data",
             [] { NRes_Load::_data[NResType::Text].push_back(NRes_Load::GetItem(NResType::Text)); },
             [] { return NRes_Load::_data.empty(); }},
            {"QX::NRes_Load::_infos", [] { NRes_Load::RecycleInfo(NRes_Load::GetInfo()); },
             [] { return NRes_Load::_infos.empty(); }},
            {"VR::NThread::_maxThreads", [] { NThread::_maxThreads = 3; }, [] { return NThread::_maxThreads == 1; }},
            {"VR::NThread::_numThreads", [] { NThread::_numThreads = 2; }, [] { return NThread::_numThreads == 0; }},
            {"VR::NThread::_actions", [] { NThread::Run([] {}); }, [] { return NThread::_actions.Count() == 0; }},
            {"VR::NThread::_mainActions", [] { NThread::RunOnMainThread([] {}); },
             [] { return NThread::_mainActions.Count() == 0; }},
            {"VR::NL_Thread::_timer", [] { NL_Thread::Init(); }, ioGroup},
            {"VR::NL_Thread::_ioThread", [] { NL_Thread::Init(); }, ioGroup},
            {"QX::NUpdate::IsInited", [] { NUpdate::Init(); }, [] { return !NUpdate::IsInited; }},
            {"QX::NUpdate::_data", [] { NUpdate::Init(); }, [] { return !NUpdate::_data; }},
            {"QX::NUpdate::_updateNormal", [] { NUpdate::_updateNormal = std::make_shared<NUpdateNormal>(); },
             [] { return !NUpdate::_updateNormal; }},
            {"QX::NUpdate::_updateInPlayBefore",
             [] { NUpdate::_updateInPlayBefore = std::make_shared<NUpdateInPlayBefore>(); },
             [] { return !NUpdate::_updateInPlayBefore; }},
            {"QX::NUpdate::_onEnd", [] { NUpdate::_onEnd = [] {}; }, [] { return !NUpdate::_onEnd; }},
            {"QX::NUpdate::_onMsg", [] { NUpdate::_onMsg = [](const std::string&, const std::string&) {}; },
             [] { return !NUpdate::_onMsg; }},
            {"QX::NUpdate::_onTip", [] { NUpdate::_onTip = [](const std::string&) {}; },
             [] { return !NUpdate::_onTip; }},
            {"QX::NUpdate::VerParts", [] { NUpdate::VerParts.emplace(); }, [] { return !NUpdate::VerParts; }},
            {"QX::NUpdateData::MaxNameBytes", [] { NUpdateData::MaxNameBytes = 8; },
             [] { return NUpdateData::MaxNameBytes == 255; }},
            {"QX::NUpdateData::MaxPathBytes", [] { NUpdateData::MaxPathBytes = 8; },
             [] { return NUpdateData::MaxPathBytes == 4095; }},
            {"QX::NUpdateInPlay::_data", [] { NUpdateInPlay::_data.push_back(Row("c.txt", "")); },
             [] { return NUpdateInPlay::_data.empty(); }},
            {"QX::NUpdateInPlay::_dataLoaded", [] { NUpdateInPlay::_dataLoaded.Add("c.txt", Row("c.txt", "")); },
             [] { return NUpdateInPlay::_dataLoaded.Count() == 0; }},
            {"QX::NUpdateInPlay::_dataFirst", [] { NUpdateInPlay::_dataFirst.push_back(Row("c.txt", "")); },
             [] { return NUpdateInPlay::_dataFirst.empty(); }},
            {"QX::NUpdateInPlay::_t", [] { NUpdateInPlay::_t = std::thread([] {}); },
             [] { return !NUpdateInPlay::_t.joinable(); }},
            {"QX::NUpdateInPlay::UpdateParts", [] { NUpdateInPlay::UpdateParts = {"Part1"}; },
             [] { return NUpdateInPlay::UpdateParts.empty(); }},
            {"QX::NUpdateInPlay::_bytes", [this] { StartInPlayUpdate(); }, inPlay},
            {"QX::NUpdateInPlay::_bytesTotal", [this] { StartInPlayUpdate(); }, inPlay},
            {"QX::NUpdateInPlay::_filesTotal", [this] { StartInPlayUpdate(); }, inPlay},
            {"QX::NUpdateInPlay::_running", [this] { StartInPlayUpdate(); }, inPlay},
            {"QX::NWebClient::DefaultTimeout", [] { NWebClient::DefaultTimeout = 50; },
             [] { return NWebClient::DefaultTimeout == 100000; }},
            {"QX::NWebClient::DefaultReadWriteTimeout", [] { NWebClient::DefaultReadWriteTimeout = 50; },
             [] { return NWebClient::DefaultReadWriteTimeout == 300000; }},
        };
    }

    Engine::ManualTimers timers;  // the input/output group's timer without a thread of its own
};

// Takes the fields one at a time, with a reset after each, so a failure names the field that was
// kept.
TEST_F(ClassWideReset, EveryFieldChangedByATestIsBackToItsStartValue) {
    for (const auto& field : Fields()) {
        // A field that is already off its start value would make the later checks meaningless, so
        // the test ends here.
        ASSERT_TRUE(field.atStart()) << field.name << " does not start at its start value";
        field.change();
        // StartInPlayUpdate can fail inside change(), and its ASSERT does not end this loop by
        // itself.
        ASSERT_FALSE(HasFatalFailure()) << field.name;
        // Guards the check after the reset, which a change without effect would let pass for
        // nothing.
        EXPECT_FALSE(field.atStart()) << field.name << " did not change";
        QX::ResetForTests();
        EXPECT_TRUE(field.atStart()) << field.name << " kept what a test gave it";
    }
}

// Here the reset meets everything together: a running update, queued actions, set callbacks and
// filled pools. One field's state must not keep another from going back.
TEST_F(ClassWideReset, EveryFieldChangedAtOnceIsBackToItsStartValue) {
    // Kept in a variable because the same rows are used on both sides of the reset.
    const auto fields = Fields();
    for (const auto& field : fields) field.change();
    QX::ResetForTests();
    for (const auto& field : fields) EXPECT_TRUE(field.atStart()) << field.name << " kept what a test gave it";
}

// Compares the registered names with the table in both directions: a field without a row fails,
// and so does a row whose name is misspelled or no longer registered.
TEST_F(ClassWideReset, EveryRegisteredFieldHasARowAndEveryRowIsRegistered) {
    auto registered = detail::RegisteredFields();
    std::vector<std::string> rows;
    for (const auto& field : Fields()) rows.push_back(field.name);
    // The order of registration need not be that of the table, so both are sorted. Comparing whole
    // lists also catches a name that appears twice on one side.
    std::sort(registered.begin(), registered.end());
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(registered, rows);
}

// The workers probe is registered before the update probe, yet the update note is expected first,
// so running the stops in order of registration would fail. Both notes must still find
// IsEditorUpdate true, which shows that the fields go back only after the last stop.
TEST_F(ClassWideReset, StopsRunStageByStageBeforeAnyFieldGoesBack) {
    // Without a running update, "update stopped" in the workers note would hold whatever the order
    // of the stages.
    NUpdate::Init();
    NApp0::IsEditorUpdate = true;
    stopsSeen.clear();
    QX::ResetForTests();
    EXPECT_EQ(stopsSeen, (std::vector<std::string>{"update: fields as the test left them",
                                                   "workers: update stopped, fields as the test left them"}));
    EXPECT_FALSE(NApp0::IsEditorUpdate);
}

// The declarations of a header's class-wide fields: "static inline ..." in a class, and the
// definitions after it, with comments taken out.
std::vector<std::string> Declarations(const std::filesystem::path& header) {
    // A header that cannot be opened yields an empty list, not an error.
    std::ifstream in(header);
    std::vector<std::string> found;
    std::string current;
    for (std::string line; std::getline(in, line);) {
        // Without "//" in the line, find gives npos and substr keeps the whole line.
        line = line.substr(0, line.find("//"));
        const auto first = line.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        line.erase(0, first);
        // Only a line with one of these beginnings opens a declaration; once one is open, each
        // following line belongs to it whatever it starts with.
        if (current.empty() && !line.starts_with("static inline ") && !line.starts_with("inline ")) continue;
        // Joins the lines with one space, so a definition broken after "=" reads as if on one
        // line, which the pattern in the test below relies on.
        current += (current.empty() ? "" : " ") + line;
        // The first ";" or "{" ends the declaration. A function is therefore kept up to its
        // opening brace and its body is not collected.
        if (current.find_first_of(";{") == std::string::npos) continue;
        found.push_back(current);
        current.clear();
    }
    return found;
}

// Reads the headers as text, because a field that was never registered cannot show up in the
// comparison of names above.
TEST(ClassWideFields, EveryFieldOfAHeaderIsDefinedThroughItsReset) {
    const std::filesystem::path headers = std::filesystem::path(TARVEX_SOURCE_DIR) / "resources/include/resources";
    // Matches text that ends in a closing parenthesis, with or without const. "inline int F(int a)
    // const {" is cut before the brace and counts as a function; "std::function<void()> F;" ends
    // in a name and stays a field.
    static const std::regex function(R"(\)\s*(const\s*)?;?\s*$)");
    // Groups 1 and 2 are the class and field being defined, 4 and 5 those named in ClassWide;
    // group 3 is the optional namespace.
    static const std::regex definition(R"(^inline [^;]* (\w+)::(\w+) = (QX::)?detail::ClassWide<&(\w+)::(\w+)>\()");
    int fields = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(headers)) {
        if (entry.path().extension() != ".h") continue;
        for (const auto& d : Declarations(entry.path())) {
            const std::string where = entry.path().filename().string() + ": " + d;
            // Constants, locks and functions hold no class-wide value.
            if (d.find("constexpr") != std::string::npos || d.starts_with("static inline const ") ||
                d.starts_with("inline const ") || d.find("std::mutex") != std::string::npos ||
                std::regex_search(d.substr(0, d.find_first_of("={")), function))
                continue;
            // A field given its value inside the class never passes through ClassWide, so the
            // reset would not know of it.
            EXPECT_FALSE(d.starts_with("static inline")) << where << ": declare it, and define it through ClassWide";
            std::smatch m;
            if (d.starts_with("inline ")) {
                ++fields;
                // The pattern alone would accept A::B defined through ClassWide<&A::C>; comparing
                // the groups refuses it. The groups are read only after the search has succeeded.
                EXPECT_TRUE(std::regex_search(d, m, definition) && m[1] == m[4] && m[2] == m[5])
                    << where << ": a class-wide field is defined through detail::ClassWide<&Class::Field>";
            }
        }
    }
    // If no definition were found, the loop would have checked nothing and the test would pass.
    EXPECT_GT(fields, 0) << "no definitions found below " << headers;
}

}  // namespace
