/*
 * Puts the static state of the update, thread and loading classes back to fixed values, so that
 * what one test sets does not reach the next. A new static that tests can change needs its line
 * here too.
 */
#include "resources/ResetForTests.h"

#include "resources/NApp0.h"
#include "resources/NLanguageE0.h"
#include "resources/NResBase.h"
#include "resources/NRes_LoadAB.h"
#include "resources/NRes_LoadM.h"
#include "resources/NThread.h"
#include "resources/NUpdate.h"
#include "resources/NUpdateInPlay.h"
#include "resources/NWeb1.h"

namespace QX {

void ResetForTests() {
    // The update first: it stops its threads, which post to the queues below.
    NUpdate::Dispose();
    NUpdate::_data.reset();
    NUpdate::VerParts.reset();
    NUpdateInPlay::UpdateParts.clear();
    NWebClient::DefaultTimeout = 100000;
    NWebClient::DefaultReadWriteTimeout = 300000;

    // The queues are emptied after this call, so that actions posted until then go as well.
    VR::NThread::Dispose();
    VR::NThread::_actions.Clear();
    VR::NThread::_mainActions.Clear();
    VR::NThread::_maxThreads = 1;
    NApp0::IsEditorUpdate = false;
    // Callbacks may capture objects of the test that set them, so none may outlive it.
    NApp0::F_ResetGame = nullptr;
    NApp0::F_codeModel = nullptr;
    NApp0::F_platID = nullptr;
    VR::NLanguageE0::C = VR::EmLanguage::chs;

    // The loading road.
    NRes_LoadM::I.Reset();
    NResBase::_data.clear();
    NResBase::_isAB = false;
    NResBase::_PathAB.clear();
    NResBase::IsEditor = false;
    NResBase::_verID = 0;
    NRes_Load::_data.clear();
    NRes_Load::_infos.clear();
    NRes_AB_Txt::_data1.clear();
    NUpdateInPlay::_dataLoaded._data.clear();
}

}  // namespace QX
